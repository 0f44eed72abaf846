// SIGINT and SIGTERM during a krvctl run. Either one interrupts the adapter client
// (client::Interrupt): the transfer under way and every later one ends at once, so a read of the
// line, even of a long block, ends at once, and the client call stops a run it started with
// "HL"; krvctl then ends with 128 + the signal's number. A command checks Interrupted()
// wherever it waits.
#pragma once

#include <signal.h>

namespace krv::krvctl {

class Interrupts {
 public:
  // Catches SIGINT and SIGTERM from now on; one object at a time.
  Interrupts();
  // Puts the previous handlers back and lets transfers run again.
  ~Interrupts();
  Interrupts(const Interrupts&) = delete;
  Interrupts& operator=(const Interrupts&) = delete;

  bool Interrupted() const { return Signal() != 0; }
  // The signal that came first, 0 while none has.
  int Signal() const;
  // 128 + the signal's number, as a shell reports a process the signal ended.
  int ExitStatus() const { return 128 + Signal(); }

 private:
  struct sigaction m_previousInt {};
  struct sigaction m_previousTerm {};
};

}  // namespace krv::krvctl

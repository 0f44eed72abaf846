// SIGINT and SIGTERM during a krvctl run. Either one interrupts the adapter client
// (client::Interrupt): the transfer under way and every later one ends at once, so a read of the
// line, even of a long block, ends at once, and the client call stops a run it started with
// "HL"; krvctl then ends with 128 + the signal's number. A command checks Interrupted()
// wherever it waits.
#pragma once

#include <signal.h>

#include <functional>
#include <ostream>
#include <string>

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

// Runs `command` (attach or scan, which ask ttys) with SIGINT and SIGTERM caught: either ends
// the question at once, the tty's settings put back, and krvctl with 128 + the signal's
// number. `unfinished` follows "interrupted" when the command did not get to its end.
int Interruptible(const std::function<int()>& command, const std::string& unfinished,
                  std::ostream& err);

}  // namespace krv::krvctl

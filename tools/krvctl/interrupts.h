// SIGINT and SIGTERM during a krvctl run. Either one aborts the adapter transfer under way and
// every later one (krv::AbortTransfers), so a read of the line, even of a long block, ends at
// once; the command then resumes transfers (krv::ResumeTransfers) to stop a run with "HL" and
// ends with 128 + the signal's number. A command checks Interrupted() wherever it waits or when
// a link operation failed.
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

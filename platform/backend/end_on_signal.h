// SIGINT and SIGTERM ask a program on the runtime to end, as closing its window does: the quit
// message, on the program's own thread, so it shuts down the normal way (ExitInstance closes
// the port and gives the idle time-outs back) from whatever it is doing: its main loop, a
// page's modal loop, a message box, an open list, an acquisition run.
#pragma once

#include <signal.h>

#include <thread>

namespace krv {

class EndOnSignal {
 public:
  // Catches both signals from now on; one object at a time.
  EndOnSignal();
  // Puts the previous handlers back.
  ~EndOnSignal();
  EndOnSignal(const EndOnSignal&) = delete;
  EndOnSignal& operator=(const EndOnSignal&) = delete;

 private:
  // A signal handler may only write to a pipe: a thread of ours reads it and queues the close.
  void Watch();

  int m_pipe[2] = {-1, -1};
  std::thread m_watcher;
  struct sigaction m_previousInt {};
  struct sigaction m_previousTerm {};
};

}  // namespace krv

// Ctrl-C while Python waits on an adapter: for as long as a guard lives (on any thread), SIGINT
// first interrupts the adapter clients (client/interrupt.h), so the wait ends at once, then
// goes on to Python's own handler, which raises KeyboardInterrupt in the main thread once the
// call returns. Where Python does not catch SIGINT (SIG_DFL, SIG_IGN) nothing is changed.
#pragma once

namespace krv::python {

class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
};

}  // namespace krv::python

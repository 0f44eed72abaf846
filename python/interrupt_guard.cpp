#include "python/interrupt_guard.h"

#include <signal.h>

#include <mutex>

#include "client/interrupt.h"
#include "platform/core/serial.h"

namespace krv::python {
namespace {

std::mutex g_mutex;
int g_guards = 0;       // guards alive, on every thread
bool g_chained = false;  // our handler is installed
struct sigaction g_python {};

void OnInterrupt(int signal, siginfo_t* info, void* context) {
  client::Interrupt();
  if (g_python.sa_flags & SA_SIGINFO) {
    g_python.sa_sigaction(signal, info, context);
  } else {
    g_python.sa_handler(signal);
  }
}

bool IsFunction(const struct sigaction& action) {
  if (action.sa_flags & SA_SIGINFO) return action.sa_sigaction != nullptr;
  return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

}  // namespace

InterruptGuard::InterruptGuard() {
  std::lock_guard lock(g_mutex);
  if (g_guards++ > 0) return;
  struct sigaction current {};
  sigaction(SIGINT, nullptr, &current);
  if (!IsFunction(current)) return;
  g_python = current;
  struct sigaction ours {};
  ours.sa_sigaction = OnInterrupt;
  ours.sa_flags = SA_SIGINFO | (current.sa_flags & SA_ONSTACK);
  ours.sa_mask = current.sa_mask;
  // No SA_RESTART: a wait in poll returns at once to look at the aborted transfer.
  sigaction(SIGINT, &ours, nullptr);
  g_chained = true;
}

InterruptGuard::~InterruptGuard() {
  std::lock_guard lock(g_mutex);
  if (--g_guards > 0) return;
  if (g_chained) {
    sigaction(SIGINT, &g_python, nullptr);
    g_chained = false;
  }
  // A Ctrl-C that came as the last call ended leaves no aborted transfers behind.
  if (TransfersAborted()) ResumeTransfers();
}

}  // namespace krv::python

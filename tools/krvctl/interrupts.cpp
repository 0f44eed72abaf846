/*
 * Turns SIGINT and SIGTERM into a remembered number and an aborted transfer instead of the end of
 * the process. The number is one global, cleared when an Interrupts object is made and when it
 * goes, so two objects must not overlap.
 */
#include "tools/krvctl/interrupts.h"

#include "client/interrupt.h"
#include "platform/core/serial.h"

namespace krv::krvctl {
namespace {

volatile sig_atomic_t g_signal = 0;

void OnSignal(int signal) {
  if (g_signal == 0) g_signal = signal;
  client::Interrupt();
}

}  // namespace

Interrupts::Interrupts() {
  g_signal = 0;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait in poll returns at once to look at the aborted transfer.
  sigaction(SIGINT, &action, &m_previousInt);
  sigaction(SIGTERM, &action, &m_previousTerm);
}

Interrupts::~Interrupts() {
  sigaction(SIGINT, &m_previousInt, nullptr);
  sigaction(SIGTERM, &m_previousTerm, nullptr);
  // Comes after the handlers are restored, so that a late OnSignal cannot abort the transfers
  // again.
  krv::ResumeTransfers();
  g_signal = 0;
}

int Interrupts::Signal() const { return g_signal; }

int Interruptible(const std::function<int()>& command, const std::string& unfinished,
                  std::ostream& err) {
  Interrupts interrupts;
  const int code = command();
  if (!interrupts.Interrupted()) return code;
  err << "krvctl: interrupted" << (code == 0 ? "" : unfinished) << std::endl;
  return interrupts.ExitStatus();
}

}  // namespace krv::krvctl

/*
 * Turns SIGINT and SIGTERM into a queued close event. The handler writes the signal number to a
 * pipe, and the watcher thread reads it and calls QueueInput, which a handler could not safely do
 * itself. A zero byte, which is no signal's number, tells the watcher to stop.
 */
#include "platform/backend/end_on_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ui/runtime.h"

namespace krv {
namespace {

volatile sig_atomic_t g_writeEnd = -1;

void OnSignal(int signal) {
  // The handler can interrupt code that is about to read errno, and write may change it.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  if (g_writeEnd >= 0) {
    [[maybe_unused]] ssize_t ignored = write(g_writeEnd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

EndOnSignal::EndOnSignal() {
  if (pipe2(m_pipe, O_CLOEXEC) != 0) return;
  g_writeEnd = m_pipe[1];
  // The pipe and its reader exist before the handlers go in, so the first signal already has
  // somewhere to go.
  m_watcher = std::thread([this] { Watch(); });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &m_previousInt);
  sigaction(SIGTERM, &action, &m_previousTerm);
}

EndOnSignal::~EndOnSignal() {
  if (m_pipe[1] < 0) return;
  // The handlers are taken out before the pipe closes, and the join comes before the close so that
  // the watcher never reads a closed descriptor.
  sigaction(SIGINT, &m_previousInt, nullptr);
  sigaction(SIGTERM, &m_previousTerm, nullptr);
  g_writeEnd = -1;
  const unsigned char stop = 0;
  [[maybe_unused]] ssize_t ignored = write(m_pipe[1], &stop, 1);
  m_watcher.join();
  close(m_pipe[0]);
  close(m_pipe[1]);
}

void EndOnSignal::Watch() {
  for (;;) {
    unsigned char byte = 0;
    const ssize_t n = read(m_pipe[0], &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || byte == 0) return;
    ui::QueueInput({ui::InputKind::kClose, POINT{}, 0});
  }
}

}  // namespace krv

/*
 * Starts a program with fork and execv and collects its stdout and stderr through one pipe per
 * stream. Pump does the reading for both waits: it appends new bytes to a stream's text and closes
 * the descriptor at its end. WaitFor looks through the gathered text line by line, while Wait
 * pumps until both streams have closed and then reaps the child. Output is gathered only while one
 * of these waits is running.
 */
#include "tests/sim/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace krv::test {
namespace {

long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

Child::Child(const std::vector<std::string>& argv) {
  int out[2], err[2];
  // O_CLOEXEC closes the pipe descriptors at execv; the copies made by dup2 don't inherit the
  // flag, so the child keeps just its stdout and stderr.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  m_pid = fork();
  if (m_pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  // The parent must drop its write ends, or read would never see the end of a stream.
  close(out[1]);
  close(err[1]);
  m_out.fd = out[0];
  m_err.fd = err[0];
}

Child::~Child() {
  if (!m_exit && m_pid > 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  for (int fd : {m_out.fd, m_err.fd}) {
    if (fd >= 0) close(fd);
  }
}

bool Child::Pump(int timeoutMs) {
  pollfd fds[2];
  Stream* streams[2];
  nfds_t n = 0;
  for (Stream* s : {&m_out, &m_err}) {
    if (s->fd < 0) continue;
    fds[n] = {s->fd, POLLIN, 0};
    streams[n++] = s;
  }
  if (n == 0) return false;
  // A timeout or an interrupted poll also returns true; the callers check their own deadline.
  if (poll(fds, n, timeoutMs) <= 0) return true;
  for (nfds_t i = 0; i < n; ++i) {
    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buffer[4096];
    ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
    if (got > 0) {
      streams[i]->text.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      close(streams[i]->fd);
      streams[i]->fd = -1;
    }
  }
  return true;
}

std::optional<std::string> Child::WaitFor(Stream& stream, const std::string& text, int timeoutMs) {
  long long deadline = NowMs() + timeoutMs;
  for (;;) {
    std::size_t end;
    // Lines are used up as they are searched, so a later wait can't find a line that an earlier
    // one has passed. Text without a newline stays for the next round.
    while ((end = stream.text.find('\n', stream.seen)) != std::string::npos) {
      std::string line = stream.text.substr(stream.seen, end - stream.seen);
      stream.seen = end + 1;
      if (line.find(text) != std::string::npos) return line;
    }
    long long left = deadline - NowMs();
    if (left <= 0 || !Pump(static_cast<int>(left))) return std::nullopt;
  }
}

std::optional<std::string> Child::WaitForOutput(const std::string& text, int timeoutMs) {
  return WaitFor(m_out, text, timeoutMs);
}

std::optional<std::string> Child::WaitForError(const std::string& text, int timeoutMs) {
  return WaitFor(m_err, text, timeoutMs);
}

void Child::Signal(int signal) const { kill(m_pid, signal); }

std::optional<int> Child::Wait(int timeoutMs) {
  // A child can be reaped once, so the first result is kept for later calls.
  if (m_exit) return m_exit;
  long long deadline = NowMs() + timeoutMs;
  while (m_out.fd >= 0 || m_err.fd >= 0) {
    long long left = deadline - NowMs();
    if (left <= 0) return std::nullopt;
    Pump(static_cast<int>(left));
  }
  // Both streams closed: the child has ended or is about to.
  int status = 0;
  if (waitpid(m_pid, &status, 0) != m_pid) return std::nullopt;
  m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return m_exit;
}

Finished RunToEnd(const std::vector<std::string>& argv, int timeoutMs) {
  Child child(argv);
  std::optional<int> status = child.Wait(timeoutMs);
  return {status, child.out(), child.err()};
}

}  // namespace krv::test

/*
 * Starts programs with fork and execve and collects what they print, either through two pipes or
 * in one file; both ways go through Spawn. A Child's waits share Pump, which moves what the pipes
 * hold into each stream's text. WaitFor then goes through that text line by line, while Wait pumps
 * until both pipes are at their end and only then reaps the process. RunChild instead starts with
 * StartChild, reaps with WaitChild and reads the file afterwards.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "tests/support/files.h"

extern char** environ;

namespace krv::test {
namespace {

// The steady clock keeps a change of the system's time from stretching or cutting short a
// deadline.
long long NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The one way the tests start a program: argv[0] (a path) as `options` say, its stdout and
// stderr on `out` and `err` (-1: inherited). Everything the child needs is made before the
// fork, which only calls what is safe there. -1 when no process could be made.
pid_t Spawn(const std::vector<std::string>& argv, const ChildOptions& options, int out, int err) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text = *entry;
    // The "=" makes this match whole names: unsetting "LANG" drops "LANG=C" but keeps
    // "LANGUAGE=en".
    const bool dropped =
        std::any_of(options.unsetEnvironment.begin(), options.unsetEnvironment.end(),
                    [&](const std::string& name) { return text.starts_with(name + "="); });
    if (!dropped) env.push_back(*entry);
  }
  env.push_back(nullptr);
  const std::string directory = options.workingDirectory.string();

  const pid_t pid = fork();
  // The parent (with a pid) and a failed fork (with -1) both leave here. What follows runs in the
  // child alone, which ends in execve or _exit and so never returns into the test.
  if (pid != 0) return pid;
  if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
  // Supplementary groups and group go before the user: once setuid has given up root, the process
  // may no longer change them.
  if (options.user && (setgroups(0, nullptr) != 0 || setgid(*options.user) != 0 ||
                       setuid(*options.user) != 0)) {
    _exit(126);
  }
  // The copies dup2 makes are not close-on-exec, so they survive execve while the descriptors they
  // came from close.
  if (out >= 0) dup2(out, STDOUT_FILENO);
  if (err >= 0) dup2(err, STDERR_FILENO);
  execve(args[0], args.data(), env.data());
  // Reached only when execve failed. The caller sees a started child with exit code 127, not a
  // failed start; a failed set-up step above gives 126.
  _exit(127);
}

}  // namespace

Child::Child(const std::vector<std::string>& argv, const ChildOptions& options) {
  int out[2], err[2];
  // O_CLOEXEC keeps a pipe's ends out of other programs started meanwhile; a write end held there
  // would put off the end of file that Wait looks for.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  m_pid = Spawn(argv, options, out[1], err[1]);
  // As long as this process keeps a write end open, read never reports the end of the stream.
  close(out[1]);
  close(err[1]);
  m_out.fd = out[0];
  m_err.fd = err[0];
}

Child::~Child() {
  // With m_exit set the child has been reaped and its pid may belong to another process, so it
  // gets no signal. Otherwise the waitpid after SIGKILL keeps a zombie from staying behind.
  if (!m_exit && m_pid > 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  for (int fd : {m_out.fd, m_err.fd}) {
    if (fd >= 0) close(fd);
  }
}

// Makes one poll and at most one read per ready stream. A time-out or an interrupted poll also
// returns true, so the callers watch their own deadline.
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
  if (poll(fds, n, timeoutMs) <= 0) return true;
  for (nfds_t i = 0; i < n; ++i) {
    // POLLHUP counts as ready too: read then returns what is left and at last 0, on which the
    // stream is closed and marked ended with -1.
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

// Looks at whole lines only and moves `seen` past each, so a later wait goes on after the line
// found. With "a\nb\nc" read, waiting for "b" returns "b" and leaves `seen` at 4; "c" is not
// looked at until its newline arrives. Text already read is searched before the deadline is
// checked.
std::optional<std::string> Child::WaitFor(Stream& stream, const std::string& text, int timeoutMs) {
  long long deadline = NowMs() + timeoutMs;
  for (;;) {
    std::size_t end;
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
  if (m_exit) return m_exit;
  long long deadline = NowMs() + timeoutMs;
  // Both pipes are drained before the child is reaped, because a child that fills an unread pipe
  // blocks in its write and never ends.
  while (m_out.fd >= 0 || m_err.fd >= 0) {
    long long left = deadline - NowMs();
    if (left <= 0) return std::nullopt;
    Pump(static_cast<int>(left));
  }
  // Both streams closed: the child has ended or is about to.
  int status = 0;
  rusage usage{};
  if (wait4(m_pid, &status, 0, &usage) != m_pid) return std::nullopt;
  m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  m_termSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  m_maxRssKb = usage.ru_maxrss;
  return m_exit;
}

Finished RunToEnd(const std::vector<std::string>& argv, int timeoutMs) {
  // On a time-out the status is nullopt, the text read so far is still copied into the result, and
  // then the destructor kills the child.
  Child child(argv);
  std::optional<int> status = child.Wait(timeoutMs);
  return {status, child.out(), child.err()};
}

pid_t StartChild(const std::vector<std::string>& argv, const ChildOptions& options) {
  int output = -1;
  if (!options.output.empty()) {
    output = open(options.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(output, 0) << "cannot write " << options.output << ": " << std::strerror(errno);
    if (output < 0) return -1;
  }
  // Both streams share one open file and thus one offset, so their writes follow each other
  // instead of overwriting.
  const pid_t pid = Spawn(argv, options, output, output);
  if (output >= 0) close(output);
  EXPECT_GT(pid, 0) << "cannot start " << argv[0] << ": " << std::strerror(errno);
  return pid > 0 ? pid : -1;
}

int WaitChild(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ChildResult RunChild(const std::vector<std::string>& argv, const std::filesystem::path& scratch,
                     ChildOptions options) {
  // `options` is this function's own copy; an output the caller had set is replaced.
  options.output = scratch / "child-output.txt";
  pid_t pid = StartChild(argv, options);
  if (pid < 0) return {-1, {}};
  int code = WaitChild(pid);
  return {code, ReadFile(options.output)};
}

}  // namespace krv::test

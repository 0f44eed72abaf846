// A program under test run as a separate process, its stdout and stderr read through pipes.
// Every wait has a deadline and ends as soon as what it waits for is there.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace krv::test {

class Child {
 public:
  // Starts argv[0] (a path) with this process's environment.
  explicit Child(const std::vector<std::string>& argv);
  // Kills the child if it still runs.
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return m_pid; }
  // The first line on stdout (or stderr) containing `text`, within `timeoutMs`.
  std::optional<std::string> WaitForOutput(const std::string& text, int timeoutMs = 10000);
  std::optional<std::string> WaitForError(const std::string& text, int timeoutMs = 10000);
  void Signal(int signal) const;
  // The exit code once the child ended (reading both streams to their end), -1 after a signal,
  // nullopt when it did not end within `timeoutMs`.
  std::optional<int> Wait(int timeoutMs = 10000);
  const std::string& out() const { return m_out.text; }
  const std::string& err() const { return m_err.text; }

 private:
  struct Stream {
    int fd = -1;
    std::string text;      // everything read so far
    std::size_t seen = 0;  // how far WaitFor has looked
  };
  std::optional<std::string> WaitFor(Stream& stream, const std::string& text, int timeoutMs);
  // Reads what is there, waiting up to `timeoutMs`; false when both streams are at their end.
  bool Pump(int timeoutMs);

  pid_t m_pid = -1;
  Stream m_out;
  Stream m_err;
  std::optional<int> m_exit;
};

// A program run to its end: its exit code as Child::Wait gives it, and both streams whole.
struct Finished {
  std::optional<int> status;
  std::string out, err;
};
Finished RunToEnd(const std::vector<std::string>& argv, int timeoutMs = 10000);

}  // namespace krv::test

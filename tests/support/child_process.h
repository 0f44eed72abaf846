// The programs under test run as separate processes: started in one way (Spawn's options), with
// their output read through pipes (Child, RunToEnd) or kept in a file (StartChild, RunChild).
// Every wait of a Child has a deadline and ends as soon as what it waits for is there.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace krv::test {

struct ChildOptions {
  std::filesystem::path workingDirectory;  // empty: this process's
  std::filesystem::path output;            // StartChild: stdout and stderr go here; empty: inherited
  std::vector<std::string> unsetEnvironment;
  // Runs as this user and group, without supplementary groups (this process being root).
  std::optional<uid_t> user;
};

class Child {
 public:
  // Starts argv[0] (a path) with this process's environment less `unsetEnvironment`.
  explicit Child(const std::vector<std::string>& argv, const ChildOptions& options = {});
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
  // The signal that ended the child, 0 when it exited; and its peak memory, once it ended.
  int termSignal() const { return m_termSignal; }
  long maxRssKb() const { return m_maxRssKb; }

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
  int m_termSignal = 0;
  long m_maxRssKb = 0;
};

// A program run to its end: its exit code as Child::Wait gives it, and both streams whole.
struct Finished {
  std::optional<int> status;
  std::string out, err;
};
Finished RunToEnd(const std::vector<std::string>& argv, int timeoutMs = 10000);

// Starts argv[0] with its output as `options` say; -1 (and a test failure) when it cannot.
pid_t StartChild(const std::vector<std::string>& argv, const ChildOptions& options = {});
// The exit code, or -1 when the child did not exit normally.
int WaitChild(pid_t pid);

struct ChildResult {
  int exitCode;
  std::string output;
};

// Runs to the end, stdout and stderr in one file in `scratch`.
ChildResult RunChild(const std::vector<std::string>& argv, const std::filesystem::path& scratch,
                     ChildOptions options = {});

}  // namespace krv::test

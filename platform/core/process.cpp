/*
 * Starts programs with posix_spawn and lets callers wait for them and read their exit code through
 * handles. CreateProcess splits the command line, spawns the program and puts one ProcessObject
 * behind both returned handles. WaitForSingleObject and GetExitCodeProcess look that object up and
 * call its Reaped method, which collects the exit status once and keeps it under the object's
 * mutex. An exit is recorded only in such a call or in the destructor, not in the background.
 */
#include "platform/core/process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <mutex>

#include "platform/core/clock.h"
#include "platform/core/handles.h"
#include "platform/core/posix_error.h"

extern char** environ;

namespace krv {
namespace {

// A started program. The process descriptor lets a wait sleep until the exit without
// reaping anything that is not ours.
class ProcessObject final : public KernelObject {
 public:
  ProcessObject(pid_t pid, int descriptor) : m_pid(pid), m_descriptor(descriptor) {}
  // A program that is still running is left to run; it is reaped when this one ends.
  ~ProcessObject() override {
    Reaped();
    close(m_descriptor);
  }

  pid_t pid() const { return m_pid; }
  int descriptor() const { return m_descriptor; }

  // True once the program has exited (it is reaped here the first time).
  bool Reaped() {
    std::lock_guard lock(m_mutex);
    // After a successful waitpid the system may give the number to another process, so it is not
    // waited for again.
    if (m_reaped) return true;
    int status = 0;
    pid_t done;
    do {
      done = waitpid(m_pid, &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done != m_pid) return false;
    m_reaped = true;
    // An exit with 3 gives 3; death by SIGKILL, signal 9, gives 137.
    m_exitCode = WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status))
                                   : static_cast<DWORD>(128 + WTERMSIG(status));
    return true;
  }

  DWORD exitCode() {
    std::lock_guard lock(m_mutex);
    return m_exitCode;
  }

 private:
  pid_t m_pid;
  int m_descriptor;
  std::mutex m_mutex;
  bool m_reaped = false;
  DWORD m_exitCode = STILL_ACTIVE;
};

// A virtual clock moves only when a test advances it, so a timed wait on one looks at it
// this often; on the real clock the wait sleeps for all the time that is left.
constexpr Millis kVirtualClockSlice = 5;

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

// Quotes group blanks and are dropped, even inside a word: a "b c" d"e f" gives a, b c and de f. A
// pair with nothing between still gives an empty argument, because the quote itself sets
// inArgument.
std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
  std::vector<std::string> arguments;
  std::string current;
  bool inArgument = false;
  bool quoted = false;
  for (char c : commandLine) {
    if (c == '"') {
      quoted = !quoted;
      inArgument = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inArgument) arguments.push_back(std::move(current));
      current.clear();
      inArgument = false;
    } else {
      current += c;
      inArgument = true;
    }
  }
  if (inArgument) arguments.push_back(std::move(current));
  return arguments;
}

// Signal 0 only tests for existence, and EPERM means the process exists but may not be signalled.
// Zero and negative numbers would address process groups, hence the test on pid.
bool ProcessAlive(pid_t pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

}  // namespace krv

BOOL CreateProcess(LPCSTR applicationName, LPSTR commandLine, SECURITY_ATTRIBUTES*,
                   SECURITY_ATTRIBUTES*, BOOL inheritHandles, DWORD creationFlags,
                   LPVOID environment, LPCSTR currentDirectory, STARTUPINFO*,
                   PROCESS_INFORMATION* processInformation) {
  if (!processInformation || inheritHandles || creationFlags != 0 || environment ||
      currentDirectory) {
    return krv::Fail(ERROR_INVALID_PARAMETER);
  }
  std::vector<std::string> arguments = krv::SplitCommandLine(commandLine ? commandLine : "");
  if (arguments.empty() && applicationName) arguments.emplace_back(applicationName);
  if (arguments.empty()) return krv::Fail(ERROR_INVALID_PARAMETER);
  // posix_spawn does not search PATH, so a bare name is taken relative to the current directory.
  std::string program = applicationName ? applicationName : arguments.front();

  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  // The program starts with every signal in its default state and none blocked, whatever
  // this one has changed.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  int error = posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return krv::Fail(krv::ErrorFromErrno(error));

  int descriptor = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  // Without a descriptor the program could not be waited for, so it is killed and reaped before
  // FALSE is returned. errno is saved first, as the calls below may change it.
  if (descriptor < 0) {
    error = errno;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return krv::Fail(krv::ErrorFromErrno(error));
  }
  auto process = std::make_shared<krv::ProcessObject>(pid, descriptor);
  // The two handles share the object, so the descriptor stays open until both are closed and no
  // call still uses it.
  processInformation->hProcess = krv::AddHandle(process);
  processInformation->hThread = krv::AddHandle(process);
  processInformation->dwProcessId = static_cast<DWORD>(pid);
  processInformation->dwThreadId = static_cast<DWORD>(pid);
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  auto process = krv::FindHandleAs<krv::ProcessObject>(handle);
  if (!process) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  krv::Clock& clock = krv::CurrentClock();
  const bool realClock = dynamic_cast<krv::MonotonicClock*>(&clock) != nullptr;
  const krv::Millis deadline = clock.DeadlineAfter(milliseconds);
  for (;;) {
    // Tested before the deadline, so a program that has already ended gives WAIT_OBJECT_0 even
    // when no time is left.
    if (process->Reaped()) return WAIT_OBJECT_0;
    int timeout = -1;
    if (milliseconds != INFINITE) {
      krv::Millis left = deadline - clock.Now();
      if (left <= 0) return WAIT_TIMEOUT;
      // poll takes an int: on the real clock a wait of 3000000000 ms exceeds INT_MAX, so it sleeps
      // in parts and the loop works out the rest.
      timeout = static_cast<int>(
          std::min<krv::Millis>({left, realClock ? left : krv::kVirtualClockSlice, INT_MAX}));
    }
    pollfd ready{process->descriptor(), POLLIN, 0};
    if (poll(&ready, 1, timeout) < 0 && errno != EINTR) {
      SetLastError(krv::ErrorFromErrno(errno));
      return WAIT_FAILED;
    }
  }
}

BOOL GetExitCodeProcess(HANDLE handle, LPDWORD exitCode) {
  auto process = krv::FindHandleAs<krv::ProcessObject>(handle);
  if (!process) return krv::Fail(ERROR_INVALID_HANDLE);
  if (!exitCode) return krv::Fail(ERROR_INVALID_PARAMETER);
  process->Reaped();
  *exitCode = process->exitCode();
  return TRUE;
}

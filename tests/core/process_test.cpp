/*
 * Runs command-line splitting, process liveness and the CreateProcess family of calls against real
 * child processes. Tests on the Processes fixture arm a probe program with how it should end,
 * start it through a command line, then wait on the handles, read the exit code and close them.
 * Arming comes before starting, because the probe may already have finished by the time the start
 * call returns. Where the command line itself is under test, the arguments the probe recorded are
 * compared with what was passed in.
 */
#include "platform/core/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/handles.h"
#include "platform/core/loader.h"
#include "tests/setup/probe_control.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;

TEST(SplitCommandLine, BlanksSeparateAndQuotesGroup) {
  const struct {
    const char* line;
    Arguments arguments;
  } cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"prog", {"prog"}},
      {"  prog   a\tb  ", {"prog", "a", "b"}},
      {"\"C:/Sync Soft/CEAppMgr.exe\" \"/x y/SetupMX.ini\"",
       {"C:/Sync Soft/CEAppMgr.exe", "/x y/SetupMX.ini"}},
      {"prog \"\" end", {"prog", "", "end"}},
      {"prog \"\"", {"prog", ""}},
      {"prog a\"b c\"d", {"prog", "ab cd"}},
      {"prog \"open ended", {"prog", "open ended"}},
      {"prog back\\slash \"C:\\dir\\\"", {"prog", "back\\slash", "C:\\dir\\"}},
      {"prog 'single quotes' stay", {"prog", "'single", "quotes'", "stay"}},
  };
  for (const auto& c : cases) EXPECT_EQ(krv::SplitCommandLine(c.line), c.arguments) << c.line;
}

class Processes : public ::testing::Test {
 protected:
  krv::test::TempRoot m_root;
  // Built from m_root's path, so it has to be declared after m_root.
  krv::test::ProbeControl m_probe{m_root.path()};
  PROCESS_INFORMATION m_info{};

  // Takes the line by value because CreateProcess wants a writable buffer. A successful start
  // fills m_info, so close its handles before starting another program.
  BOOL Start(std::string line) {
    STARTUPINFO startup{sizeof(STARTUPINFO), STARTF_USESHOWWINDOW, 1};  // shown normally
    return CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                         &startup, &m_info);
  }
  DWORD ExitCode() {
    // Starts from a value no test expects, so a call that leaves it untouched cannot pass for exit
    // code 0.
    DWORD code = 0xDEAD;
    EXPECT_TRUE(GetExitCodeProcess(m_info.hProcess, &code));
    return code;
  }
  void CloseBoth() {
    EXPECT_TRUE(CloseHandle(m_info.hThread));
    EXPECT_TRUE(CloseHandle(m_info.hProcess));
  }
};

TEST(ProcessAlive, WhileItRunsAndNotAfterItWasReaped) {
  EXPECT_TRUE(krv::ProcessAlive(getpid()));
  EXPECT_TRUE(krv::ProcessAlive(1)) << "alive even where signalling it is not allowed";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  // An exited child keeps its process entry until it is reaped, so the wait must come before the
  // check that the pid is gone.
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  EXPECT_FALSE(krv::ProcessAlive(child));
  EXPECT_FALSE(krv::ProcessAlive(0)) << "this process group is no process";
  EXPECT_FALSE(krv::ProcessAlive(-1));
}

TEST_F(Processes, TheLineReachesTheProgramLiterallyAndNoShellRunsIt) {
  // The directory would disappear, and the files "made" and "out" would appear, if a shell
  // interpreted the line.
  fs::create_directory(m_root.path() / "victim");
  m_probe.Arm(false, 0);
  ASSERT_TRUE(Start("\"" KRV_PROCESS_PROBE "\" plain \"two  words\" \"\" ; rm -rf \"" +
                    (m_root.path() / "victim").string() + "\" $(touch made) `touch made` >out |x"));
  EXPECT_EQ(WaitForSingleObject(m_info.hProcess, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(ExitCode(), 0u);
  CloseBoth();
  EXPECT_EQ(m_probe.Arguments(), (Arguments{KRV_PROCESS_PROBE, "plain", "two  words", "", ";", "rm",
                                            "-rf", (m_root.path() / "victim").string(), "$(touch",
                                            "made)", "`touch", "made`", ">out", "|x"}));
  EXPECT_TRUE(fs::exists(m_root.path() / "victim"));
  EXPECT_FALSE(fs::exists("made"));
  EXPECT_FALSE(fs::exists("out"));
}

TEST_F(Processes, AProgramPathWithBlanksNeedsItsQuotes) {
  fs::path folder = m_root.path() / "Sync Software" / "bin dir";
  fs::create_directories(folder);
  fs::copy_file(KRV_PROCESS_PROBE, folder / "the probe");
  m_probe.Arm(false, 3);
  SetLastError(0);
  // Without quotes the program name ends at the first blank, inside "Sync Software", and no file
  // has that shortened name.
  EXPECT_FALSE(Start((folder / "the probe").string() + " unquoted"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(m_probe.Recorded());

  ASSERT_TRUE(
      Start("\"" + (folder / "the probe").string() + "\" \"" + folder.string() + "/x.ini\""));
  EXPECT_EQ(WaitForSingleObject(m_info.hProcess, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(ExitCode(), 3u);
  CloseBoth();
  EXPECT_EQ(m_probe.Arguments(),
            (Arguments{(folder / "the probe").string(), folder.string() + "/x.ini"}));
}

TEST_F(Processes, RunningUntilItExitsThenItsCode) {
  m_probe.Arm(true, 7);
  ASSERT_TRUE(Start("\"" KRV_PROCESS_PROBE "\""));
  ASSERT_TRUE(m_probe.WaitStarted());
  EXPECT_EQ(ExitCode(), STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(m_info.hProcess, 0), WAIT_TIMEOUT);
  EXPECT_EQ(m_info.dwProcessId, m_info.dwThreadId);
  m_probe.Release();
  EXPECT_EQ(WaitForSingleObject(m_info.hProcess, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(ExitCode(), 7u);
  // The thread ended with the process, and closing one handle leaves the other working.
  EXPECT_EQ(WaitForSingleObject(m_info.hThread, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(m_info.hThread));
  EXPECT_EQ(ExitCode(), 7u);
  EXPECT_TRUE(CloseHandle(m_info.hProcess));
  // Clears the last error so that the code read below comes from the wait on the closed handle.
  SetLastError(0);
  EXPECT_EQ(WaitForSingleObject(m_info.hProcess, INFINITE), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  DWORD code = 0;
  EXPECT_FALSE(GetExitCodeProcess(m_info.hProcess, &code));
  EXPECT_FALSE(CloseHandle(m_info.hProcess));
}

TEST_F(Processes, ATimedWaitEndsWhenTheClockSaysSo) {
  krv::ScopedVirtualClock clock;
  m_probe.Arm(true, 0);
  ASSERT_TRUE(Start("\"" KRV_PROCESS_PROBE "\""));
  ASSERT_TRUE(m_probe.WaitStarted());
  auto waited =
      std::async(std::launch::async, [&] { return WaitForSingleObject(m_info.hProcess, 1000); });
  // The waiting thread may read its start time after some steps have already passed, so the clock
  // moves on by 50 until the wait returns instead of stopping at exactly 1000.
  while (waited.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
    clock.Advance(50);
  EXPECT_EQ(waited.get(), WAIT_TIMEOUT);
  EXPECT_GE(clock.Now(), 1000);
  EXPECT_EQ(ExitCode(), STILL_ACTIVE);

  // With the clock standing still, only the exit can end this wait.
  krv::Millis before = clock.Now();
  auto exited =
      std::async(std::launch::async, [&] { return WaitForSingleObject(m_info.hProcess, 1000); });
  // The release may come before or after the other thread begins to wait; both orders must give
  // WAIT_OBJECT_0.
  m_probe.Release();
  EXPECT_EQ(exited.get(), WAIT_OBJECT_0);
  EXPECT_EQ(clock.Now(), before);
  CloseBoth();
}

TEST_F(Processes, AProgramEndedByASignalReportsItTheShellWay) {
  m_probe.Arm(true, 0);
  ASSERT_TRUE(Start("\"" KRV_PROCESS_PROBE "\""));
  ASSERT_TRUE(m_probe.WaitStarted());
  ASSERT_EQ(kill(static_cast<pid_t>(m_info.dwProcessId), SIGTERM), 0);
  EXPECT_EQ(WaitForSingleObject(m_info.hProcess, INFINITE), WAIT_OBJECT_0);
  // SIGTERM is 15, so the expected code is 143.
  EXPECT_EQ(ExitCode(), 128u + SIGTERM);
  CloseBoth();
}

TEST_F(Processes, WhatCannotBeStartedIsRefusedWithAReason) {
  fs::path script = m_root.path() / "script";
  // The script is executable but has no #! line, so the system cannot run it directly; the second
  // file has such a line but lacks the execute permission.
  krv::test::WriteFile(script, "touch " + (m_root.path() / "made").string() + "\n");
  chmod(script.c_str(), 0755);
  fs::path plain = m_root.path() / "plain";
  krv::test::WriteFile(plain, "#!/bin/sh\n");
  chmod(plain.c_str(), 0644);
  const struct {
    std::string line;
    DWORD error;
  } cases[] = {
      {(m_root.path() / "missing").string(), ERROR_FILE_NOT_FOUND},
      {script.string(), ERROR_BAD_EXE_FORMAT},  // a shell would have run it
      {plain.string(), ERROR_ACCESS_DENIED},
      {"   ", ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_FALSE(Start(c.line)) << c.line;
    EXPECT_EQ(GetLastError(), c.error) << c.line;
  }
  EXPECT_FALSE(fs::exists(m_root.path() / "made"));

  std::string line = KRV_PROCESS_PROBE;
  STARTUPINFO startup{sizeof(STARTUPINFO), 0, 0};
  SetLastError(0);
  // Calls CreateProcess directly because Start always passes 0 as creation flags; here 0x10 must
  // be refused.
  EXPECT_FALSE(CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, 0x10, nullptr, nullptr,
                             &startup, &m_info));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace

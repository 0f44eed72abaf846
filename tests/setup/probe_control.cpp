/*
 * Steers probe processes through environment variables, a record file and two FIFOs in one folder.
 * Arm has to run before the probe starts, since a child gets the environment as it is at that
 * moment; a held probe then needs WaitStarted and Release.
 */
#include "tests/setup/probe_control.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/child_process.h"
#include "tests/support/files.h"

namespace krv::test {

ProbeControl::ProbeControl(const std::filesystem::path& folder)
    : m_record(folder / "probe-arguments"),
      m_started(folder / "probe-started"),
      m_gate(folder / "probe-gate") {}

ProbeControl::~ProbeControl() {
  if (m_startedReader >= 0) close(m_startedReader);
  for (const char* name :
       {"KRV_PROBE_RECORD", "KRV_PROBE_STARTED", "KRV_PROBE_GATE", "KRV_PROBE_EXIT"}) {
    // Otherwise programs started by later tests would inherit the settings.
    unsetenv(name);
  }
}

void ProbeControl::Arm(bool hold, int exitCode) {
  setenv("KRV_PROBE_RECORD", m_record.c_str(), 1);
  setenv("KRV_PROBE_EXIT", std::to_string(exitCode).c_str(), 1);
  if (!hold) return;
  ASSERT_EQ(mkfifo(m_started.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(m_gate.c_str(), 0600), 0);
  // Open before any probe runs, so its report never waits for the reader.
  m_startedReader = open(m_started.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(m_startedReader, 0);
  setenv("KRV_PROBE_STARTED", m_started.c_str(), 1);
  setenv("KRV_PROBE_GATE", m_gate.c_str(), 1);
}

bool ProbeControl::WaitStarted() {
  pollfd ready{m_startedReader, POLLIN, 0};
  int result;
  do {
    result = poll(&ready, 1, 60000);
  } while (result < 0 && errno == EINTR);
  char text[16];
  // If the probe closes the FIFO without writing, poll still returns 1, but read gives 0 and the
  // answer is false.
  return result == 1 && read(m_startedReader, text, sizeof text) > 0;
}

void ProbeControl::Release() {
  // Blocks until the probe has opened its end; closing then gives it end of file, which releases
  // it.
  int fd = open(m_gate.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  close(fd);
}

std::vector<std::string> ProbeControl::Arguments() const {
  std::vector<std::string> arguments;
  std::string text = ReadFile(m_record);
  for (std::size_t start = 0; start < text.size();) {
    // Every argument ends in a NUL, so "p\0\0x\0" gives "p", an empty argument and "x".
    std::size_t end = text.find('\0', start);
    arguments.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

bool ProbeControl::Recorded() const { return std::filesystem::exists(m_record); }

}  // namespace krv::test

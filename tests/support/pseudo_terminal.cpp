/*
 * Opens a pseudo-terminal pair and plays the far end of the serial line on its master side. The
 * constructor opens both ends, and the other methods work on the descriptors it leaves: bytes and
 * line settings go through the master, while the slave is only asked how much input is queued.
 * Terminal calls that fail are recorded as test failures and not thrown, so a test runs on after
 * them.
 */
#include "tests/support/pseudo_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/core/root.h"

namespace krv::test {

PseudoTerminal::PseudoTerminal() {
  m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  // The slave can be opened only after grantpt and unlockpt, so this order matters. On failure
  // m_slave stays -1, which the destructor skips.
  if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
    ADD_FAILURE() << "cannot create a pseudo-terminal: " << std::strerror(errno);
    return;
  }
  char name[128];
  if (ptsname_r(m_master, name, sizeof name) != 0) {
    ADD_FAILURE() << "pseudo-terminal without a name";
    return;
  }
  m_slavePath = name;
  m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m_slave < 0) ADD_FAILURE() << "cannot open " << m_slavePath;
}

PseudoTerminal::~PseudoTerminal() {
  if (m_slave >= 0) ::close(m_slave);
  if (m_master >= 0) ::close(m_master);
}

void PseudoTerminal::HangUp() {
  if (m_master >= 0) ::close(m_master);
  // The -1 keeps the destructor from closing the same number again, which may by then belong to
  // another file.
  m_master = -1;
}

void PseudoTerminal::LinkAs(const std::string& name) const {
  const std::filesystem::path dev = RootDirectory() / "dev";
  std::filesystem::create_directories(dev);
  // create_symlink throws when the name is already there, so each name can be linked once per
  // root.
  std::filesystem::create_symlink(m_slavePath, dev / name);
}

termios PseudoTerminal::Settings() const {
  termios t{};
  if (tcgetattr(m_master, &t) != 0) ADD_FAILURE() << "tcgetattr on the master failed";
  return t;
}

void PseudoTerminal::Send(std::string_view bytes) const {
  while (!bytes.empty()) {
    ssize_t n = ::write(m_master, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ADD_FAILURE() << "write to the master failed: " << std::strerror(errno);
      return;
    }
    // A write may take only part of the bytes; the rest goes round again.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void PseudoTerminal::WaitUntilQueued(std::size_t count, int timeoutMs) const {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  int queued = 0;
  while (ioctl(m_slave, FIONREAD, &queued) == 0 && static_cast<std::size_t>(queued) < count) {
    if (Clock::now() >= deadline) {
      ADD_FAILURE() << "only " << queued << " of " << count << " bytes reached the slave";
      return;
    }
    std::this_thread::yield();
  }
}

std::string PseudoTerminal::Receive(std::size_t count, int timeoutMs) const {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string bytes;
  while (bytes.size() < count) {
    // Worked out afresh each turn, so interrupted polls and partial reads do not stretch the total
    // wait.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{m_master, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buffer[4096];
    // Never reads past `count`, so later bytes stay for the next call: for 5000 bytes the first
    // read asks for 4096, and after a full one the next asks for 904.
    ssize_t n = ::read(m_master, buffer, std::min(sizeof buffer, count - bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

}  // namespace krv::test

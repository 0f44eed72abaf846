// The time-out rules of ReadFile and WriteFile, the same for every kind of port: each
// transport only says what it can move now and how to wait for the next chance.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>

#include "platform/core/serial.h"
#include "platform/core/serial_port.h"

namespace krv {
namespace {

// Lock-free, so a signal handler may set it.
std::atomic<bool> g_aborted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Readable while the transfers are aborted, so a transport that waits in poll wakes even when
// the signal came just before the wait began. Made before main, so a handler always finds it.
struct AbortPipe {
  AbortPipe() {
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) fds[0] = fds[1] = -1;
  }
  int fds[2];
};
AbortPipe g_abortPipe;

bool Aborted() {
  if (!g_aborted.load()) return false;
  SetLastError(ERROR_OPERATION_ABORTED);
  return true;
}

std::optional<Millis> Earlier(std::optional<Millis> a, std::optional<Millis> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

std::optional<Millis> TotalDeadline(const Clock& clock, DWORD multiplier, DWORD constant,
                                    std::size_t count) {
  if (multiplier == 0 && constant == 0) return std::nullopt;
  return clock.DeadlineAfter(static_cast<Millis>(multiplier) * static_cast<Millis>(count) +
                             constant);
}

struct LineWait {
  std::mutex mutex;
  LineWaitHook hook;
};

LineWait& TheLineWait() {
  static LineWait& wait = *new LineWait;
  return wait;
}

// Tells the hook, once per transfer, that it is about to wait until `deadline`.
void BeforeFirstWait(bool& told, const Clock& clock, std::optional<Millis> deadline) {
  if (told) return;
  told = true;
  LineWaitHook hook;
  {
    std::lock_guard lock(TheLineWait().mutex);
    hook = TheLineWait().hook;
  }
  if (!hook) return;
  hook(deadline ? std::optional<Millis>(std::max<Millis>(*deadline - clock.Now(), 0))
                : std::nullopt);
}

}  // namespace

void SetLineWaitHook(LineWaitHook hook) {
  std::lock_guard lock(TheLineWait().mutex);
  TheLineWait().hook = std::move(hook);
}

void AbortTransfers() {
  g_aborted.store(true);
  if (g_abortPipe.fds[1] >= 0) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t ignored = write(g_abortPipe.fds[1], &byte, 1);
    errno = saved;
  }
}

void ResumeTransfers() {
  // The flag first: a signal that comes meanwhile leaves it set, and the next transfer sees it
  // before it would wait.
  g_aborted.store(false);
  char bytes[64];
  while (g_abortPipe.fds[0] >= 0 && read(g_abortPipe.fds[0], bytes, sizeof bytes) > 0) {
  }
}

bool TransfersAborted() { return g_aborted.load(); }

int TransferAbortDescriptor() { return g_abortPipe.fds[0]; }

bool SerialPort::Read(std::span<std::uint8_t> out, DWORD& done) {
  done = 0;
  if (out.empty()) return true;
  Clock& clock = TransferClock();
  const COMMTIMEOUTS t = m_timeouts;
  const bool atOnce = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
                      t.ReadTotalTimeoutConstant == 0;
  const bool onAny = t.ReadIntervalTimeout == MAXDWORD &&
                     t.ReadTotalTimeoutMultiplier == MAXDWORD &&
                     t.ReadTotalTimeoutConstant != 0 && t.ReadTotalTimeoutConstant != MAXDWORD;
  const std::optional<Millis> total =
      onAny ? std::optional<Millis>(clock.DeadlineAfter(t.ReadTotalTimeoutConstant))
            : TotalDeadline(clock, t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant,
                            out.size());
  const Millis interval = onAny ? 0 : t.ReadIntervalTimeout;

  std::size_t got = 0;
  std::optional<Millis> intervalEnd;  // the interval limit after the last byte
  bool told = false;
  for (;;) {
    if (Aborted()) return false;
    std::size_t moved = 0;
    const bool ok = ReadNow(out.subspan(got), moved);
    got += moved;
    CountReceived(moved);
    done = static_cast<DWORD>(got);
    if (!ok) return false;
    if (moved > 0 && interval != 0) intervalEnd = clock.DeadlineAfter(interval);
    if (got == out.size() || atOnce || (onAny && got > 0)) return true;
    const std::optional<Millis> deadline = Earlier(total, intervalEnd);
    if (deadline && clock.Now() >= *deadline) return true;
    BeforeFirstWait(told, clock, deadline);
    switch (WaitReadable(deadline)) {
      case Wait::kAgain: break;
      case Wait::kNever: return true;
      case Wait::kFailed: return false;
    }
  }
}

bool SerialPort::Write(std::span<const std::uint8_t> in, DWORD& done) {
  done = 0;
  if (in.empty()) return true;
  Clock& clock = TransferClock();
  const COMMTIMEOUTS t = m_timeouts;
  const std::optional<Millis> deadline =
      TotalDeadline(clock, t.WriteTotalTimeoutMultiplier, t.WriteTotalTimeoutConstant,
                    in.size());

  std::size_t put = 0;
  bool told = false;
  for (;;) {
    if (Aborted()) {
      done = static_cast<DWORD>(put);
      return false;
    }
    std::size_t moved = 0;
    const bool ok = WriteNow(in.subspan(put), moved);
    put += moved;
    if (!ok) {
      done = static_cast<DWORD>(put);
      return false;
    }
    if (put == in.size()) break;
    if (deadline && clock.Now() >= *deadline) break;
    BeforeFirstWait(told, clock, deadline);
    Wait wait = WaitWritable(deadline);
    if (wait == Wait::kNever) break;
    if (wait == Wait::kFailed) {
      done = static_cast<DWORD>(put);
      return false;
    }
  }
  const std::size_t unsent = DrainOutput(deadline);
  done = static_cast<DWORD>(put - std::min(unsent, put));
  return true;
}

}  // namespace krv

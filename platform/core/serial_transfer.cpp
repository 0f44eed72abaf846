// The time-out rules of ReadFile and WriteFile, the same for every kind of port: each
// transport only says what it can move now and how to wait for the next chance.
#include <algorithm>

#include "platform/core/serial_port.h"

namespace krv {
namespace {

std::optional<Millis> Earlier(std::optional<Millis> a, std::optional<Millis> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

std::optional<Millis> TotalDeadline(Millis start, DWORD multiplier, DWORD constant,
                                    std::size_t count) {
  if (multiplier == 0 && constant == 0) return std::nullopt;
  return start + static_cast<Millis>(multiplier) * static_cast<Millis>(count) + constant;
}

}  // namespace

bool SerialPort::Read(std::span<std::uint8_t> out, DWORD& done) {
  done = 0;
  if (out.empty()) return true;
  Clock& clock = TransferClock();
  const COMMTIMEOUTS t = m_timeouts;
  const Millis start = clock.Now();

  const bool atOnce = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
                      t.ReadTotalTimeoutConstant == 0;
  const bool onAny = t.ReadIntervalTimeout == MAXDWORD &&
                     t.ReadTotalTimeoutMultiplier == MAXDWORD &&
                     t.ReadTotalTimeoutConstant != 0 && t.ReadTotalTimeoutConstant != MAXDWORD;
  const std::optional<Millis> total =
      onAny ? std::optional<Millis>(start + t.ReadTotalTimeoutConstant)
            : TotalDeadline(start, t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant,
                            out.size());
  const Millis interval = onAny ? 0 : t.ReadIntervalTimeout;

  std::size_t got = 0;
  std::optional<Millis> lastByte;
  for (;;) {
    std::size_t moved = 0;
    const bool ok = ReadNow(out.subspan(got), moved);
    got += moved;
    done = static_cast<DWORD>(got);
    if (!ok) return false;
    const Millis now = clock.Now();
    if (moved > 0) lastByte = now;
    if (got == out.size() || atOnce || (onAny && got > 0)) return true;
    std::optional<Millis> deadline = total;
    if (interval != 0 && lastByte) deadline = Earlier(deadline, *lastByte + interval);
    if (deadline && now >= *deadline) return true;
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
      TotalDeadline(clock.Now(), t.WriteTotalTimeoutMultiplier, t.WriteTotalTimeoutConstant,
                    in.size());

  std::size_t put = 0;
  for (;;) {
    std::size_t moved = 0;
    const bool ok = WriteNow(in.subspan(put), moved);
    put += moved;
    if (!ok) {
      done = static_cast<DWORD>(put);
      return false;
    }
    if (put == in.size()) break;
    if (deadline && clock.Now() >= *deadline) break;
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

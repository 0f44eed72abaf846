// The one clock of the system. Programs run on the monotonic clock; tests install a
// virtual clock that only moves when told to, so time-outs and timers need no sleeping.
#pragma once

#include <atomic>
#include <cstdint>

namespace krv {

using Millis = std::int64_t;  // milliseconds since an arbitrary origin

class Clock {
 public:
  virtual ~Clock() = default;
  virtual Millis Now() const = 0;
  // The first Now() by which `duration` has surely passed since this call: every time-out
  // waits until then, so none ends early.
  virtual Millis DeadlineAfter(Millis duration) const { return Now() + duration; }
  // Returns once Now() has reached `when`; a virtual clock jumps there at once.
  virtual void SleepUntil(Millis when) = 0;
};

// The clock in use: the monotonic clock unless a test installed another.
Clock& CurrentClock();
// Installs `clock` (not owned) as the current clock; nullptr restores the monotonic one.
void InstallClock(Clock* clock);

class MonotonicClock final : public Clock {
 public:
  // Whole milliseconds, the part of one below them dropped.
  Millis Now() const override;
  // One millisecond more than Now() + duration, for the part of one that Now() dropped.
  Millis DeadlineAfter(Millis duration) const override;
  void SleepUntil(Millis when) override;
};

// Thread-safe, so a test thread may advance it while the program's thread waits on it.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(Millis start = 0) : m_now(start) {}
  Millis Now() const override;
  void SleepUntil(Millis when) override;
  void Advance(Millis by);

 private:
  std::atomic<Millis> m_now;
};

// Installs a virtual clock for the lifetime of the object.
class ScopedVirtualClock {
 public:
  explicit ScopedVirtualClock(Millis start = 0) : m_clock(start) { InstallClock(&m_clock); }
  ~ScopedVirtualClock() { InstallClock(nullptr); }
  ScopedVirtualClock(const ScopedVirtualClock&) = delete;
  ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;
  VirtualClock& clock() { return m_clock; }
  void Advance(Millis by) { m_clock.Advance(by); }
  Millis Now() const { return m_clock.Now(); }

 private:
  VirtualClock m_clock;
};

// Sleep on the current clock (the handheld's Sleep).
void SleepFor(Millis duration);

}  // namespace krv

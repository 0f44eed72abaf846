/*
 * Supplies the time that sleeps and deadlines are measured against. CurrentClock() picks the
 * installed clock, or the static monotonic one while the pointer is null, and SleepFor() takes
 * both deadline and wait from that one clock. Waiting on the virtual clock moves its time forward
 * instead of blocking.
 */
#include "platform/core/clock.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace krv {
namespace {

MonotonicClock g_monotonic;
std::atomic<Clock*> g_current{nullptr};

}  // namespace

Clock& CurrentClock() {
  Clock* clock = g_current.load();
  return clock ? *clock : g_monotonic;
}

void InstallClock(Clock* clock) { g_current.store(clock); }

Millis MonotonicClock::Now() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Called at 10.9 ms, Now() gives 10; a 5 ms wait ending at 15 would last 4.1 ms, so the deadline
// is 16.
Millis MonotonicClock::DeadlineAfter(Millis duration) const { return Now() + duration + 1; }

void MonotonicClock::SleepUntil(Millis when) {
  for (Millis now = Now(); now < when; now = Now()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(when - now));
  }
}

Millis VirtualClock::Now() const { return m_now.load(); }

void VirtualClock::SleepUntil(Millis when) {
  Millis now = m_now.load();
  // A failed exchange reloads `now`, so the loop also ends when another thread has moved time to
  // `when` or past it, and time is never set back.
  while (now < when && !m_now.compare_exchange_weak(now, when)) {
  }
}

void VirtualClock::Advance(Millis by) { m_now.fetch_add(std::max<Millis>(by, 0)); }

void SleepFor(Millis duration) {
  Clock& clock = CurrentClock();
  clock.SleepUntil(clock.DeadlineAfter(duration));
}

}  // namespace krv

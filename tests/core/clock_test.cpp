#include "platform/core/clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace krv {
namespace {

TEST(VirtualClock, MovesOnlyWhenToldAndNeverBackwards) {
  ScopedVirtualClock scoped(1000);
  Clock& clock = CurrentClock();
  EXPECT_EQ(clock.Now(), 1000);
  SleepFor(250);
  EXPECT_EQ(clock.Now(), 1250);
  clock.SleepUntil(1100);  // already past: no jump back
  EXPECT_EQ(clock.Now(), 1250);
  scoped.Advance(-5);
  EXPECT_EQ(clock.Now(), 1250);
  scoped.Advance(50);
  EXPECT_EQ(clock.Now(), 1300);
}

TEST(VirtualClock, UninstallingRestoresTheMonotonicClock) {
  {
    ScopedVirtualClock scoped(5);
    EXPECT_EQ(CurrentClock().Now(), 5);
  }
  EXPECT_NE(dynamic_cast<MonotonicClock*>(&CurrentClock()), nullptr);
}

// Now() drops the part of a millisecond below it, so a deadline counted from it could come up
// to 1 ms early; the deadlines the clock hands out never do. Real time, a few milliseconds.
TEST(MonotonicClock, ADeadlineNeverEndsEarly) {
  MonotonicClock clock;
  using Steady = std::chrono::steady_clock;
  for (int i = 0; i < 200; ++i) {
    const Millis duration = i % 3;
    const Steady::time_point start = Steady::now();
    const Millis deadline = clock.DeadlineAfter(duration);
    while (clock.Now() < deadline) {
    }
    ASSERT_GE(Steady::now() - start, std::chrono::milliseconds(duration)) << i;
  }
}

TEST(VirtualClock, ItsDeadlinesAreExact) {
  ScopedVirtualClock scoped(1000);
  EXPECT_EQ(CurrentClock().DeadlineAfter(100), 1100);
  EXPECT_EQ(CurrentClock().DeadlineAfter(0), 1000);
}

}  // namespace
}  // namespace krv

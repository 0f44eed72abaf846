#include "platform/core/clock.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace krv

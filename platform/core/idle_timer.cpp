#include <mutex>

#include "platform/core/power.h"

namespace {

std::mutex g_mutex;
krv::IdleTimerResets g_resets;

}  // namespace

// Nothing here suspends; the reset is recorded so that it can be observed.
void SystemIdleTimerReset() {
  krv::Millis now = krv::CurrentClock().Now();
  std::lock_guard lock(g_mutex);
  ++g_resets.count;
  g_resets.last = now;
}

namespace krv {

IdleTimerResets IdleTimerResetHistory() {
  std::lock_guard lock(g_mutex);
  return g_resets;
}

}  // namespace krv

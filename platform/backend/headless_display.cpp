/*
 * Supplies a display that draws nothing and whose waitInput sleeps until wake is called or the
 * time-out passes. Both callbacks share one Waiter through a shared_ptr, so it lives as long as
 * either of them.
 */
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/backend/displays.h"

namespace krv {
namespace {

struct Waiter {
  std::mutex mutex;
  std::condition_variable wakeup;
  // Remembers a Wake that comes while nobody waits, so the next Wait returns at once; several such
  // calls count as one.
  bool woken = false;

  void Wait(int timeoutMs) {
    std::unique_lock lock(mutex);
    // A negative time-out waits without limit.
    if (timeoutMs < 0) {
      wakeup.wait(lock, [&] { return woken; });
    } else {
      wakeup.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return woken; });
    }
    woken = false;
  }

  void Wake() {
    {
      std::lock_guard lock(mutex);
      woken = true;
    }
    wakeup.notify_all();
  }
};

}  // namespace

std::unique_ptr<ui::Display> MakeHeadlessDisplay() {
  auto waiter = std::make_shared<Waiter>();
  return std::make_unique<ui::Display>(ui::Display{
      .name = "headless",
      .present = [](const Surface&) {},
      .pollInput = {},
      .waitInput = [waiter](int timeoutMs) { waiter->Wait(timeoutMs); },
      .wake = [waiter] { waiter->Wake(); },
      .frameIntervalMs = 16,
  });
}

}  // namespace krv

// Timers on the current clock. A timer that is due makes one WM_TIMER when the program finds
// its queue otherwise empty; taking it restarts the period from that moment, so a program that
// was busy gets one tick, not a burst of the ticks it missed.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/core/clock.h"
#include "platform/ui/internal.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/runtime.h"
#include "platform/ui/ui_state.h"

namespace krv::ui {
namespace {

// The shortest period; shorter ones are raised to it.
constexpr Millis kMinimumPeriod = 10;

Timers& TheTimers() { return TheUi().timers; }

}  // namespace

bool TakeDueTimer(MSG& msg, HWND hwnd, UINT min, UINT max, bool remove) {
  if (!MessageInRange(WM_TIMER, min, max)) return false;
  Millis now = CurrentClock().Now();
  Timer* due = nullptr;
  for (Timer& t : TheTimers().list) {
    if (t.due > now || (hwnd && t.hwnd != hwnd)) continue;
    if (!due || t.due < due->due) due = &t;
  }
  if (!due) return false;
  msg = MSG{};
  msg.hwnd = due->hwnd;
  msg.message = WM_TIMER;
  msg.wParam = due->id;
  msg.lParam = reinterpret_cast<LPARAM>(due->proc);
  msg.time = static_cast<DWORD>(now);
  if (remove) due->due = now + due->period;
  return true;
}

std::optional<Millis> NextTimerDue() {
  std::optional<Millis> next;
  for (const Timer& t : TheTimers().list) {
    if (!next || t.due < *next) next = t.due;
  }
  return next;
}

void KillTimersOf(HWND hwnd) {
  std::erase_if(TheTimers().list, [&](const Timer& t) { return t.hwnd == hwnd; });
}

void KillAllTimers() { TheTimers().list.clear(); }

}  // namespace krv::ui

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  krv::ui::EnsureRuntime();
  auto& timers = krv::ui::TheTimers();
  if (hwnd && (!IsWindow(hwnd) || id == 0)) return 0;
  if (!hwnd) {
    bool known = id && std::any_of(timers.list.begin(), timers.list.end(),
                                   [&](auto& t) { return !t.hwnd && t.id == id; });
    if (!known) id = timers.nextThreadId++;
  }
  krv::Millis period = std::max<krv::Millis>(elapseMs, krv::ui::kMinimumPeriod);
  krv::Millis due = krv::CurrentClock().DeadlineAfter(period);
  for (auto& t : timers.list) {
    if (t.hwnd == hwnd && t.id == id) {
      t.period = period;
      t.proc = proc;
      t.due = due;
      return id;
    }
  }
  timers.list.push_back({hwnd, id, period, proc, due});
  return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto& list = krv::ui::TheTimers().list;
  auto removed = std::erase_if(list, [&](auto& t) { return t.hwnd == hwnd && t.id == id; });
  return removed ? TRUE : FALSE;
}

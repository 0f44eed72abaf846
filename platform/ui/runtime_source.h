// The runtime as the message queue's source: input, paint and timer messages made on demand,
// the screen, the display it is shown on, and the observer a test driver runs the program with.
// Internal to the runtime: one lives in the user-interface state (ui_state.h).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "platform/gfx/gdi.h"
#include "platform/ui/internal.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/runtime.h"

namespace krv::ui {

class Runtime final : public MessageSource {
 public:
  Runtime() : m_screen(kScreenWidth, kScreenHeight, ToPixel(kDesktopColour)) {}

  bool Generate(MSG& msg, HWND hwnd, UINT min, UINT max, bool remove) override {
    m_posted.store(false);
    if (PollDisplayAndDeadline()) return false;
    if (Produce(msg, hwnd, min, max, remove)) return true;
    if (LoopObserver* observer = m_observer.load()) {
      Present(true);  // a program that waits shows its last frame, in step with a test too
      observer->ProgramIdle();
      if (m_posted.load() || QuitPosted()) return false;
      return Produce(msg, hwnd, min, max, remove);
    }
    return false;
  }

  void Wait() override {
    if (m_observer.load()) return;  // the observer decided in Generate
    Present(true);
    int timeout = -1;
    Millis now = CurrentClock().Now();
    auto limit = [&](std::optional<Millis> when) {
      if (!when) return;
      int ms = static_cast<int>(std::max<Millis>(*when - now, 0));
      timeout = timeout < 0 ? ms : std::min(timeout, ms);
    };
    limit(NextTimerDue());
    limit(m_quitDeadline);
    if (Display* display = m_display.load(); display && display->waitInput) {
      display->waitInput(timeout);
      return;
    }
    std::unique_lock lock(m_mutex);
    auto ready = [&] { return m_posted.load() || !m_input.empty(); };
    if (timeout < 0) {
      m_wakeup.wait(lock, ready);
    } else {
      m_wakeup.wait_for(lock, std::chrono::milliseconds(timeout), ready);
    }
  }

  void Wake() override {
    m_posted.store(true);
    {
      std::lock_guard lock(m_mutex);  // a Wait about to sleep sees the flag or the notify
    }
    m_wakeup.notify_all();
    WakeDisplay();
  }

  void QueueInput(const InputEvent& event) {
    {
      std::lock_guard lock(m_mutex);
      m_input.push_back(event);
    }
    m_wakeup.notify_all();
    WakeDisplay();
  }

  bool InputPending() {
    std::lock_guard lock(m_mutex);
    return !m_input.empty();
  }

  void Reset() {
    {
      std::lock_guard lock(m_mutex);
      m_input.clear();
    }
    m_finalScreen.reset();
    m_quitDeadline.reset();
    std::fill(m_screen.pixels().begin(), m_screen.pixels().end(), ToPixel(kDesktopColour));
    m_dirty = true;
  }

  Surface& screen() { return m_screen; }
  const Surface& finalScreen() { return m_finalScreen ? *m_finalScreen : m_screen; }
  void KeepFinalScreen() { m_finalScreen = m_screen; }
  bool HasFinalScreen() const { return m_finalScreen.has_value(); }
  void SetObserver(LoopObserver* observer) { m_observer.store(observer); }
  void SetDisplay(Display* display) {
    m_display.store(display);
    m_dirty = true;
  }
  void SetQuitDeadline(std::optional<Millis> when) { m_quitDeadline = when; }
  void MarkDirty() { m_dirty = true; }
  // Whether a wait of at most `longest` (nullopt: no limit) may last longer than the attached
  // display's frame interval; false without a display.
  bool WaitOutlastsAFrame(std::optional<Millis> longest) const {
    Display* display = m_display.load();
    return display && (!longest || *longest > display->frameIntervalMs);
  }
  // Shows the screen if it changed, however recently a frame went out.
  void PresentNow() { Present(true); }

 private:
  void WakeDisplay() {
    if (Display* display = m_display.load(); display && display->wake) display->wake();
  }

  // Done whenever the program looks for a message: takes the display's input, posts the quit
  // message once the deadline has come (then returns true) and otherwise shows the screen if a
  // frame is due.
  bool PollDisplayAndDeadline() {
    Display* display = m_display.load();
    if (display && display->pollInput) display->pollInput();
    if (m_quitDeadline && CurrentClock().Now() >= *m_quitDeadline) {
      m_quitDeadline.reset();
      PostQuitMessage(0);
      return true;
    }
    Present(false);
    return false;
  }

  void Present(bool evenIfRecent) {
    Display* display = m_display.load();
    if (!m_dirty || !display || !display->present) return;
    auto now = std::chrono::steady_clock::now();
    if (!evenIfRecent &&
        now - m_lastPresent < std::chrono::milliseconds(display->frameIntervalMs)) {
      return;
    }
    m_dirty = false;
    m_lastPresent = now;
    display->present(m_screen);
  }

  bool Produce(MSG& msg, HWND hwnd, UINT min, UINT max, bool remove) {
    if (ProduceInput(msg, hwnd, min, max, remove)) return true;
    if (MessageInRange(WM_PAINT, min, max)) {
      if (Window* w = NextWindowToPaint(hwnd)) {
        msg = MSG{};
        msg.hwnd = w->handle;
        msg.message = WM_PAINT;
        msg.time = static_cast<DWORD>(CurrentClock().Now());
        return true;
      }
    }
    return TakeDueTimer(msg, hwnd, min, max, remove);
  }

  bool ProduceInput(MSG& msg, HWND hwnd, UINT min, UINT max, bool remove) {
    for (;;) {
      InputEvent event;
      {
        std::lock_guard lock(m_mutex);
        if (m_input.empty()) return false;
        event = m_input.front();
      }
      if (event.kind == InputKind::kClose) {
        PopInput();
        PostQuitMessage(0);
        return false;
      }
      UINT message = 0;
      HWND target = nullptr;
      switch (event.kind) {
        case InputKind::kClose:
          break;
        case InputKind::kStylusDown:
          message = WM_LBUTTONDOWN;
          break;
        case InputKind::kStylusMove:
          message = WM_MOUSEMOVE;
          break;
        case InputKind::kStylusUp:
          message = WM_LBUTTONUP;
          break;
        case InputKind::kKeyDown:
          message = WM_KEYDOWN;
          break;
        case InputKind::kKeyUp:
          message = WM_KEYUP;
          break;
      }
      bool stylus = message >= WM_MOUSEMOVE;
      if (stylus) {
        target = GetCapture() ? GetCapture() : WindowFromPoint(event.point);
      } else {
        target = GetFocus() ? GetFocus() : GetActiveWindow();
      }
      if (!target) {  // nothing there to take it
        PopInput();
        continue;
      }
      if (!MessageInRange(message, min, max) || (hwnd && hwnd != target)) return false;
      if (remove) PopInput();
      msg = MSG{};
      msg.hwnd = target;
      msg.message = message;
      msg.time = static_cast<DWORD>(CurrentClock().Now());
      msg.pt = event.point;
      if (stylus) {
        POINT local = event.point;
        ScreenToClient(target, &local);
        msg.wParam = message == WM_LBUTTONUP ? 0 : MK_LBUTTON;
        msg.lParam = MAKELPARAM(static_cast<WORD>(local.x), static_cast<WORD>(local.y));
        if (remove && message == WM_LBUTTONDOWN) ActivateOnTap(target);
      } else {
        msg.wParam = event.key;
        msg.lParam = message == WM_KEYUP ? static_cast<LPARAM>(0xC0000001u) : 1;
      }
      return true;
    }
  }

  void PopInput() {
    std::lock_guard lock(m_mutex);
    if (!m_input.empty()) m_input.pop_front();
  }

  static void ActivateOnTap(HWND target) {
    Window* top = TopLevelOf(Find(target));
    if (top && top->handle != GetActiveWindow() && (top->exStyle & WS_EX_TOOLWINDOW) == 0) {
      SetActiveWindow(top->handle);
    }
  }

  Surface m_screen;
  std::optional<Surface> m_finalScreen;
  bool m_dirty = true;
  std::chrono::steady_clock::time_point m_lastPresent{};
  // Read by the threads that queue input or wake the program (the window's, the web server's,
  // the signal watcher's) while the program's thread attaches and detaches it; a display
  // joins those threads before it goes, so a pointer read here stays good for its call.
  std::atomic<Display*> m_display{nullptr};
  std::atomic<LoopObserver*> m_observer{nullptr};
  std::optional<Millis> m_quitDeadline;
  std::atomic<bool> m_posted{false};
  std::mutex m_mutex;  // guards m_input
  std::condition_variable m_wakeup;
  std::deque<InputEvent> m_input;
};

}  // namespace krv::ui

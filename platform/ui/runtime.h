// The runtime around the windows: the screen surface, the shell's geometry, the display that
// shows the screen and feeds input, and the hook a test driver uses to run a program in step.
//
// The runtime plugs into the message queue (message_queue.h) as its message source. When
// nothing posted is waiting it makes, in this order: input (stylus, keys), WM_PAINT for the
// lowest window that needs painting, WM_TIMER for the timer due longest. Whenever the program
// looks for a message the display's input is collected and the screen is shown if it changed,
// at most once per frame interval; a program that waits shows the last frame at once. So does a
// program about to wait on a serial line for longer than a frame: the windows it invalidated
// are painted first (paint messages only), since it takes no messages while it waits.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/core/clock.h"
#include "platform/gfx/surface.h"
#include "platform/ui/window.h"

namespace krv::ui {

inline constexpr int kScreenWidth = 240;
inline constexpr int kScreenHeight = 320;
// The navigation bar on top and the frame's command bar at the bottom leave a full-screen
// dialog 240 x 268 pixels.
inline constexpr int kNavBarHeight = 26;
inline constexpr int kCommandBarHeight = 26;
// Where top-level windows live: the screen below the navigation bar.
RECT WorkArea();
// Where a captioned dialog goes: the work area above the command bar.
RECT DialogArea();

// The one screen surface every window draws on (24-bit, kScreenWidth x kScreenHeight).
Surface& Screen();
// The program's last picture, once CaptureFinalScreen kept it; until then the screen itself.
const Surface& FinalScreen();
// Paints every window that still needs it and keeps a copy of the screen as FinalScreen. The
// framework calls it as a run ends, before its windows go; the entry point and the test driver
// when the program returns without a picture kept.
void CaptureFinalScreen();
// Sends WM_PAINT now to every shown window that needs it, from the bottom of the z-order up.
void PaintAllPending();
bool FinalScreenCaptured();
// The colour of screen areas no window covers.
inline constexpr COLORREF kDesktopColour = RGB(255, 255, 255);

// A display shows the screen and turns its window system's events into input. Filled by name
// (designated initializers); empty slots do nothing.
struct Display {
  std::string name;
  // Shows the screen; called at most once per frameIntervalMs.
  std::function<void(const Surface& screen)> present;
  // Hands pending events to QueueInput; never blocks.
  std::function<void()> pollInput;
  // Blocks until an event arrives, wake() is called or timeoutMs pass (-1: no limit).
  std::function<void(int timeoutMs)> waitInput;
  // Ends a waitInput early; called from any thread.
  std::function<void()> wake;
  int frameIntervalMs = 16;
};
// Not owned; nullptr detaches.
void AttachDisplay(Display* display);

// kClose: the window showing the screen was closed; the program is asked to end (the quit
// message, posted on the program's own thread).
enum class InputKind { kStylusDown, kStylusMove, kStylusUp, kKeyDown, kKeyUp, kClose };
struct InputEvent {
  InputKind kind = InputKind::kStylusDown;
  POINT point{};  // screen pixels, for the stylus
  UINT key = 0;   // a virtual key, for keys
};
// Queues input from any thread; it becomes a window message when the program looks for one.
void QueueInput(const InputEvent& event);
bool InputPending();

// Runs a program in step with a test: called on the program's thread whenever the program
// looks for a message (GetMessage, or PeekMessage in a drain) and finds none.
class LoopObserver {
 public:
  virtual ~LoopObserver() = default;
  // Returns when the program may look again; meanwhile the observer may queue input, post
  // messages or move the virtual clock.
  virtual void ProgramIdle() = 0;
};
// Not owned; nullptr removes it.
void SetLoopObserver(LoopObserver* observer);

// When the next timer falls due, if any timer runs.
std::optional<Millis> NextTimerDue();

// Posts the quit message once CurrentClock() reaches `when` (nullopt: never).
void SetQuitDeadline(std::optional<Millis> when);

// Creates the navigation bar. Programs get it from the entry point; tests from the driver.
void StartShell();

// Destroys every window, owners first, and forgets focus, capture, activation and the hook.
void DestroyAllWindows();

// Adds `reset` to what every run calls at its start and end, once its windows are gone: the
// way a layer above (the framework) clears what it keeps about windows, so that one ScopedUi
// brackets all of a run's state. For the process's life; adding one twice calls it twice.
void AddRunReset(void (*reset)());

// One program's run of the user interface, from a fresh state to a clean one, like LVGL's
// lv_init and lv_deinit: the constructor empties the message queue, resets the runtime, calls
// the run resets (AddRunReset) and attaches `display` (null: none); the destructor destroys
// every window and timer, calls the run resets, detaches the display and empties the queue
// again. Every program entry, test driver and benchmark holds one for the length of a run.
// Registered templates, classes and resources stay.
class ScopedUi {
 public:
  explicit ScopedUi(Display* display = nullptr);
  ~ScopedUi();
  ScopedUi(const ScopedUi&) = delete;
  ScopedUi& operator=(const ScopedUi&) = delete;
};

}  // namespace krv::ui

// The runtime's functions: the message source (runtime_source.h) set up once, the screen and its
// final picture, the display and the observer, and the one scoped set-up of a program's run.
#include "platform/ui/runtime.h"

#include "platform/core/serial.h"
#include "platform/ui/internal.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/ui_state.h"

namespace krv::ui {
namespace {

Runtime& TheRuntime() { return TheUi().runtime; }

}  // namespace

void EnsureRuntime() {
  static bool started = [] {
    InstallMessageSource(&TheRuntime());
    RegisterButtonClass();
    RegisterStaticClass();
    RegisterComboBoxClasses();
    RegisterDialogClass();
    RegisterShellClasses();
    return true;
  }();
  (void)started;
}

void MarkScreenDirty() { TheRuntime().MarkDirty(); }

RECT WorkArea() { return {0, kNavBarHeight, kScreenWidth, kScreenHeight}; }

RECT DialogArea() { return {0, kNavBarHeight, kScreenWidth, kScreenHeight - kCommandBarHeight}; }

Surface& Screen() { return TheRuntime().screen(); }

const Surface& FinalScreen() { return TheRuntime().finalScreen(); }

void PaintAllPending() {
  EnsureRuntime();
  // A window that never validates itself cannot hold this up.
  for (std::size_t left = AllWindows().size() * 4 + 8; left > 0; --left) {
    Window* w = NextWindowToPaint(nullptr);
    if (!w) break;
    HWND hwnd = w->handle;
    SendMessage(hwnd, WM_PAINT, 0, 0);
    if (Window* again = Find(hwnd); again && again == NextWindowToPaint(nullptr)) {
      ClearInvalid(*again);
    }
  }
}

void CaptureFinalScreen() {
  PaintAllPending();
  TheRuntime().KeepFinalScreen();
}

bool FinalScreenCaptured() { return TheRuntime().HasFinalScreen(); }

void AttachDisplay(Display* display) {
  EnsureRuntime();
  TheRuntime().SetDisplay(display);
  if (!display) {
    SetLineWaitHook({});
    return;
  }
  // A program waiting on the line takes no messages: what it has drawn and invalidated until
  // then is painted and shown before a wait longer than a frame, so a tap is seen to take.
  SetLineWaitHook([](std::optional<Millis> longest) {
    if (!TheRuntime().WaitOutlastsAFrame(longest)) return;
    PaintAllPending();
    TheRuntime().PresentNow();
  });
}

void QueueInput(const InputEvent& event) {
  EnsureRuntime();
  TheRuntime().QueueInput(event);
}

bool InputPending() { return TheRuntime().InputPending(); }

void SetLoopObserver(LoopObserver* observer) {
  EnsureRuntime();
  TheRuntime().SetObserver(observer);
}

void SetQuitDeadline(std::optional<Millis> when) {
  EnsureRuntime();
  TheRuntime().SetQuitDeadline(when);
}

void AddRunReset(void (*reset)()) { TheUi().runResets.push_back(reset); }

namespace {

// Destroys every window and timer, forgets queued input and the final screen, and clears the
// screen, so one process can run several programs in turn.
void ResetRuntime() {
  EnsureRuntime();
  DestroyAllWindows();
  KillAllTimers();
  TheRuntime().Reset();
}

void CallRunResets() {
  for (void (*reset)() : TheUi().runResets) reset();
}

}  // namespace

ScopedUi::ScopedUi(Display* display) {
  ResetMessageQueue();
  ResetRuntime();
  CallRunResets();
  AttachDisplay(display);
}

ScopedUi::~ScopedUi() {
  ResetRuntime();
  CallRunResets();
  AttachDisplay(nullptr);
  ResetMessageQueue();
}

}  // namespace krv::ui

// The runtime's own view of windows, shared by its source files and never by programs.
// Handles are serial numbers, never reused, so a stale handle simply finds no window.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/clock.h"
#include "platform/ui/window.h"

namespace krv::ui {

// Templates (dialogs, menus) by their resource id; registering an id again replaces it.
template <class Template>
class TemplatesById {
 public:
  void Register(Template t) {
    UINT id = t.id;
    m_byId.insert_or_assign(id, std::move(t));
  }
  const Template* Find(UINT id) const {
    auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : &it->second;
  }

 private:
  std::map<UINT, Template> m_byId;
};

struct WindowClass {
  std::wstring name;
  WNDPROC proc = nullptr;
  UINT style = 0;
  HBRUSH background = nullptr;
};

// State the runtime's own window classes (controls, dialogs, the shell) keep with a window.
class WindowData {
 public:
  virtual ~WindowData() = default;
};

struct Window {
  HWND handle = nullptr;
  const WindowClass* windowClass = nullptr;
  WNDPROC proc = nullptr;
  Window* parent = nullptr;       // WS_CHILD windows only
  HWND owner = nullptr;           // top-level windows only
  std::vector<Window*> children;  // the top of the z-order first
  DWORD style = 0;
  DWORD exStyle = 0;
  UINT_PTR id = 0;
  std::wstring text;
  RECT rect{};  // the parent's client coordinates; screen coordinates for a top-level window
  HFONT font = nullptr;
  LONG_PTR userData = 0;
  LONG_PTR dialogWords[2]{};  // DWLP_MSGRESULT, DWLP_USER
  void* object = nullptr;     // a framework's C++ object
  bool destroying = false;

  // The part of the client area that needs painting, in client coordinates.
  bool needsPaint = false;
  bool needsErase = false;
  RECT updateRect{};

  std::unique_ptr<WindowData> data;

  bool IsChild() const { return (style & WS_CHILD) != 0; }
  bool IsShown() const { return (style & WS_VISIBLE) != 0; }
  bool IsEnabledSelf() const { return (style & WS_DISABLED) == 0; }
  int Width() const { return rect.right - rect.left; }
  int Height() const { return rect.bottom - rect.top; }
};

template <class T>
T* DataOf(Window* w) {
  return w ? dynamic_cast<T*>(w->data.get()) : nullptr;
}

Window* Find(HWND hwnd);
// Top-level windows, the top of the z-order first.
std::vector<Window*>& TopLevels();
// Every live window, in no order.
std::vector<HWND> AllWindows();

// Width of the one-pixel frame around the client area (0 or 1).
int BorderOf(const Window& w);
// The window's rectangle in screen coordinates.
RECT ScreenRectOf(const Window& w);
// Screen position of the client area's (0, 0).
POINT ClientOriginOf(const Window& w);
RECT ClientRectOf(const Window& w);
// The top-level window a window belongs to.
Window* TopLevelOf(Window* w);
// Shown, with every ancestor shown.
bool IsVisibleOnScreen(const Window& w);
// Enabled, with every ancestor enabled: whether input reaches it. Controls draw themselves
// disabled by their own state alone (IsEnabledSelf): a modal box disables its owner, which
// must not change how the owner's children look.
bool AcceptsInput(const Window& w);

// Calls `visit` for every window from the bottom of the z-order to the top: a parent before its
// children, lower siblings before higher ones. Stops when `visit` returns false.
template <class Visit>
bool VisitBottomToTop(Window& w, Visit& visit) {
  if (!visit(w)) return false;
  for (auto it = w.children.rbegin(); it != w.children.rend(); ++it) {
    if (!VisitBottomToTop(**it, visit)) return false;
  }
  return true;
}
template <class Visit>
void VisitAllBottomToTop(Visit visit) {
  auto& tops = TopLevels();
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    if (!VisitBottomToTop(**it, visit)) return;
  }
}

// Paint bookkeeping (paint.cpp).
void MarkInvalid(Window& w, const RECT& clientArea, bool erase);
void ClearInvalid(Window& w);
// The lowest shown window that needs painting (optionally only `hwnd`), or null.
Window* NextWindowToPaint(HWND hwnd);
// Repaints what `screenArea` covered once the window on it is gone, hidden or moved.
void ExposeScreenArea(const RECT& screenArea, Window* parentOrNull);
// Draws a window's one-pixel frame, if it has one.
void PaintFrame(Window& w);
// Something was drawn on the screen: the display shows it at its next chance (runtime.cpp).
void MarkScreenDirty();

// A window that covers part of an open context's window on the screen (paint.cpp).
struct Overlap {
  HWND window;
  RECT screenArea;
};
struct OpenContext {
  HWND window;
  std::vector<Overlap> overlaps;
};

// Timers (timers.cpp): the due timer that has waited longest, as WM_TIMER.
struct Timer {
  HWND hwnd;
  UINT_PTR id;
  Millis period;
  TIMERPROC proc;
  Millis due;
};
struct Timers {
  std::vector<Timer> list;  // in the order they were set, which breaks ties
  UINT_PTR nextThreadId = 0x7F00;
};
bool TakeDueTimer(MSG& msg, HWND hwnd, UINT min, UINT max, bool remove);
void KillTimersOf(HWND hwnd);
void KillAllTimers();

// The window table and the input state that follows the windows (window.cpp).
struct Desktop {
  std::unordered_map<std::uintptr_t, std::unique_ptr<Window>> windows;
  std::vector<std::unique_ptr<WindowClass>> classes;
  std::vector<Window*> topLevels;
  std::uintptr_t nextHandle = 0x10010;
  HWND focus = nullptr;
  HWND capture = nullptr;
  HWND active = nullptr;
  CreationHook hook = nullptr;
  void* hookContext = nullptr;
};
Desktop& TheDesktop();

// Z-order and visibility (window_geometry.cpp).
// Puts a top-level window at the top of its band, its owned windows above it.
void BringToTop(Window& w);
// Hides a window and repaints what it covered.
void HideAndExpose(Window& w);

// Focus and activation bookkeeping when a window hides or goes away (window_input.cpp).
// A shown, enabled top-level window that may become the active one.
bool CanActivate(const Window& w);
// Takes focus and capture away from a window (and its children) that hides or goes away.
void DropInputState(Window& w);
void ActivateNextAfter(Window& leaving);

// Called when the active window or its caption changed, so the shell can follow (shell.cpp).
void ActiveCaptionChanged();

// Ensures the runtime's message source is installed and its classes registered (runtime.cpp).
void EnsureRuntime();

// The runtime's own window classes, registered by EnsureRuntime through RegisterClassInternal.
WORD RegisterClassInternal(const WNDCLASS* wc);
void RegisterButtonClass();
void RegisterStaticClass();
void RegisterComboBoxClasses();
void RegisterDialogClass();
void RegisterShellClasses();

bool ClassNameEquals(const std::wstring& a, const std::wstring& b);

// Drawing helpers of the runtime's controls (controls_common.cpp).
// Sends WM_CTLCOLORxxx for `w` to its parent (or answers by default) and returns the brush.
HBRUSH AskParentForColours(Window& w, HDC dc, UINT message);
// The font a control draws with: its WM_SETFONT font, or the context's default.
HFONT FontOrDefault(HFONT font);
// The cell height (ascent + descent) of a font, in pixels.
int FontCellHeight(HFONT font);
// Selects a font into a context for the lifetime of the object.
class SelectedFont {
 public:
  SelectedFont(HDC dc, HFONT font);
  ~SelectedFont();
  SelectedFont(const SelectedFont&) = delete;
  SelectedFont& operator=(const SelectedFont&) = delete;

 private:
  HDC m_dc;
  HGDIOBJ m_previous;
};
// Sends `notification` to the parent as WM_COMMAND from control `w`.
void NotifyParent(Window& w, WORD notification);

// The list that drops out of a drop-down list or a menu button (drop_list.cpp). It holds the
// capture while open: a tap on an item picks it, a tap anywhere else closes it.
struct DropListOptions {
  HWND owner = nullptr;    // the control it belongs to
  UINT colourMessage = 0;  // asked of the owner's parent (WM_CTLCOLORLISTBOX); 0: system colours
  RECT anchor{};           // screen rectangle of the control
  bool above = false;      // opens above the anchor rather than below it
  int width = 0;
  int maxHeight = 0;  // frame included
  int margin = 0;     // room between the frame and the items on every side (menus have it)
  std::vector<std::wstring> items;
  int selected = -1;
  HFONT font = nullptr;
  std::function<void(int picked)> done;  // after the list is gone; -1: closed without a pick
};
// A dialog window without controls or WM_INITDIALOG, for boxes the runtime lays out itself.
HWND CreateDialogWindow(const std::wstring& caption, DWORD style, const RECT& rect, HWND owner,
                        DLGPROC proc);

void RegisterDropListClass();
HWND OpenDropList(DropListOptions options);
void CloseDropList(HWND list);
std::optional<RECT> DropListItemOnScreen(HWND list, int index);
std::optional<RECT> DropListArrowOnScreen(HWND list, bool down);

}  // namespace krv::ui

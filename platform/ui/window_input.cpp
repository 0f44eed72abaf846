// Focus, activation and capture, enabling, and the sending, translating and dispatching of
// messages with the default window procedure.
#include <algorithm>

#include "platform/core/clock.h"
#include "platform/ui/internal.h"
#include "platform/ui/runtime.h"

namespace krv::ui {
namespace {

// True for `outer` itself as well. The walk follows parents, not owners, so a dialog is not inside
// the window that owns it.
bool IsInside(HWND inner, const Window& outer) {
  for (Window* w = Find(inner); w; w = w->parent) {
    if (w == &outer) return true;
  }
  return false;
}

}  // namespace

bool CanActivate(const Window& w) {
  // Asks only the window's own flags; a window being destroyed is refused so that activation
  // cannot land on it.
  return !w.IsChild() && (w.exStyle & WS_EX_TOOLWINDOW) == 0 && w.IsShown() && w.IsEnabledSelf() &&
         !w.destroying;
}

// Takes focus and capture away from a window (and its children) that hides or goes away.
void DropInputState(Window& w) {
  Desktop& d = TheDesktop();
  if (d.capture && IsInside(d.capture, w)) ReleaseCapture();
  if (d.focus && IsInside(d.focus, w)) {
    // Focus is offered to a shown parent; otherwise null clears it.
    HWND next = w.parent && w.parent->IsShown() ? w.parent->handle : nullptr;
    SetFocus(next);
  }
}

// One disabled ancestor is enough to refuse input, whereas IsWindowEnabled looks at the window's
// own flag alone.
bool AcceptsInput(const Window& w) {
  for (const Window* p = &w; p; p = p->parent) {
    if (!p->IsEnabledSelf()) return false;
  }
  return true;
}

// Does nothing unless the leaving window is the active one. Its owner comes first, so closing a
// dialog leads back to the window behind it; failing that, the frontmost window that can be
// activated is taken.
void ActivateNextAfter(Window& leaving) {
  Desktop& d = TheDesktop();
  if (d.active != leaving.handle) return;
  Window* next = nullptr;
  if (Window* owner = Find(leaving.owner); owner && owner != &leaving && CanActivate(*owner)) {
    next = owner;
  } else {
    for (Window* t : d.topLevels) {
      if (t != &leaving && CanActivate(*t)) {
        next = t;
        break;
      }
    }
  }
  if (next) {
    SetActiveWindow(next->handle);
  } else {
    // SetActiveWindow refreshes the caption itself, so only this branch has to do it here.
    d.active = nullptr;
    ActiveCaptionChanged();
  }
}

}  // namespace krv::ui

using krv::ui::Find;
using krv::ui::Window;

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  // A handle whose window is gone gives 0, the same as a handler that returns 0. `w` is not
  // touched after the call, since the handler may destroy the window.
  if (!w || !w->proc) return 0;
  return w->proc(hwnd, message, wParam, lParam);
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  // A timer with its own procedure bypasses the window procedure. This must come before the check
  // for a null window, as such a timer may have none.
  if (msg->message == WM_TIMER && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || msg->message != WM_KEYDOWN) return FALSE;
  UINT vk = static_cast<UINT>(msg->wParam);
  wchar_t c = 0;
  if ((vk >= '0' && vk <= '9') || vk == VK_SPACE) c = static_cast<wchar_t>(vk);
  // Letters come out in lower case whatever the shift state: 'A' is 65, and 65 - 65 + 97 gives
  // 'a'.
  if (vk >= 'A' && vk <= 'Z') c = static_cast<wchar_t>(vk - 'A' + 'a');
  if (vk == VK_RETURN || vk == VK_BACK || vk == VK_TAB || vk == VK_ESCAPE) {
    c = static_cast<wchar_t>(vk);
  }
  if (!c) return FALSE;
  PostMessage(msg->hwnd, WM_CHAR, static_cast<WPARAM>(c), msg->lParam);
  return TRUE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  bool wasDisabled = !w->IsEnabledSelf();
  // Already in the wanted state, so no message or repaint: a disabled window asked to be disabled
  // compares true with true.
  if (wasDisabled == !enable) return wasDisabled;
  if (enable) {
    w->style &= ~WS_DISABLED;
  } else {
    // Set before the input state is dropped, so a WM_KILLFOCUS handler that asks for the focus
    // back is refused by AcceptsInput.
    w->style |= WS_DISABLED;
    krv::ui::DropInputState(*w);
  }
  SendMessage(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  InvalidateRect(hwnd, nullptr, TRUE);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && w->IsEnabledSelf();
}

HWND SetFocus(HWND hwnd) {
  auto& d = krv::ui::TheDesktop();
  Window* w = Find(hwnd);
  // Null is allowed and clears the focus. An unknown or disabled window returns null and leaves
  // the focus where it was.
  if (hwnd && (!w || !krv::ui::AcceptsInput(*w))) return nullptr;
  HWND old = d.focus;
  if (old == hwnd) return old;
  // Recorded before any message, so GetFocus already gives the new window inside the handlers.
  d.focus = hwnd;
  if (Find(old)) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  // The WM_KILLFOCUS handler may have moved the focus on or destroyed the new window; then
  // WM_SETFOCUS would be untrue.
  if (d.focus == hwnd && Find(hwnd)) {
    SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  }
  return old;
}

HWND GetFocus() { return krv::ui::TheDesktop().focus; }

HWND SetActiveWindow(HWND hwnd) {
  auto& d = krv::ui::TheDesktop();
  // A child's handle activates its top-level window. CanActivate is not asked here; the callers in
  // this namespace and ShowWindow ask it first.
  Window* w = krv::ui::TopLevelOf(Find(hwnd));
  if (!w) return nullptr;
  HWND old = d.active;
  if (old == w->handle) return old;
  d.active = w->handle;
  if (Find(old)) SendMessage(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(w->handle));
  // Skipped when the handler of the old window has activated another one meanwhile.
  if (d.active == w->handle) {
    SendMessage(w->handle, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
  }
  krv::ui::ActiveCaptionChanged();
  return old;
}

HWND GetActiveWindow() { return krv::ui::TheDesktop().active; }

BOOL SetForegroundWindow(HWND hwnd) {
  Window* w = krv::ui::TopLevelOf(Find(hwnd));
  if (!w) return FALSE;
  auto before = krv::ui::TopLevels();
  krv::ui::BringToTop(*w);
  // Repaints only if the order really changed. A window that cannot be activated is still raised.
  if (before != krv::ui::TopLevels()) InvalidateRect(w->handle, nullptr, TRUE);
  if (krv::ui::CanActivate(*w)) SetActiveWindow(w->handle);
  return TRUE;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

HWND SetCapture(HWND hwnd) {
  auto& d = krv::ui::TheDesktop();
  if (!Find(hwnd)) return nullptr;
  HWND old = d.capture;
  d.capture = hwnd;
  // Taking the capture again for the same window sends nothing.
  if (old && old != hwnd && Find(old)) {
    SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  }
  return old;
}

BOOL ReleaseCapture() {
  auto& d = krv::ui::TheDesktop();
  HWND old = d.capture;
  // Cleared before the message, so a handler that calls ReleaseCapture again finds no holder and
  // the calls do not go round.
  d.capture = nullptr;
  if (old && Find(old)) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return krv::ui::TheDesktop().capture; }

// The cast keeps the low 32 bits, so the count wraps after about 49.7 days. Unsigned subtraction
// still works across the wrap: from 4294967290 to 10 is 16 ms.
DWORD GetTickCount() { return static_cast<DWORD>(krv::CurrentClock().Now()); }

namespace {

// Sets the text colours on the context and returns a brush of the same background, so the fill
// matches what lies behind the text.
LRESULT DefaultColours(HDC dc, UINT message) {
  int background = message == WM_CTLCOLORBTN ? COLOR_BTNFACE : COLOR_WINDOW;
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(background));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(background));
}

HBRUSH ClassBrush(HBRUSH background) {
  // The added 1 keeps colour 0 apart from a null brush: a value of 6 means system colour 5. Null
  // passes through and means no background.
  auto value = reinterpret_cast<std::uintptr_t>(background);
  // (HBRUSH)(COLOR_xxx + 1) names a system colour.
  if (value > 0 && value <= 64) return GetSysColorBrush(static_cast<int>(value - 1));
  return background;
}

}  // namespace

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = ClassBrush(w->windowClass->background);
      // 0 tells the sender that nothing was erased, 1 that the background is filled.
      if (!brush) return 0;
      RECT client = krv::ui::ClientRectOf(*w);
      FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
      return 1;
    }
    case WM_SETTEXT:
      w->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
      if (!w->parent) krv::ui::ActiveCaptionChanged();
      return TRUE;
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<LPWSTR>(lParam);
      int max = static_cast<int>(wParam);
      if (!buffer || max <= 0) return 0;
      // Leaves room for the terminator, which is not counted: "Hello" with room for 4 copies "Hel"
      // and returns 3.
      int n = std::min<int>(static_cast<int>(w->text.size()), max - 1);
      std::copy_n(w->text.begin(), n, buffer);
      buffer[n] = L'\0';
      return n;
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wParam);
      // The low word of lParam says whether to redraw with the new font.
      if (LOWORD(static_cast<std::uintptr_t>(lParam))) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w->font);
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      return DefaultColours(reinterpret_cast<HDC>(wParam), message);
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) {
        HWND focus = GetFocus();
        // Focus already on a child stays there; otherwise the activated window takes it itself.
        if (!focus || !IsChild(hwnd, focus)) SetFocus(hwnd);
      }
      return 0;
    case WM_NCHITTEST:
      // The answer WindowFromPoint relies on: a window can be hit unless its own procedure says it
      // is transparent.
      return HTCLIENT;
    default:
      return 0;
  }
}

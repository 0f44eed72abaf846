// Geometry and z-order: the window tree's rectangles and coordinates, moving, sizing and
// raising, hit-testing a screen point, showing and hiding.
#include <algorithm>

#include "platform/ui/internal.h"
#include "platform/ui/runtime.h"

namespace krv::ui {
namespace {

bool IsTopmost(const Window& w) { return (w.exStyle & WS_EX_TOPMOST) != 0; }

// Repaints what lies under a window that was visible at `rect` (the parent's coordinates).
void ExposeWindowArea(Window& w, const RECT& rect) {
  // `rect` is relative to the parent's client area, so it can be handed to InvalidateRect on the
  // parent as it stands. A top-level window's rectangle is already in screen pixels.
  if (w.parent) {
    InvalidateRect(w.parent->handle, &rect, TRUE);
  } else {
    ExposeScreenArea(rect, nullptr);
  }
}

}  // namespace

// Puts a top-level window at the top of its band (topmost windows stay above the others),
// then its owned windows above it, so a dialog never falls behind its owner.
void BringToTop(Window& w) {
  auto& tops = TheDesktop().topLevels;
  std::erase(tops, &w);
  auto pos = tops.begin();
  if (!IsTopmost(w)) {
    // The list runs front to back. With topmost T and plain A, B in the order T, A, B, raising B
    // gives T, B, A.
    pos = std::find_if(tops.begin(), tops.end(), [](Window* t) { return !IsTopmost(*t); });
  }
  tops.insert(pos, &w);
  std::vector<Window*> owned;
  for (Window* t : tops) {
    if (t->owner == w.handle) owned.push_back(t);
  }
  // Owned windows are gathered first because each call reorders the list. Raising the rearmost
  // first keeps their order among themselves, and the recursion carries along the windows they own
  // in turn.
  for (auto it = owned.rbegin(); it != owned.rend(); ++it) BringToTop(**it);
}

void HideAndExpose(Window& w) {
  // Read before the flag is cleared, since afterwards the answer would be false and nothing would
  // be exposed. Inside a hidden parent only the flag changes.
  bool visible = IsVisibleOnScreen(w);
  w.style &= ~WS_VISIBLE;
  if (visible) ExposeWindowArea(w, w.rect);
}

int BorderOf(const Window& w) {
  // A captioned top-level window shows its caption in the navigation bar and has no frame.
  if (!w.IsChild() && (w.style & WS_CAPTION) == WS_CAPTION) return 0;
  return (w.style & WS_BORDER) ? 1 : 0;
}

// Climbs the tree together with ClientOriginOf, one parent per round, until a top-level window
// ends it. A child at (10, 20) in a bordered parent whose frame starts at (0, 40) starts at (11,
// 61) on the screen.
RECT ScreenRectOf(const Window& w) {
  if (!w.parent) return w.rect;
  POINT o = ClientOriginOf(*w.parent);
  return {w.rect.left + o.x, w.rect.top + o.y, w.rect.right + o.x, w.rect.bottom + o.y};
}

POINT ClientOriginOf(const Window& w) {
  RECT r = ScreenRectOf(w);
  int b = BorderOf(w);
  return {r.left + b, r.top + b};
}

RECT ClientRectOf(const Window& w) {
  int b = BorderOf(w);
  // The frame takes its width from both sides, so a bordered window 1 pixel wide would give -1 and
  // is held at 0.
  return {0, 0, std::max(w.Width() - 2 * b, 0), std::max(w.Height() - 2 * b, 0)};
}

// Null in gives null out, so callers can pass the result of Find straight in.
Window* TopLevelOf(Window* w) {
  while (w && w->parent) w = w->parent;
  return w;
}

bool IsVisibleOnScreen(const Window& w) {
  for (const Window* p = &w; p; p = p->parent) {
    if (!p->IsShown()) return false;
  }
  return true;
}

}  // namespace krv::ui

using krv::ui::Find;
using krv::ui::Window;

// Settles the new rectangle, lets the window change it, stores it with the z-order, asks for
// repainting, and only then sends WM_SIZE and WM_MOVE, so their handlers see the final state. Any
// handler may destroy the window, which is why the handle is looked up again.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  WINDOWPOS pos{.hwnd = hwnd,
                .hwndInsertAfter = insertAfter,
                .x = x,
                .y = y,
                .cx = width,
                .cy = height,
                .flags = flags};
  if (flags & SWP_NOMOVE) {
    pos.x = w->rect.left;
    pos.y = w->rect.top;
  }
  if (flags & SWP_NOSIZE) {
    pos.cx = w->Width();
    pos.cy = w->Height();
  }
  pos.cx = std::max(pos.cx, 0);
  pos.cy = std::max(pos.cy, 0);
  // The handler may rewrite the position and size through the pointer; those four fields are what
  // is read back.
  SendMessage(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  w = Find(hwnd);
  if (!w) return FALSE;

  RECT newRect{pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy};
  bool moved = newRect.left != w->rect.left || newRect.top != w->rect.top;
  bool sized = pos.cx != w->Width() || pos.cy != w->Height();
  bool redraw = (flags & SWP_NOREDRAW) == 0;
  bool raised = false;
  if (!(flags & SWP_NOZORDER)) {
    auto& siblings = w->parent ? w->parent->children : krv::ui::TopLevels();
    // A copy, compared with the live list at the end, so raising a window that is already in front
    // does not count as a change.
    auto before = siblings;
    if (!w->parent) {
      // The style must change before BringToTop, which chooses the band by it.
      if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
      if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
    }
    std::erase(siblings, w);
    if (insertAfter == HWND_BOTTOM) {
      siblings.push_back(w);
    } else if (Window* after = Find(insertAfter);
               after && std::find(siblings.begin(), siblings.end(), after) != siblings.end()) {
      // Directly behind `after`: moving C after A turns A, B, C into A, C, B. A handle that is no
      // sibling, or the window's own since it was just erased, goes to the top instead.
      siblings.insert(std::find(siblings.begin(), siblings.end(), after) + 1, w);
    } else {
      siblings.insert(siblings.begin(), w);
      if (!w->parent) krv::ui::BringToTop(*w);
    }
    raised = siblings != before;
  }
  RECT oldRect = w->rect;
  w->rect = newRect;
  if ((moved || sized) && redraw && krv::ui::IsVisibleOnScreen(*w)) {
    // The area left behind needs the saved rectangle, because w->rect already holds the new one.
    krv::ui::ExposeWindowArea(*w, oldRect);
  }
  if (redraw && (moved || sized || raised)) InvalidateRect(hwnd, nullptr, TRUE);
  if (sized) {
    // WM_SIZE reports the client size: a bordered window of 100 x 50 sends 98 x 48.
    RECT client = krv::ui::ClientRectOf(*w);
    SendMessage(hwnd, WM_SIZE, SIZE_RESTORED,
                MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
  }
  // The WM_SIZE handler may have destroyed the window. WM_MOVE carries the client origin in screen
  // pixels, for a child too.
  if (moved && Find(hwnd)) {
    POINT o = krv::ui::ClientOriginOf(*Find(hwnd));
    SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(o.x), static_cast<WORD>(o.y)));
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  // SWP_NOZORDER makes the null `insertAfter` below count for nothing; without it null would mean
  // the top.
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW);
  if (!SetWindowPos(hwnd, nullptr, x, y, width, height, flags)) return FALSE;
  // A move repaints the window even where it lands on its old place.
  if (repaint) InvalidateRect(hwnd, nullptr, TRUE);
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  Window* w = Find(hwnd);
  if (!w || !rect) return FALSE;
  *rect = krv::ui::ScreenRectOf(*w);
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  Window* w = Find(hwnd);
  if (!w || !rect) return FALSE;
  *rect = krv::ui::ClientRectOf(*w);
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  Window* w = Find(hwnd);
  if (!w || !point) return FALSE;
  POINT o = krv::ui::ClientOriginOf(*w);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  Window* w = Find(hwnd);
  if (!w || !point) return FALSE;
  POINT o = krv::ui::ClientOriginOf(*w);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

namespace {

// The message carries no position, so a window answers for its whole area, not for one point.
bool Transparent(Window& w) { return SendMessage(w.handle, WM_NCHITTEST, 0, 0) == HTTRANSPARENT; }

bool Contains(const RECT& r, POINT p) {
  // Right and bottom are outside: with left 0 and right 10, x = 9 is in and x = 10 is not.
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace

HWND WindowFromPoint(POINT point) {
  for (Window* top : krv::ui::TopLevels()) {
    if (!top->IsShown() || !Contains(top->rect, point) || Transparent(*top)) continue;
    // A disabled top-level window still covers what lies behind it, so the search ends with
    // nothing.
    if (!top->IsEnabledSelf()) return nullptr;
    Window* hit = top;
    for (bool descended = true; descended;) {
      descended = false;
      POINT o = krv::ui::ClientOriginOf(*hit);
      // Children's rectangles are relative to the client area of `hit`, so the point is converted
      // anew at each level. A point on the frame stays with `hit` itself.
      POINT local{point.x - o.x, point.y - o.y};
      if (!Contains(krv::ui::ClientRectOf(*hit), local)) break;
      for (Window* c : hit->children) {
        if (!c->IsShown() || !Contains(c->rect, local) || Transparent(*c)) continue;
        if (!c->IsEnabledSelf()) return hit->handle;  // a disabled control leaves it to its parent
        hit = c;
        descended = true;
        break;
      }
    }
    return hit->handle;
  }
  return nullptr;
}

BOOL ShowWindow(HWND hwnd, int command) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  bool wasVisible = w->IsShown();
  if (command == SW_HIDE) {
    if (!wasVisible) return FALSE;
    // Sent while the window still counts as shown. If the handler destroys it, the answer is still
    // TRUE, as it was visible before.
    SendMessage(hwnd, WM_SHOWWINDOW, FALSE, 0);
    w = Find(hwnd);
    if (!w) return TRUE;
    krv::ui::DropInputState(*w);
    krv::ui::HideAndExpose(*w);
    // Only top-level windows are ever active, so a child has no activation to pass on.
    if (!w->parent) krv::ui::ActivateNextAfter(*w);
    return TRUE;
  }
  if (!wasVisible) {
    SendMessage(hwnd, WM_SHOWWINDOW, TRUE, 0);
    w = Find(hwnd);
    if (!w) return FALSE;
    w->style |= WS_VISIBLE;
    InvalidateRect(hwnd, nullptr, TRUE);
  }
  // Also reached for a window already shown, which then gets no WM_SHOWWINDOW or repaint but can
  // still become active.
  if (!w->parent && command != SW_SHOWNA && krv::ui::CanActivate(*w)) SetActiveWindow(hwnd);
  return wasVisible;
}

BOOL IsWindowVisible(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && krv::ui::IsVisibleOnScreen(*w);
}

// Invalidation and the contexts windows draw with. Every window draws straight onto the one
// screen surface through a context clipped to its part of the screen. A window never shows
// through one above it that is not its own child: where such a window would be drawn over, the
// context's clip leaves it out when that keeps the clip a rectangle, and otherwise the window
// above is repainted once the drawing is done.
#include <algorithm>
#include <unordered_map>

#include "platform/ui/internal.h"
#include "platform/ui/ui_state.h"
#include "platform/ui/runtime.h"

namespace krv::ui {
namespace {

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (r.right <= r.left || r.bottom <= r.top) return RECT{};
  return r;
}

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

bool Covers(const RECT& outer, const RECT& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
         outer.bottom >= inner.bottom;
}

RECT Offset(const RECT& r, int dx, int dy) {
  return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

RECT ClientOnScreen(const Window& w) {
  POINT o = ClientOriginOf(w);
  return Offset(ClientRectOf(w), o.x, o.y);
}

// Cuts `r` by `cover` when what is left is still a rectangle; false when it is not.
bool Subtract(RECT& r, const RECT& cover) {
  bool spansWidth = cover.left <= r.left && cover.right >= r.right;
  bool spansHeight = cover.top <= r.top && cover.bottom >= r.bottom;
  if (spansWidth && cover.top <= r.top) {
    r.top = cover.bottom;
  } else if (spansWidth && cover.bottom >= r.bottom) {
    r.bottom = cover.top;
  } else if (spansHeight && cover.left <= r.left) {
    r.left = cover.right;
  } else if (spansHeight && cover.right >= r.right) {
    r.right = cover.left;
  } else {
    return false;
  }
  return true;
}

struct Clip {
  RECT screen{};
  std::vector<Overlap> overlaps;  // windows above to repaint after drawing
};

// The part of `screenArea` where window `w` may draw.
Clip ClipFor(const Window& w, RECT screenArea) {
  Clip clip;
  if (!IsVisibleOnScreen(w)) return clip;
  RECT r = Intersect(screenArea, {0, 0, kScreenWidth, kScreenHeight});
  for (const Window* p = w.parent; p; p = p->parent) r = Intersect(r, ClientOnScreen(*p));
  for (const Window* a = &w; a && !Empty(r); a = a->parent) {
    const auto& siblings = a->parent ? a->parent->children : TopLevels();
    for (const Window* s : siblings) {
      if (s == a) break;
      if (!s->IsShown() || s->destroying) continue;
      RECT cover = ScreenRectOf(*s);
      if (a->parent) cover = Intersect(cover, ClientOnScreen(*a->parent));
      RECT hit = Intersect(r, cover);
      if (Empty(hit)) continue;
      if (Covers(cover, r)) return Clip{};
      if (!Subtract(r, cover)) clip.overlaps.push_back({s->handle, hit});
    }
  }
  clip.screen = Empty(r) ? RECT{} : r;
  return clip;
}

std::unordered_map<HDC, OpenContext>& OpenContexts() { return TheUi().paintContexts; }

HDC OpenWindowContext(Window& w, const RECT& clientArea) {
  POINT origin = ClientOriginOf(w);
  Clip clip = ClipFor(w, Offset(clientArea, origin.x, origin.y));
  HDC dc = CreateSurfaceDC(Screen(), origin, clip.screen);
  if (dc) OpenContexts()[dc] = OpenContext{w.handle, std::move(clip.overlaps)};
  return dc;
}

void InvalidateScreenPart(HWND hwnd, const RECT& screenArea) {
  Window* w = Find(hwnd);
  if (!w) return;
  POINT o = ClientOriginOf(*w);
  RECT local = Intersect(Offset(screenArea, -o.x, -o.y), ClientRectOf(*w));
  // Only the frame was hit: the frame is drawn with the client area.
  if (Empty(local)) local = ClientRectOf(*w);
  InvalidateRect(hwnd, &local, TRUE);
}

BOOL CloseWindowContext(HDC dc) {
  auto it = OpenContexts().find(dc);
  if (it == OpenContexts().end()) return FALSE;
  std::vector<Overlap> overlaps = std::move(it->second.overlaps);
  OpenContexts().erase(it);
  DeleteDC(dc);
  MarkScreenDirty();
  for (const Overlap& o : overlaps) InvalidateScreenPart(o.window, o.screenArea);
  return TRUE;
}

// Parents do not clip their children: what a parent paints over, its children paint again.
void InvalidateChildrenUnder(Window& w, const RECT& area, bool erase) {
  for (Window* c : std::vector<Window*>(w.children)) {
    RECT hit = Intersect(area, c->rect);
    if (Empty(hit)) continue;
    int border = BorderOf(*c);
    RECT local =
        Intersect(Offset(hit, -c->rect.left - border, -c->rect.top - border), ClientRectOf(*c));
    if (Empty(local)) local = ClientRectOf(*c);  // only the frame was hit
    InvalidateRect(c->handle, &local, erase);
  }
}

}  // namespace

void MarkInvalid(Window& w, const RECT& clientArea, bool erase) {
  if (w.needsPaint) {
    w.updateRect = {std::min(w.updateRect.left, clientArea.left),
                    std::min(w.updateRect.top, clientArea.top),
                    std::max(w.updateRect.right, clientArea.right),
                    std::max(w.updateRect.bottom, clientArea.bottom)};
  } else {
    w.updateRect = clientArea;
  }
  w.needsPaint = true;
  w.needsErase = w.needsErase || erase;
}

void ClearInvalid(Window& w) {
  w.needsPaint = false;
  w.needsErase = false;
  w.updateRect = RECT{};
}

Window* NextWindowToPaint(HWND hwnd) {
  Window* found = nullptr;
  VisitAllBottomToTop([&](Window& w) {
    if (w.needsPaint && (!hwnd || w.handle == hwnd) && IsVisibleOnScreen(w)) {
      found = &w;
      return false;
    }
    return true;
  });
  return found;
}

void ExposeScreenArea(const RECT& screenArea, Window* parentOrNull) {
  if (parentOrNull) {
    POINT o = ClientOriginOf(*parentOrNull);
    RECT local = Offset(screenArea, -o.x, -o.y);
    InvalidateRect(parentOrNull->handle, &local, TRUE);
    return;
  }
  RECT area = Intersect(screenArea, {0, 0, kScreenWidth, kScreenHeight});
  if (Empty(area)) return;
  if (HDC dc = CreateSurfaceDC(Screen(), POINT{0, 0}, area)) {
    HBRUSH desktop = CreateSolidBrush(kDesktopColour);
    FillRect(dc, &area, desktop);
    DeleteObject(desktop);
    DeleteDC(dc);
    MarkScreenDirty();
  }
  for (Window* t : std::vector<Window*>(TopLevels())) {
    if (!t->IsShown() || t->destroying) continue;
    RECT hit = Intersect(area, ScreenRectOf(*t));
    if (!Empty(hit)) InvalidateScreenPart(t->handle, hit);
  }
}

void PaintFrame(Window& w) {
  if (BorderOf(w) == 0) return;
  RECT outer = ScreenRectOf(w);
  Clip clip = ClipFor(w, outer);
  if (Empty(clip.screen)) return;
  HDC dc = CreateSurfaceDC(Screen(), POINT{outer.left, outer.top}, clip.screen);
  if (!dc) return;
  RECT frame{0, 0, w.Width(), w.Height()};
  FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  DeleteDC(dc);
  MarkScreenDirty();
}

}  // namespace krv::ui

using krv::ui::Find;
using krv::ui::Window;

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  if (!hwnd) {
    for (Window* t : std::vector<Window*>(krv::ui::TopLevels())) {
      InvalidateRect(t->handle, nullptr, erase);
    }
    return TRUE;
  }
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  RECT client = krv::ui::ClientRectOf(*w);
  RECT area = rect ? krv::ui::Intersect(*rect, client) : client;
  if (krv::ui::Empty(area)) return TRUE;
  krv::ui::MarkInvalid(*w, area, erase != FALSE);
  krv::ui::InvalidateChildrenUnder(*w, area, erase != FALSE);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  if (!rect || krv::ui::Covers(*rect, w->updateRect)) krv::ui::ClearInvalid(*w);
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  if (w->needsPaint && krv::ui::IsVisibleOnScreen(*w)) SendMessage(hwnd, WM_PAINT, 0, 0);
  w = Find(hwnd);
  if (!w) return TRUE;
  std::vector<HWND> children;
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    children.push_back((*it)->handle);
  }
  for (HWND c : children) UpdateWindow(c);
  return TRUE;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
  Window* w = Find(hwnd);
  if (!w || !paint) return nullptr;
  *paint = PAINTSTRUCT{};
  RECT update = w->needsPaint ? w->updateRect : RECT{};
  bool erase = w->needsErase;
  krv::ui::ClearInvalid(*w);
  // The update area is kept as one rectangle, which may cover children that were not asked
  // to repaint: they paint again after the parent.
  krv::ui::InvalidateChildrenUnder(*w, update, true);
  krv::ui::PaintFrame(*w);
  HDC dc = krv::ui::OpenWindowContext(*w, update);
  paint->hdc = dc;
  paint->rcPaint = update;
  if (dc && erase) {
    paint->fErase =
        SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  }
  return dc;
}

BOOL EndPaint(HWND /*hwnd*/, const PAINTSTRUCT* paint) {
  if (!paint || !paint->hdc) return FALSE;
  return krv::ui::CloseWindowContext(paint->hdc);
}

HDC GetDC(HWND hwnd) {
  krv::ui::EnsureRuntime();
  if (!hwnd) {
    RECT all{0, 0, krv::ui::kScreenWidth, krv::ui::kScreenHeight};
    HDC dc = CreateSurfaceDC(krv::ui::Screen(), POINT{0, 0}, all);
    if (dc) krv::ui::OpenContexts()[dc] = krv::ui::OpenContext{nullptr, {}};
    return dc;
  }
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  return krv::ui::OpenWindowContext(*w, krv::ui::ClientRectOf(*w));
}

int ReleaseDC(HWND /*hwnd*/, HDC dc) { return krv::ui::CloseWindowContext(dc) ? 1 : 0; }

/*
 * Keeps pens, brushes, fonts, bitmaps and device contexts behind handles, and draws with them.
 * Handles are pointers, but they are looked up in a process-wide table before use, and one not
 * listed there is refused. A context counts a hold on the objects in its current and saved states,
 * and DeleteObject refuses an object that is still held. Drawing calls build a Painter from the
 * context's surface, origin and clip; the surface is the selected bitmap's in a memory context and
 * the caller's otherwise. The table has no lock, so calls must not overlap between threads.
 */
#include "platform/gfx/gdi.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "platform/gfx/gdi_internal.h"
#include "platform/gfx/image.h"

using krv::gdi::BitmapObject;
using krv::gdi::BrushObject;
using krv::gdi::FontObject;
using krv::gdi::Kind;
using krv::gdi::ObjectData;
using krv::gdi::PenObject;

namespace {

// A limit on the area, not on either side: 8192 x 2048 is allowed.
constexpr int kMaxBitmapPixels = 4096 * 4096;

// Objects map from their handle to the data inside them, contexts are a plain set, and counts
// covers live contexts and objects other than stock ones.
struct GdiTable {
  std::unordered_map<const HGDIOBJ__*, ObjectData*> objects;
  std::unordered_set<const HDC__*> contexts;
  krv::GdiCounts counts;
  int displayBits = 24;
  std::map<UINT, krv::Surface> bitmapResources;
};

// Lives for the whole process, like the objects it lists.
GdiTable& TheGdiTable() {
  // Never freed, so destructors of other statics can still release their handles through it at
  // exit.
  static GdiTable& table = *new GdiTable;
  return table;
}

// Returns a reference so that Register and DeleteObject can step the right counter in place.
int& CountOf(Kind kind) {
  krv::GdiCounts& c = TheGdiTable().counts;
  switch (kind) {
    case Kind::kPen: return c.pens;
    case Kind::kBrush: return c.brushes;
    case Kind::kFont: return c.fonts;
    case Kind::kBitmap: return c.bitmaps;
  }
  return c.pens;
}

// Takes ownership away from the unique_ptr: from here the table lists the object and DeleteObject
// frees it. Stock objects are listed but not counted.
template <class T>
T* Register(std::unique_ptr<T> object, bool stock = false) {
  T* raw = object.release();
  raw->data.stock = stock;
  TheGdiTable().objects.emplace(raw, &raw->data);
  if (!stock) ++CountOf(raw->data.kind);
  return raw;
}

ObjectData* Data(HGDIOBJ h) {
  if (!h) return nullptr;
  auto& objects = TheGdiTable().objects;
  // Only the pointer's value is compared, so an unknown handle is rejected without being read.
  auto it = objects.find(h);
  return it == objects.end() ? nullptr : it->second;
}

// Objects the system owns: made once, never deleted, never counted.
struct Stock {
  // Indexed by the stock object constants. Slots not filled below stay null, and GetStockObject
  // returns them as null.
  HGDIOBJ objects[18] = {};
  std::map<int, HBRUSH> sysColourBrushes;
  HBITMAP defaultBitmap = nullptr;  // what a new memory context holds: 1 x 1

  Stock() {
    auto brush = [](COLORREF colour, bool hollow) {
      auto b = std::make_unique<BrushObject>();
      b->colour = colour;
      b->hollow = hollow;
      return Register(std::move(b), true);
    };
    auto pen = [](int style, COLORREF colour) {
      auto p = std::make_unique<PenObject>();
      p->style = style;
      p->colour = colour;
      return Register(std::move(p), true);
    };
    objects[WHITE_BRUSH] = brush(RGB(255, 255, 255), false);
    objects[LTGRAY_BRUSH] = brush(RGB(192, 192, 192), false);
    objects[GRAY_BRUSH] = brush(RGB(128, 128, 128), false);
    objects[DKGRAY_BRUSH] = brush(RGB(64, 64, 64), false);
    objects[BLACK_BRUSH] = brush(RGB(0, 0, 0), false);
    objects[NULL_BRUSH] = brush(0, true);
    objects[WHITE_PEN] = pen(PS_SOLID, RGB(255, 255, 255));
    objects[BLACK_PEN] = pen(PS_SOLID, RGB(0, 0, 0));
    objects[NULL_PEN] = pen(PS_NULL, 0);
    LOGFONT system{};
    system.lfHeight = -12;
    system.lfWeight = FW_NORMAL;
    system.lfCharSet = DEFAULT_CHARSET;
    const std::wstring_view face = L"ＭＳ Ｐゴシック";
    // The structure was zeroed, so the copied name is already terminated.
    std::copy(face.begin(), face.end(), system.lfFaceName);
    auto opened = krv::Font::Open({std::wstring(face), system.lfHeight, FW_NORMAL});
    // If the font cannot be opened, both font slots stay null and new contexts start without a
    // font.
    if (opened) {
      auto f = std::make_unique<FontObject>();
      f->logFont = system;
      f->font = opened.value();
      objects[SYSTEM_FONT] = objects[DEFAULT_GUI_FONT] = Register(std::move(f), true);
    }
    auto bitmap = std::make_unique<BitmapObject>();
    bitmap->surface = krv::Surface(1, 1);
    defaultBitmap = Register(std::move(bitmap), true);
  }
};

// Built on first use; building it registers objects in the table and opens the system font.
Stock& TheStock() {
  static Stock& stock = *new Stock;
  return stock;
}

// A null or unknown handle is ignored, so a state without a font needs no special case.
void Hold(HGDIOBJ h) {
  if (ObjectData* d = Data(h)) ++d->holds;
}

void Release(HGDIOBJ h, HDC dc) {
  ObjectData* d = Data(h);
  if (!d) return;
  --d->holds;
  // A bitmap becomes free for other contexts only when its last hold goes. One that was replaced
  // in the current state but remains in a saved one still has a hold, and so keeps its owner.
  if (d->kind == Kind::kBitmap && d->holds == 0) {
    BitmapObject* b = krv::gdi::Bitmap(h);
    if (b->owner == dc) b->owner = nullptr;
  }
}

void HoldState(const DcState& s) {
  Hold(s.pen);
  Hold(s.brush);
  Hold(s.font);
  Hold(s.bitmap);
}

void ReleaseState(const DcState& s, HDC dc) {
  Release(s.pen, dc);
  Release(s.brush, dc);
  Release(s.font, dc);
  Release(s.bitmap, dc);
}

// The external surface is borrowed and must outlive the context. For a memory context the clip
// passed in is replaced by the bounds of the 1 x 1 default bitmap.
HDC NewContext(bool memory, krv::Surface* external, krv::Point origin, krv::Rect clip) {
  Stock& stock = TheStock();
  auto dc = std::make_unique<HDC__>();
  dc->memory = memory;
  dc->external = external;
  dc->origin = origin;
  dc->state.pen = static_cast<HPEN>(stock.objects[BLACK_PEN]);
  dc->state.brush = static_cast<HBRUSH>(stock.objects[WHITE_BRUSH]);
  dc->state.font = static_cast<HFONT>(stock.objects[SYSTEM_FONT]);
  if (memory) {
    dc->state.bitmap = stock.defaultBitmap;
    clip = krv::gdi::Bitmap(stock.defaultBitmap)->surface.bounds();
  }
  dc->state.clip = clip;
  HoldState(dc->state);
  HDC raw = dc.release();
  GdiTable& r = TheGdiTable();
  r.contexts.insert(raw);
  ++r.counts.contexts;
  return raw;
}

krv::Stroke StrokeOf(const HDC__& dc, const PenObject& pen) {
  krv::Stroke s;
  s.colour = krv::ToPixel(pen.colour);
  s.dashed = pen.style == PS_DASH;
  // Gaps between dashes are painted only in OPAQUE mode; otherwise the gap colour keeps its
  // default.
  if (s.dashed && dc.state.bkMode == OPAQUE) s.gapColour = krv::ToPixel(dc.state.bkColour);
  return s;
}

krv::Rect ToRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

}  // namespace

namespace krv::gdi {

// Returns the handle itself when it is a live context, and null for anything else, so callers need
// one test only.
HDC__* Context(HDC dc) {
  if (!dc) return nullptr;
  return TheGdiTable().contexts.count(dc) ? dc : nullptr;
}

// The kind check is what makes the downcast valid; a handle of another kind gives null, as in the
// three lookups below.
PenObject* Pen(HGDIOBJ h) {
  ObjectData* d = Data(h);
  return d && d->kind == Kind::kPen ? static_cast<PenObject*>(static_cast<HPEN>(h)) : nullptr;
}

BrushObject* Brush(HGDIOBJ h) {
  ObjectData* d = Data(h);
  return d && d->kind == Kind::kBrush ? static_cast<BrushObject*>(static_cast<HBRUSH>(h)) : nullptr;
}

FontObject* FontObj(HGDIOBJ h) {
  ObjectData* d = Data(h);
  return d && d->kind == Kind::kFont ? static_cast<FontObject*>(static_cast<HFONT>(h)) : nullptr;
}

BitmapObject* Bitmap(HGDIOBJ h) {
  ObjectData* d = Data(h);
  return d && d->kind == Kind::kBitmap ? static_cast<BitmapObject*>(static_cast<HBITMAP>(h))
                                       : nullptr;
}

Surface& SurfaceFor(HDC__& dc) {
  if (!dc.memory) return *dc.external;
  // The bitmap is there for as long as the context is: it starts as the default one, selection
  // only swaps it for another, and the context's hold keeps it from being deleted.
  return Bitmap(dc.state.bitmap)->surface;
}

// Made afresh for each drawing call, so it picks up the bitmap and clip selected at that moment.
Painter PainterOf(HDC__& dc) { return Painter(SurfaceFor(dc), dc.origin, dc.state.clip); }

HFONT RegisterFont(std::unique_ptr<FontObject> font) { return Register(std::move(font)); }

}  // namespace krv::gdi

using krv::gdi::Context;

// ---- Rectangles ----

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
  if (!rect) return FALSE;
  *rect = {left, top, right, bottom};
  return TRUE;
}

BOOL SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }

BOOL CopyRect(LPRECT dst, LPCRECT src) {
  if (!dst || !src) return FALSE;
  *dst = *src;
  return TRUE;
}

BOOL IsRectEmpty(LPCRECT rect) {
  // A null rectangle counts as empty, and so does one with zero or negative width or height.
  return !rect || rect->right <= rect->left || rect->bottom <= rect->top;
}

BOOL EqualRect(LPCRECT a, LPCRECT b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
         a->bottom == b->bottom;
}

BOOL PtInRect(LPCRECT rect, POINT pt) {
  // The right and bottom edges are outside: a rectangle from 0 to 10 contains 9 but not 10.
  return rect && pt.x >= rect->left && pt.x < rect->right && pt.y >= rect->top &&
         pt.y < rect->bottom;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return TRUE;
}

BOOL InflateRect(LPRECT rect, int dx, int dy) {
  if (!rect) return FALSE;
  // Both sides move, so a width of 10 with dx = 2 becomes 14; negative amounts shrink the
  // rectangle.
  rect->left -= dx;
  rect->right += dx;
  rect->top -= dy;
  rect->bottom += dy;
  return TRUE;
}

BOOL IntersectRect(LPRECT dst, LPCRECT a, LPCRECT b) {
  if (!dst || !a || !b) return FALSE;
  // Computed in full before the store, so dst may be the same rectangle as a or b.
  const krv::Rect r = ToRect(*a).Intersect(ToRect(*b));
  *dst = {r.left, r.top, r.right, r.bottom};
  return !r.IsEmpty();
}

BOOL UnionRect(LPRECT dst, LPCRECT a, LPCRECT b) {
  if (!dst || !a || !b) return FALSE;
  if (IsRectEmpty(a) && IsRectEmpty(b)) {
    SetRectEmpty(dst);
    return FALSE;
  }
  // An empty rectangle is left out of the union; otherwise one at 0,0 would stretch the result to
  // the origin.
  if (IsRectEmpty(a)) return CopyRect(dst, b);
  if (IsRectEmpty(b)) return CopyRect(dst, a);
  *dst = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
          std::max(a->bottom, b->bottom)};
  return TRUE;
}

// ---- Contexts ----

HDC CreateCompatibleDC(HDC dc) {
  // The argument is only checked, and null is accepted. The new context holds the 1 x 1 default
  // bitmap until the caller selects a real one.
  if (dc && !Context(dc)) return nullptr;
  return NewContext(true, nullptr, {}, {});
}

BOOL DeleteDC(HDC dc) {
  HDC__* c = Context(dc);
  if (!c) return FALSE;
  // Holds of the current state and of each saved level are given back; a hold left behind would
  // make its object impossible to delete. The objects themselves live on.
  ReleaseState(c->state, dc);
  for (const DcState& s : c->saved) ReleaseState(s, dc);
  GdiTable& r = TheGdiTable();
  r.contexts.erase(dc);
  --r.counts.contexts;
  krv::gdi::ForgetWrappers(dc);
  delete c;
  return TRUE;
}

int SaveDC(HDC dc) {
  HDC__* c = Context(dc);
  if (!c) return 0;
  // The saved copy needs holds of its own, since the current state goes on to release objects as
  // others are selected. The result is the new level, starting at 1; 0 means failure.
  HoldState(c->state);
  c->saved.push_back(c->state);
  return static_cast<int>(c->saved.size());
}

BOOL RestoreDC(HDC dc, int saved) {
  HDC__* c = Context(dc);
  if (!c) return FALSE;
  const int depth = static_cast<int>(c->saved.size());
  // Negative values count back from the newest level: at depth 3, -1 means level 3 and -3 means
  // level 1.
  const int target = saved < 0 ? depth + saved + 1 : saved;  // the level to go back to
  if (target < 1 || target > depth) return FALSE;
  // Drops the levels above the target. Going from depth 3 to level 1 discards two, then level 1
  // becomes current and the stack is empty.
  while (static_cast<int>(c->saved.size()) > target) {
    ReleaseState(c->saved.back(), dc);
    c->saved.pop_back();
  }
  // Must come before the assignment overwrites the handles. A bitmap present in both states goes
  // from two holds to one and so keeps its owner.
  ReleaseState(c->state, dc);
  c->state = c->saved.back();  // its holds pass to the current state
  c->saved.pop_back();
  return TRUE;
}

int GetDeviceCaps(HDC dc, int index) {
  HDC__* c = Context(dc);
  if (!c) return 0;
  switch (index) {
    case BITSPIXEL: return TheGdiTable().displayBits;
    // The size of the surface being drawn on, not of a screen: a fresh memory context reports 1 by
    // 1.
    case HORZRES: return krv::gdi::SurfaceFor(*c).width();
    case VERTRES: return krv::gdi::SurfaceFor(*c).height();
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    default: return 0;
  }
}

// ---- Objects ----

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
  if (dc && !Context(dc)) return nullptr;
  if (width < 0 || height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Multiplied as long long, so 70000 x 70000 does not overflow before the comparison. A zero
  // width or height passes both checks.
  if (static_cast<long long>(width) * height > kMaxBitmapPixels) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto b = std::make_unique<BitmapObject>();
  b->surface = krv::Surface(width, height);
  return Register(std::move(b));
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  auto b = std::make_unique<BrushObject>();
  b->colour = colour;
  return Register(std::move(b));
}

HPEN CreatePen(int style, int width, COLORREF colour) {
  // Widths 0 and 1 are both accepted and not stored, so the two give the same pen.
  if ((style != PS_SOLID && style != PS_DASH && style != PS_NULL) || width < 0 || width > 1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = std::make_unique<PenObject>();
  p->style = style;
  p->colour = colour;
  return Register(std::move(p));
}

HGDIOBJ GetStockObject(int object) {
  Stock& stock = TheStock();
  if (object < 0 || object >= static_cast<int>(std::size(stock.objects))) return nullptr;
  return stock.objects[object];
}

DWORD GetSysColor(int index) {
  switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME: return RGB(0, 0, 0);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(0, 0, 128);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(192, 192, 192);
    case COLOR_BTNSHADOW: return RGB(128, 128, 128);
    case COLOR_GRAYTEXT: return RGB(128, 128, 128);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(0, 0, 0);
    // An unknown index gives 0, the same value as black.
    default: return 0;
  }
}

// One brush per index, made on first request and returned from then on. It is a stock object, so
// callers may pass it to DeleteObject without losing it.
HBRUSH GetSysColorBrush(int index) {
  Stock& stock = TheStock();
  auto it = stock.sysColourBrushes.find(index);
  if (it != stock.sysColourBrushes.end()) return it->second;
  auto b = std::make_unique<BrushObject>();
  b->colour = GetSysColor(index);
  HBRUSH brush = Register(std::move(b), true);
  stock.sysColourBrushes.emplace(index, brush);
  return brush;
}

// The object's kind decides which slot it replaces. The previous object is returned so that the
// caller can select it back, which is also what makes the new one deletable again.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  HDC__* c = Context(dc);
  ObjectData* d = Data(object);
  if (!c || !d) return nullptr;
  DcState& s = c->state;
  HGDIOBJ previous = nullptr;
  switch (d->kind) {
    case Kind::kPen:
      previous = s.pen;
      s.pen = static_cast<HPEN>(object);
      break;
    case Kind::kBrush:
      previous = s.brush;
      s.brush = static_cast<HBRUSH>(object);
      break;
    case Kind::kFont:
      previous = s.font;
      s.font = static_cast<HFONT>(object);
      break;
    case Kind::kBitmap: {
      BitmapObject* b = krv::gdi::Bitmap(object);
      // Bitmaps go into memory contexts only, and into one at a time. Stock bitmaps are exempt
      // because the default one is shared by the new memory contexts.
      if (!c->memory || (!d->stock && b->owner && b->owner != dc)) return nullptr;
      previous = s.bitmap;
      s.bitmap = static_cast<HBITMAP>(object);
      if (!d->stock) b->owner = dc;
      // The clip becomes the whole of the new bitmap, as the old one was measured against a
      // different surface.
      s.clip = b->surface.bounds();
      break;
    }
  }
  // Hold comes before Release so that reselecting the current object goes from one hold to two and
  // back. The other way round it would touch zero, and a bitmap would lose its owner while still
  // selected.
  Hold(object);
  Release(previous, dc);
  return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
  ObjectData* d = Data(object);
  if (!d) return FALSE;
  // Deleting a stock object reports success and leaves it alone, so callers need not tell stock
  // handles from their own.
  if (d->stock) return TRUE;
  if (d->holds > 0) return FALSE;
  TheGdiTable().objects.erase(object);
  // d points into the object, so the count must be adjusted before the delete below.
  --CountOf(d->kind);
  krv::gdi::ForgetWrappers(object);
  delete object;
  return TRUE;
}

int GetObject(HGDIOBJ object, int size, LPVOID out) {
  if (BitmapObject* b = krv::gdi::Bitmap(object)) {
    if (!out || size < static_cast<int>(sizeof(BITMAP))) return 0;
    BITMAP bm{};
    bm.bmWidth = b->surface.width();
    bm.bmHeight = b->surface.height();
    // Four bytes per pixel, so a bitmap 10 wide reports 40, whatever depth the display setting
    // puts in bmBitsPixel.
    bm.bmWidthBytes = b->surface.width() * 4;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = static_cast<WORD>(TheGdiTable().displayBits);
    *static_cast<BITMAP*>(out) = bm;
    return sizeof(BITMAP);
  }
  if (FontObject* f = krv::gdi::FontObj(object)) {
    if (!out || size < static_cast<int>(sizeof(LOGFONT))) return 0;
    *static_cast<LOGFONT*>(out) = f->logFont;
    return sizeof(LOGFONT);
  }
  // Pens, brushes and unknown handles give 0, as does a buffer that is null or too small above.
  return 0;
}

HBITMAP LoadBitmap(HINSTANCE, LPCWSTR name) {
  // An integer resource carries its id in the pointer's value; the address of a real string comes
  // out above 0xFFFF and is refused.
  const auto id = reinterpret_cast<std::uintptr_t>(name);
  if (id == 0 || id > 0xFFFF) return nullptr;  // only integer resource names are kept
  return krv::LoadBitmapResource(static_cast<UINT>(id));
}

// ---- Drawing ----

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  HDC__* c = Context(dc);
  BrushObject* b = krv::gdi::Brush(brush);
  if (!c || !b || !rect) return 0;
  // A hollow brush paints nothing, yet the call still reports success.
  if (!b->hollow) krv::gdi::PainterOf(*c).FillRect(ToRect(*rect), krv::ToPixel(b->colour));
  return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  HDC__* c = Context(dc);
  BrushObject* b = krv::gdi::Brush(brush);
  if (!c || !b || !rect) return 0;
  if (!b->hollow) krv::gdi::PainterOf(*c).FrameRect(ToRect(*rect), krv::ToPixel(b->colour));
  return 1;
}

namespace {

// Fills with the selected brush, then outlines with the selected pen through `outline`.
template <class FillFn, class OutlineFn>
BOOL Shape(HDC dc, FillFn fill, OutlineFn outline) {
  HDC__* c = Context(dc);
  if (!c) return FALSE;
  // One painter serves both steps, and the fill goes first so that it cannot cover the outline. A
  // hollow brush or a PS_NULL pen skips its own step.
  krv::Painter painter = krv::gdi::PainterOf(*c);
  BrushObject* b = krv::gdi::Brush(c->state.brush);
  if (b && !b->hollow) fill(painter, krv::ToPixel(b->colour));
  PenObject* p = krv::gdi::Pen(c->state.pen);
  if (p && p->style != PS_NULL) outline(painter, StrokeOf(*c, *p));
  return TRUE;
}

void Outline(krv::Painter& painter, const krv::Stroke& stroke, const krv::Point* points,
             std::size_t n) {
  int phase = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // The phase returned by one side starts the next, so dashes run on around the corners. The
    // modulo closes the figure: with four points, the last side goes from point 3 to point 0.
    phase = painter.DrawLine(points[i], points[(i + 1) % n], stroke, phase);
  }
}

}  // namespace

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  const krv::Rect r{left, top, right, bottom};
  return Shape(
      dc, [&](krv::Painter& p, krv::Pixel colour) { p.FillRect(r, colour); },
      [&](krv::Painter& p, const krv::Stroke& stroke) {
        if (r.IsEmpty()) return;
        // Right and bottom are exclusive, so the outline runs one pixel inside them: 0, 0, 10, 5
        // has its far corner at 9, 4.
        const krv::Point corners[] = {
            {left, top}, {right - 1, top}, {right - 1, bottom - 1}, {left, bottom - 1}};
        // With a width or height of 1, opposite sides would fall on the same pixels, so the strip
        // is filled once in the pen's colour, even for a dashed pen.
        if (r.Width() == 1 || r.Height() == 1) {
          p.FillRect(r, stroke.colour);
        } else {
          Outline(p, stroke, corners, 4);
        }
      });
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
  const krv::Rect r{left, top, right, bottom};
  return Shape(
      dc, [&](krv::Painter& p, krv::Pixel colour) { p.FillEllipse(r, colour); },
      [&](krv::Painter& p, const krv::Stroke& stroke) { p.FrameEllipse(r, stroke.colour); });
}

BOOL Polygon(HDC dc, const POINT* points, int count) {
  // Two points are enough: the outline then runs to the second and back.
  if (!points || count < 2) return FALSE;
  std::vector<krv::Point> v;
  for (int i = 0; i < count; ++i) v.push_back({points[i].x, points[i].y});
  return Shape(
      dc, [&](krv::Painter& p, krv::Pixel colour) { p.FillPolygon(v, colour); },
      [&](krv::Painter& p, const krv::Stroke& stroke) { Outline(p, stroke, v.data(), v.size()); });
}

BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous) {
  HDC__* c = Context(dc);
  if (!c) return FALSE;
  if (previous) *previous = c->state.position;
  c->state.position = {x, y};
  // A new figure starts its dash pattern from the beginning, while successive LineTo calls carry
  // the phase on.
  c->state.dashPhase = 0;
  return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
  HDC__* c = Context(dc);
  if (!c) return FALSE;
  const POINT from = c->state.position;
  // The position moves even when the pen draws nothing, so later lines still start in the right
  // place.
  c->state.position = {x, y};
  PenObject* p = krv::gdi::Pen(c->state.pen);
  if (!p || p->style == PS_NULL) return TRUE;
  c->state.dashPhase = krv::gdi::PainterOf(*c).DrawLine({from.x, from.y}, {x, y}, StrokeOf(*c, *p),
                                                        c->state.dashPhase);
  return TRUE;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour) {
  HDC__* c = Context(dc);
  if (!c) return CLR_INVALID;
  const krv::Pixel p = krv::ToPixel(colour);
  // The result is the colour converted to a pixel and back, or CLR_INVALID when the painter did
  // not set the pixel.
  return krv::gdi::PainterOf(*c).SetPixel(x, y, p) ? krv::gdi::ToColorRef(p) : CLR_INVALID;
}

COLORREF GetPixel(HDC dc, int x, int y) {
  HDC__* c = Context(dc);
  if (!c) return CLR_INVALID;
  const auto p = krv::gdi::PainterOf(*c).GetPixel(x, y);
  return p ? krv::gdi::ToColorRef(*p) : CLR_INVALID;
}

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
  HDC__* d = Context(dst);
  HDC__* s = Context(src);
  if (!d || !s || (rop != SRCCOPY && rop != SRCPAINT)) return FALSE;
  // The painter applies the destination's origin, but the source surface is read directly, so its
  // origin is added here: srcX 5 with origin 100 reads column 105. The source context's clip plays
  // no part.
  krv::gdi::PainterOf(*d).Blit(x, y, width, height, krv::gdi::SurfaceFor(*s), srcX + s->origin.x,
                               srcY + s->origin.y,
                               rop == SRCCOPY ? krv::RasterOp::kCopy : krv::RasterOp::kOr);
  return TRUE;
}

// ---- Our own calls ----

namespace krv {

// The surface is borrowed, so it must stay alive until DeleteDC. The clip is in the surface's own
// coordinates and is cut to its bounds.
HDC CreateSurfaceDC(Surface& surface, POINT origin, const RECT& clip) {
  return NewContext(false, &surface, {origin.x, origin.y},
                    ToRect(clip).Intersect(surface.bounds()));
}

BOOL SetSurfaceClip(HDC dc, const RECT& clip) {
  HDC__* c = Context(dc);
  // Refused for memory contexts, whose clip is set by the bitmap selected.
  if (!c || c->memory) return FALSE;
  // Replaces the old clip instead of narrowing it, so a later call can widen the area again up to
  // the surface's bounds.
  c->state.clip = ToRect(clip).Intersect(c->external->bounds());
  return TRUE;
}

Surface* SurfaceOf(HDC dc) {
  HDC__* c = Context(dc);
  // For a memory context this is the selected bitmap's surface, so selecting another bitmap makes
  // an earlier result point to the wrong one.
  return c ? &gdi::SurfaceFor(*c) : nullptr;
}

Surface* SurfaceOf(HBITMAP bitmap) {
  BitmapObject* b = gdi::Bitmap(bitmap);
  return b ? &b->surface : nullptr;
}

std::optional<Painter> PainterFor(HDC dc) {
  HDC__* c = Context(dc);
  if (!c) return std::nullopt;
  return gdi::PainterOf(*c);
}

BOOL SetDisplayBitsPerPixel(int bits) {
  if (bits != 8 && bits != 24) return FALSE;
  // Changes the depth that is reported, not the surfaces that already exist.
  TheGdiTable().displayBits = bits;
  return TRUE;
}

int DisplayBitsPerPixel() { return TheGdiTable().displayBits; }

// A copy of the counters, so values taken before and after some work can be compared to find
// objects left undeleted.
GdiCounts LiveGdiObjects() { return TheGdiTable().counts; }

ErrorOr<void> RegisterBitmapResource(UINT id, std::string_view xpm) {
  ErrorOr<Surface> parsed = ParseXpm(xpm);
  if (parsed.IsError()) {
    return Error("bitmap " + std::to_string(id) + ": " + parsed.error().message());
  }
  // Registering an id again replaces its picture; a failed parse has already returned and leaves
  // the earlier one in place.
  TheGdiTable().bitmapResources.insert_or_assign(id, parsed.ReleaseValue());
  return {};
}

HBITMAP LoadBitmapResource(UINT id) {
  GdiTable& r = TheGdiTable();
  auto it = r.bitmapResources.find(id);
  if (it == r.bitmapResources.end()) return nullptr;
  // Each call makes a separate bitmap, which the caller owns and frees with DeleteObject.
  auto b = std::make_unique<BitmapObject>();
  b->surface = it->second;
  return Register(std::move(b));
}

}  // namespace krv

// The framework's drawing classes over the GDI calls: CDC, CGdiObject and its kinds, CRect,
// CPoint, CSize.
//
// As in the framework: a wrapper that owns a handle (made by one of its Create calls, or
// attached) deletes it when destroyed; FromHandle and SelectObject hand out temporary wrappers
// that do not own the handle and last until the handle is deleted.
#pragma once

#include <concepts>
#include <utility>

#include "platform/gfx/gdi.h"

namespace krv {

// The framework's string class, or anything else with GetLength and a conversion to LPCWSTR.
template <class S>
concept WideStringLike = requires(const S& s) {
  { s.GetLength() } -> std::convertible_to<int>;
  // A plain LPCWSTR has no GetLength and fails the concept, so pointer arguments go to the
  // overloads that take an explicit count.
  static_cast<LPCWSTR>(s);
};

}  // namespace krv

// Adds no data to SIZE, so it can be passed wherever a SIZE is expected.
class CSize : public SIZE {
 public:
  CSize() : SIZE{0, 0} {}
  CSize(int width, int height) : SIZE{width, height} {}
  // Implicit, so a function can fill in a plain SIZE and return it as a CSize, as
  // CDC::GetTextExtent does.
  CSize(SIZE s) : SIZE(s) {}
  bool operator==(const SIZE& o) const { return cx == o.cx && cy == o.cy; }
  bool operator!=(const SIZE& o) const { return !(*this == o); }
};

// A POINT with arithmetic. The operators keep positions and distances apart: a point plus or minus
// a size is a point, and the difference of two points is a size.
class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(int px, int py) : POINT{px, py} {}
  CPoint(POINT p) : POINT(p) {}
  // Moves this point in place, while the operators below return a new value.
  void Offset(int dx, int dy) {
    x += dx;
    y += dy;
  }
  CPoint operator+(SIZE s) const { return {x + s.cx, y + s.cy}; }
  CPoint operator-(SIZE s) const { return {x - s.cx, y - s.cy}; }
  // For example (5, 7) - (2, 3) gives a CSize of (3, 4).
  CSize operator-(POINT p) const { return {x - p.x, y - p.y}; }
  bool operator==(const POINT& o) const { return x == o.x && y == o.y; }
  bool operator!=(const POINT& o) const { return !(*this == o); }
};

// Stores four edges, not a position and a size. The constructors keep the edges as given, so left
// may exceed right until NormalizeRect is called.
class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& r) : RECT(r) {}
  // Copies through the pointer, so `r` must not be null.
  CRect(LPCRECT r) : RECT(*r) {}
  // The size is added to the corner: (10, 20) with size (30, 40) gives right 40 and bottom 60.
  CRect(POINT topLeft, SIZE size)
      : RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}
  CRect(POINT topLeft, POINT bottomRight)
      : RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}
  CRect& operator=(const RECT& r) {
    RECT::operator=(r);
    return *this;
  }

  // Negative when the edges are swapped: left 10 and right 4 give -6.
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return {Width(), Height()}; }
  CPoint TopLeft() const { return {left, top}; }
  CPoint BottomRight() const { return {right, bottom}; }
  // Integer division drops the fraction towards zero, so edges 0 and 5 give 2, and edges -5 and 0
  // give -2.
  CPoint CenterPoint() const { return {(left + right) / 2, (top + bottom) / 2}; }
  BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
  // Stricter than having no area: {5, 5, 5, 5} has neither width nor height, yet is not null
  // because its edges are not zero.
  BOOL IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  BOOL PtInRect(POINT p) const { return ::PtInRect(this, p); }

  void SetRect(int l, int t, int r, int b) { ::SetRect(this, l, t, r, b); }
  void SetRectEmpty() { ::SetRectEmpty(this); }
  void OffsetRect(int dx, int dy) { ::OffsetRect(this, dx, dy); }
  void OffsetRect(POINT p) { ::OffsetRect(this, p.x, p.y); }
  void InflateRect(int dx, int dy) { ::InflateRect(this, dx, dy); }
  // Shrinks by inflating with negated amounts, and both sides move: {0, 0, 10, 10} deflated by (2,
  // 3) becomes {2, 3, 8, 7}.
  void DeflateRect(int dx, int dy) { ::InflateRect(this, -dx, -dy); }
  BOOL IntersectRect(LPCRECT a, LPCRECT b) { return ::IntersectRect(this, a, b); }
  BOOL UnionRect(LPCRECT a, LPCRECT b) { return ::UnionRect(this, a, b); }
  // Handles the two axes separately: {10, 5, 2, 8} becomes {2, 5, 10, 8}, with top and bottom left
  // alone.
  void NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
  }

  // Lets a CRect be passed to the GDI calls without taking its address. The pointer is to this
  // object, so a call that writes to its rect, such as DrawText with DT_CALCRECT, changes it.
  operator LPRECT() { return this; }
  operator LPCRECT() const { return this; }
  bool operator==(const RECT& o) const { return ::EqualRect(this, &o); }
  bool operator!=(const RECT& o) const { return !(*this == o); }
};

// Needed because CBitmap takes a CDC pointer before that class is defined.
class CDC;

// Base of the typed wrappers, which add creation calls and conversions but no data. It is the
// class the handle maps store, and its virtual destructor lets them destroy a temporary of any
// kind through a base pointer.
class CGdiObject {
 public:
  CGdiObject() = default;
  virtual ~CGdiObject();  // deletes the object it holds
  // A copy would hold the same handle and delete it again; the maps also refer to a wrapper by its
  // address.
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;

  // A wrapper for `object`: the one it is attached to, or a temporary of the right kind.
  static CGdiObject* FromHandle(HGDIOBJ object);

  // Null means empty. Attach and Detach keep it in step with the map of attached wrappers, and a
  // direct write skips that bookkeeping.
  HGDIOBJ m_hObject = nullptr;
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  operator HGDIOBJ() const { return m_hObject; }
  // FALSE when this wrapper already holds an object or `object` is null.
  BOOL Attach(HGDIOBJ object);
  // Gives the handle up without deleting it, so the caller becomes responsible for it. Returns
  // null when the wrapper is empty.
  HGDIOBJ Detach();
  BOOL DeleteObject();
  int GetObject(int size, LPVOID out) const { return ::GetObject(m_hObject, size, out); }
  BOOL CreateStockObject(int index);
};

class CPen : public CGdiObject {
 public:
  CPen() = default;
  // A constructor cannot return the BOOL, so a failed creation shows only as a null GetSafeHandle.
  CPen(int style, int width, COLORREF colour) { CreatePen(style, width, colour); }
  static CPen* FromHandle(HPEN pen);
  BOOL CreatePen(int style, int width, COLORREF colour);
  // Assumes the handle is a pen; Attach does not check the kind.
  operator HPEN() const { return static_cast<HPEN>(m_hObject); }
};

class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  // Explicit, so that a colour, which is just a number, does not turn into a brush unnoticed.
  explicit CBrush(COLORREF colour) { CreateSolidBrush(colour); }
  static CBrush* FromHandle(HBRUSH brush);
  BOOL CreateSolidBrush(COLORREF colour);
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
};

class CFont : public CGdiObject {
 public:
  static CFont* FromHandle(HFONT font);
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                  BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision,
                  BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, LPCWSTR face);
  BOOL CreateFontIndirect(const LOGFONT* font);
  // The size passed is that of a whole LOGFONT, so `font` must point to one.
  int GetLogFont(LOGFONT* font) const { return GetObject(sizeof(LOGFONT), font); }
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }
};

class CBitmap : public CGdiObject {
 public:
  static CBitmap* FromHandle(HBITMAP bitmap);
  // A bitmap resource registered with krv::RegisterBitmapResource.
  BOOL LoadBitmap(UINT id);
  BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
  int GetBitmap(BITMAP* out) const { return GetObject(sizeof(BITMAP), out); }
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
};

// Wraps a device context. It is no CGdiObject, since contexts have maps and a delete call of their
// own, but it follows the same ownership rules. Most methods just pass m_hDC to the GDI function
// of the same name.
class CDC {
 public:
  CDC() = default;
  virtual ~CDC();  // deletes the context it holds
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  // The wrapper `dc` is attached to, or a temporary one that does not own it.
  static CDC* FromHandle(HDC dc);

  // Null when empty; ForgetWrappers also clears it once the context is gone.
  HDC m_hDC = nullptr;
  HDC GetSafeHdc() const { return m_hDC; }
  operator HDC() const { return m_hDC; }
  BOOL Attach(HDC dc);
  HDC Detach();
  BOOL CreateCompatibleDC(CDC* dc);
  BOOL DeleteDC();

  // The result identifies the saved state and is what RestoreDC takes to return to it.
  int SaveDC() { return ::SaveDC(m_hDC); }
  BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }
  int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }

  // The overloads differ in their argument so that the previous object comes back with the
  // matching wrapper type and needs no cast.
  CPen* SelectObject(CPen* pen);
  CBrush* SelectObject(CBrush* brush);
  CFont* SelectObject(CFont* font);
  CBitmap* SelectObject(CBitmap* bitmap);
  CGdiObject* SelectObject(CGdiObject* object);
  // Works on raw handles: the previous object is returned as it is, with no wrapper made.
  HGDIOBJ SelectObject(HGDIOBJ object) { return ::SelectObject(m_hDC, object); }
  CGdiObject* SelectStockObject(int index);

  // Returns the previous colour, which a caller can set back afterwards, or CLR_INVALID when there
  // is no live context.
  COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
  COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
  COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
  COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
  int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
  int GetBkMode() const { return ::GetBkMode(m_hDC); }

  CPoint MoveTo(int x, int y);
  CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  BOOL LineTo(POINT p) { return ::LineTo(m_hDC, p.x, p.y); }
  COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
  COLORREF SetPixel(POINT p, COLORREF c) { return ::SetPixel(m_hDC, p.x, p.y, c); }
  COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }

  void FillRect(LPCRECT rect, CBrush* brush);
  void FrameRect(LPCRECT rect, CBrush* brush);
  // Fills with `colour` directly; the background colour is left as it was.
  void FillSolidRect(LPCRECT rect, COLORREF colour);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF colour);
  // Takes edges, where FillSolidRect takes a size: with (10, 10, 30, 20) this one ends at x = 30
  // and FillSolidRect at x = 40.
  BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
  // The pointer is dereferenced here, so it must not be null.
  BOOL Rectangle(LPCRECT r) { return ::Rectangle(m_hDC, r->left, r->top, r->right, r->bottom); }
  BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
  BOOL Ellipse(LPCRECT r) { return ::Ellipse(m_hDC, r->left, r->top, r->right, r->bottom); }
  BOOL Polygon(const POINT* points, int count) { return ::Polygon(m_hDC, points, count); }
  BOOL BitBlt(int x, int y, int width, int height, CDC* src, int srcX, int srcY, DWORD rop) {
    // A null `src` is passed as a null handle, for raster operations that read no source.
    return ::BitBlt(m_hDC, x, y, width, height, src ? src->m_hDC : nullptr, srcX, srcY, rop);
  }

  BOOL ExtTextOut(int x, int y, UINT options, LPCRECT rect, LPCWSTR text, UINT count, LPINT dx) {
    return ::ExtTextOut(m_hDC, x, y, options, rect, text, count, dx);
  }
  // Takes the count from the string itself, which is why this overload has no count parameter.
  template <krv::WideStringLike S>
  BOOL ExtTextOut(int x, int y, UINT options, LPCRECT rect, const S& text, LPINT dx) {
    return ExtTextOut(x, y, options, rect, static_cast<LPCWSTR>(text),
                      static_cast<UINT>(text.GetLength()), dx);
  }
  BOOL TextOut(int x, int y, LPCWSTR text, int count) {
    return ::TextOut(m_hDC, x, y, text, count);
  }
  template <krv::WideStringLike S>
  BOOL TextOut(int x, int y, const S& text) {
    return TextOut(x, y, static_cast<LPCWSTR>(text), text.GetLength());
  }
  // (0, 0) when the context has no usable font.
  CSize GetTextExtent(LPCWSTR text, int count) const;
  template <krv::WideStringLike S>
  CSize GetTextExtent(const S& text) const {
    return GetTextExtent(static_cast<LPCWSTR>(text), text.GetLength());
  }
  int DrawText(LPCWSTR text, int count, LPRECT rect, UINT format) {
    return ::DrawText(m_hDC, text, count, rect, format);
  }
  template <krv::WideStringLike S>
  int DrawText(const S& text, LPRECT rect, UINT format) {
    // Passing the length spares ::DrawText the search for a terminator that a negative count would
    // cause.
    return DrawText(static_cast<LPCWSTR>(text), text.GetLength(), rect, format);
  }
  BOOL GetTextMetrics(LPTEXTMETRIC metrics) const { return ::GetTextMetrics(m_hDC, metrics); }
};

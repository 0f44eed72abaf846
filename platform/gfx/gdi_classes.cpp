/*
 * Ties GDI handles to the C++ wrapper objects that stand for them, and forwards drawing calls
 * through those wrappers. Process-wide maps hold the link: Attach and Detach maintain the attached
 * ones, whose wrappers belong to the caller, while FromHandle fills the temporary ones, whose
 * wrappers belong to the maps. The Create calls obtain a handle and pass it to Attach, which makes
 * the wrapper its owner. Deletion runs the other way: the wrapper lets go through Detach before
 * the GDI call, and ForgetWrappers empties any registered wrapper of a handle that stops being
 * valid.
 */
#include "platform/gfx/gdi_classes.h"

#include <memory>
#include <unordered_map>

#include "platform/gfx/gdi_internal.h"

namespace {

// Raw pointers are wrappers owned elsewhere; a unique_ptr is a wrapper the map itself destroys. A
// rehash moves no wrapper, so a temporary handed out by FromHandle keeps its address until its
// entry is erased.
struct Wrappers {
  std::unordered_map<const void*, CGdiObject*> attachedObjects;
  std::unordered_map<const void*, std::unique_ptr<CGdiObject>> temporaryObjects;
  std::unordered_map<const void*, CDC*> attachedContexts;
  std::unordered_map<const void*, std::unique_ptr<CDC>> temporaryContexts;
};

// Lives for the whole process: temporary wrappers of stock objects are never released.
Wrappers& TheWrappers() {
  static Wrappers& wrappers = *new Wrappers;
  return wrappers;
}

// Asks each kind's lookup in turn, as a lookup gives null for a handle of another kind. The
// wrapper comes back empty and the caller must set m_hObject. The typed FromHandle calls cast down
// to the class chosen here, so a new kind needs its own line.
std::unique_ptr<CGdiObject> WrapperOfKind(HGDIOBJ object) {
  if (krv::gdi::Pen(object)) return std::make_unique<CPen>();
  if (krv::gdi::Brush(object)) return std::make_unique<CBrush>();
  if (krv::gdi::FontObj(object)) return std::make_unique<CFont>();
  if (krv::gdi::Bitmap(object)) return std::make_unique<CBitmap>();
  return nullptr;
}

}  // namespace

namespace krv::gdi {

// Attached wrappers outlive this call and are merely emptied, as the map does not own them;
// temporary ones are destroyed by the erase.
void ForgetWrappers(const void* handle) {
  Wrappers& w = TheWrappers();
  if (auto it = w.attachedObjects.find(handle); it != w.attachedObjects.end()) {
    it->second->m_hObject = nullptr;
    w.attachedObjects.erase(it);
  }
  if (auto it = w.temporaryObjects.find(handle); it != w.temporaryObjects.end()) {
    // Must come before the erase: the wrapper's destructor calls DeleteObject, which returns at
    // once on a null handle but would otherwise delete the handle a second time.
    it->second->m_hObject = nullptr;
    w.temporaryObjects.erase(it);
  }
  if (auto it = w.attachedContexts.find(handle); it != w.attachedContexts.end()) {
    it->second->m_hDC = nullptr;
    w.attachedContexts.erase(it);
  }
  if (auto it = w.temporaryContexts.find(handle); it != w.temporaryContexts.end()) {
    // Same order as for objects: with m_hDC null, the destructor's DeleteDC does nothing.
    it->second->m_hDC = nullptr;
    w.temporaryContexts.erase(it);
  }
}

}  // namespace krv::gdi

// ---- CGdiObject and its kinds ----

CGdiObject::~CGdiObject() { DeleteObject(); }

// An attached wrapper wins over a temporary one for the same handle. Temporaries are kept, so
// repeated calls for one handle give the same pointer. Null comes back for a null handle or one
// that is no live object.
CGdiObject* CGdiObject::FromHandle(HGDIOBJ object) {
  if (!object) return nullptr;
  Wrappers& w = TheWrappers();
  if (auto it = w.attachedObjects.find(object); it != w.attachedObjects.end()) return it->second;
  if (auto it = w.temporaryObjects.find(object); it != w.temporaryObjects.end()) {
    it->second->m_hObject = object;  // in case someone detached it
    return it->second.get();
  }
  std::unique_ptr<CGdiObject> wrapper = WrapperOfKind(object);
  if (!wrapper) return nullptr;
  wrapper->m_hObject = object;
  return w.temporaryObjects.emplace(object, std::move(wrapper)).first->second.get();
}

BOOL CGdiObject::Attach(HGDIOBJ object) {
  if (m_hObject || !object) return FALSE;
  m_hObject = object;
  // Overwrites any earlier entry, so the wrapper attached last is the one FromHandle returns.
  TheWrappers().attachedObjects[object] = this;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ object = m_hObject;
  if (object) {
    auto& attached = TheWrappers().attachedObjects;
    // The entry may belong to another wrapper attached later to the same handle; that one must
    // stay registered.
    if (auto it = attached.find(object); it != attached.end() && it->second == this) {
      attached.erase(it);
    }
  }
  m_hObject = nullptr;
  return object;
}

// The destructor ends here too, so a wrapper already emptied by an explicit call or by Detach
// deletes nothing more.
BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  // Let go first: a stock object is never deleted, and one still selected somewhere lives on,
  // but neither stays tied to this wrapper. A temporary wrapper is destroyed by the deletion,
  // so nothing of it is touched afterwards.
  return ::DeleteObject(Detach());
}

// Needs no check beforehand, unlike the other Create calls: a stock object already exists, so a
// refusal by Attach leaves nothing behind without an owner.
BOOL CGdiObject::CreateStockObject(int index) { return Attach(::GetStockObject(index)); }

// The cast holds when a pen handle is wrapped by a CPen: WrapperOfKind sees to that for
// temporaries, and whoever calls Attach must do so for the rest.
CPen* CPen::FromHandle(HPEN pen) { return static_cast<CPen*>(CGdiObject::FromHandle(pen)); }

BOOL CPen::CreatePen(int style, int width, COLORREF colour) {
  // Checked before anything is created, because Attach would refuse the new handle and nobody
  // would be left to delete it. A failed creation gives a null handle, which Attach turns into
  // FALSE.
  if (m_hObject) return FALSE;
  return Attach(::CreatePen(style, width, colour));
}

CBrush* CBrush::FromHandle(HBRUSH brush) {
  return static_cast<CBrush*>(CGdiObject::FromHandle(brush));
}

BOOL CBrush::CreateSolidBrush(COLORREF colour) {
  if (m_hObject) return FALSE;
  return Attach(::CreateSolidBrush(colour));
}

CFont* CFont::FromHandle(HFONT font) { return static_cast<CFont*>(CGdiObject::FromHandle(font)); }

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight,
                       BYTE italic, BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision,
                       BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, LPCWSTR face) {
  if (m_hObject) return FALSE;
  return Attach(::CreateFont(height, width, escapement, orientation, weight, italic, underline,
                             strikeOut, charSet, outPrecision, clipPrecision, quality,
                             pitchAndFamily, face));
}

BOOL CFont::CreateFontIndirect(const LOGFONT* font) {
  if (m_hObject) return FALSE;
  return Attach(::CreateFontIndirect(font));
}

CBitmap* CBitmap::FromHandle(HBITMAP bitmap) {
  return static_cast<CBitmap*>(CGdiObject::FromHandle(bitmap));
}

BOOL CBitmap::LoadBitmap(UINT id) {
  if (m_hObject) return FALSE;
  return Attach(krv::LoadBitmapResource(id));
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  if (m_hObject) return FALSE;
  // A null `dc` is passed on as a null handle instead of being dereferenced.
  return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height));
}

// ---- CDC ----

CDC::~CDC() { DeleteDC(); }

CDC* CDC::FromHandle(HDC dc) {
  // Tested ahead of the maps, so a null or dead handle gets no wrapper.
  if (!krv::gdi::Context(dc)) return nullptr;
  Wrappers& w = TheWrappers();
  if (auto it = w.attachedContexts.find(dc); it != w.attachedContexts.end()) return it->second;
  if (auto it = w.temporaryContexts.find(dc); it != w.temporaryContexts.end()) {
    it->second->m_hDC = dc;  // in case someone detached it
    return it->second.get();
  }
  auto wrapper = std::make_unique<CDC>();
  // Set directly and not through Attach, which would register the temporary as an owner.
  wrapper->m_hDC = dc;
  return w.temporaryContexts.emplace(dc, std::move(wrapper)).first->second.get();
}

BOOL CDC::Attach(HDC dc) {
  if (m_hDC || !dc) return FALSE;
  m_hDC = dc;
  TheWrappers().attachedContexts[dc] = this;
  return TRUE;
}

HDC CDC::Detach() {
  HDC dc = m_hDC;
  if (dc) {
    auto& attached = TheWrappers().attachedContexts;
    if (auto it = attached.find(dc); it != attached.end() && it->second == this) attached.erase(it);
  }
  m_hDC = nullptr;
  return dc;
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
  if (m_hDC) return FALSE;
  return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr));
}

BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  return ::DeleteDC(Detach());  // destroys a temporary wrapper: nothing of it is touched after
}

// Returns the wrapper of the pen that was selected before, so the caller can select it back later.
// If GDI hands back a null handle, FromHandle turns it into a null pointer.
CPen* CDC::SelectObject(CPen* pen) {
  return CPen::FromHandle(static_cast<HPEN>(::SelectObject(m_hDC, pen ? pen->m_hObject : nullptr)));
}

CBrush* CDC::SelectObject(CBrush* brush) {
  return CBrush::FromHandle(
      static_cast<HBRUSH>(::SelectObject(m_hDC, brush ? brush->m_hObject : nullptr)));
}

CFont* CDC::SelectObject(CFont* font) {
  return CFont::FromHandle(
      static_cast<HFONT>(::SelectObject(m_hDC, font ? font->m_hObject : nullptr)));
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  return CBitmap::FromHandle(
      static_cast<HBITMAP>(::SelectObject(m_hDC, bitmap ? bitmap->m_hObject : nullptr)));
}

// The kind is unknown at compile time here; FromHandle finds the previous object's class from its
// handle.
CGdiObject* CDC::SelectObject(CGdiObject* object) {
  return CGdiObject::FromHandle(::SelectObject(m_hDC, object ? object->m_hObject : nullptr));
}

CGdiObject* CDC::SelectStockObject(int index) {
  return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(index)));
}

CPoint CDC::MoveTo(int x, int y) {
  // Starts at the origin so the result is defined even if the call does not fill it in.
  POINT previous{0, 0};
  ::MoveToEx(m_hDC, x, y, &previous);
  return previous;
}

void CDC::FillRect(LPCRECT rect, CBrush* brush) {
  ::FillRect(m_hDC, rect, brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr);
}

void CDC::FrameRect(LPCRECT rect, CBrush* brush) {
  ::FrameRect(m_hDC, rect, brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr);
}

// Paints through a Painter without a brush. Nothing is drawn for a null rect or when PainterFor
// yields no painter.
void CDC::FillSolidRect(LPCRECT rect, COLORREF colour) {
  if (!rect) return;
  if (auto painter = krv::PainterFor(m_hDC)) {
    painter->FillRect({rect->left, rect->top, rect->right, rect->bottom},
                      krv::ToPixel(colour));
  }
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF colour) {
  // Turns a size into edges: x = 10 and cx = 5 give left 10 and right 15.
  const RECT r{x, y, x + cx, y + cy};
  FillSolidRect(&r, colour);
}

CSize CDC::GetTextExtent(LPCWSTR text, int count) const {
  // GetTextExtentPoint32 writes nothing when it fails, so these zeros are what the caller then
  // gets.
  SIZE size{0, 0};
  ::GetTextExtentPoint32(m_hDC, text, count, &size);
  return size;
}

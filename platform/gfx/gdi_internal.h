// What lies behind the GDI handles; shared by the files of the drawing layer only.
#pragma once

#include <memory>
#include <vector>

#include "platform/gfx/font.h"
#include "platform/gfx/gdi.h"

namespace krv::gdi {

enum class Kind { kPen, kBrush, kFont, kBitmap };

struct ObjectData {
  explicit ObjectData(Kind k) : kind(k) {}
  Kind kind;
  bool stock = false;
  int holds = 0;  // context states (current or saved) that have it selected
};

struct PenObject final : HPEN__ {
  ObjectData data{Kind::kPen};
  int style = PS_SOLID;
  COLORREF colour = 0;
};

struct BrushObject final : HBRUSH__ {
  ObjectData data{Kind::kBrush};
  bool hollow = false;
  COLORREF colour = 0;
};

struct FontObject final : HFONT__ {
  ObjectData data{Kind::kFont};
  LOGFONT logFont{};
  std::shared_ptr<const Font> font;
};

struct BitmapObject final : HBITMAP__ {
  ObjectData data{Kind::kBitmap};
  Surface surface;
  HDC owner = nullptr;  // the memory context it is selected into
};

}  // namespace krv::gdi

struct DcState {
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  HFONT font = nullptr;
  HBITMAP bitmap = nullptr;  // memory contexts only
  COLORREF textColour = RGB(0, 0, 0);
  COLORREF bkColour = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  POINT position{0, 0};
  int dashPhase = 0;
  krv::Rect clip;  // surface coordinates
};

struct HDC__ {
  bool memory = true;
  krv::Surface* external = nullptr;  // the surface of a surface context
  krv::Point origin;
  DcState state;
  std::vector<DcState> saved;
};

namespace krv::gdi {

// The live context behind `dc`, or null.
HDC__* Context(HDC dc);
// The live objects behind a handle, or null when it is not one of that kind.
PenObject* Pen(HGDIOBJ h);
BrushObject* Brush(HGDIOBJ h);
FontObject* FontObj(HGDIOBJ h);
BitmapObject* Bitmap(HGDIOBJ h);
// The surface a context draws on (may be empty, never null for a live context).
Surface& SurfaceFor(HDC__& dc);
Painter PainterOf(HDC__& dc);

constexpr COLORREF ToColorRef(Pixel p) { return RGB(RedOf(p), GreenOf(p), BlueOf(p)); }

// Adds a font made by CreateFontIndirect to the live objects.
HFONT RegisterFont(std::unique_ptr<FontObject> font);

// Called when a handle stops being valid, so wrappers made for it go too.
void ForgetWrappers(const void* handle);

}  // namespace krv::gdi

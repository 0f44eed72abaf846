// The GDI-shaped drawing interface the system's code calls, on top of the surface-and-painter
// core: device contexts with an origin and a clip rectangle on a surface, pens, brushes, fonts,
// bitmaps, raster operations and text. User-interface thread only.
//
// Behaviour a reader might not guess:
// - Every context reports the process-wide display depth (24, or 8 in the 8-bit mode); pixels
//   stay 24-bit in memory either way.
// - Pens are PS_SOLID, PS_DASH or PS_NULL, of width 0 or 1 (both one pixel); other styles and
//   widths are refused (NULL). PS_DASH uses the dash pattern of painter.h (6 on, 4 off); its
//   gaps take the background colour in OPAQUE mode (the default) and are left alone in
//   TRANSPARENT mode. The pattern starts again at each MoveToEx.
// - DeleteObject of an object that is selected into a context, or held by a saved state of
//   one, fails and leaves the object alive (and counted); stock objects are never deleted.
// - A bitmap can be selected into one memory context at a time, and never into a context on
//   someone else's surface.
// - New bitmaps are black. The default font of a context is SYSTEM_FONT: "ＭＳ Ｐゴシック"
//   (IPAPGothic) with 12-pixel characters, weight 400.
// - GetSysColor(COLOR_BTNFACE) is RGB(192, 192, 192).
// - Text is placed with its cell's top-left corner at the given point. Italic, strike-out,
//   escapement and a non-zero character width in a LOGFONT are not drawn.
// - DrawText: DT_LEFT / DT_CENTER / DT_RIGHT, DT_TOP / DT_VCENTER / DT_BOTTOM (single line),
//   DT_SINGLELINE, DT_NOCLIP, DT_CALCRECT; other lines break at "\n" only, and '&' is drawn as
//   it stands.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/error_or.h"
#include "platform/core/types.h"
#include "platform/gfx/painter.h"
#include "platform/gfx/surface.h"

using COLORREF = DWORD;  // 0x00BBGGRR

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return COLORREF{r} | (COLORREF{g} << 8) | (COLORREF{b} << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>(c >> 8); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>(c >> 16); }
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;
using LPPOINT = POINT*;
using LPINT = INT*;

struct SIZE {
  LONG cx;
  LONG cy;
};
using LPSIZE = SIZE*;

// Rectangle helpers; rectangles are half-open (right and bottom are outside).
BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(LPRECT rect);
BOOL CopyRect(LPRECT dst, LPCRECT src);
BOOL IsRectEmpty(LPCRECT rect);
BOOL EqualRect(LPCRECT a, LPCRECT b);
BOOL PtInRect(LPCRECT rect, POINT pt);
BOOL OffsetRect(LPRECT rect, int dx, int dy);
BOOL InflateRect(LPRECT rect, int dx, int dy);
// FALSE, and an empty *dst, when the two do not meet.
BOOL IntersectRect(LPRECT dst, LPCRECT a, LPCRECT b);
BOOL UnionRect(LPRECT dst, LPCRECT a, LPCRECT b);

// Handles. Every object handle converts to HGDIOBJ; SelectObject's result converts back with
// static_cast (or a C cast) to the kind that was selected.
struct HDC__;
using HDC = HDC__*;
struct HGDIOBJ__ {
  virtual ~HGDIOBJ__() = default;
  HGDIOBJ__(const HGDIOBJ__&) = delete;
  HGDIOBJ__& operator=(const HGDIOBJ__&) = delete;

 protected:
  HGDIOBJ__() = default;
};
struct HPEN__ : HGDIOBJ__ {};
struct HBRUSH__ : HGDIOBJ__ {};
struct HFONT__ : HGDIOBJ__ {};
struct HBITMAP__ : HGDIOBJ__ {};
using HGDIOBJ = HGDIOBJ__*;
using HPEN = HPEN__*;
using HBRUSH = HBRUSH__*;
using HFONT = HFONT__*;
using HBITMAP = HBITMAP__*;

// GetDeviceCaps
inline constexpr int HORZRES = 8;
inline constexpr int VERTRES = 10;
inline constexpr int BITSPIXEL = 12;
inline constexpr int LOGPIXELSX = 88;  // 96
inline constexpr int LOGPIXELSY = 90;  // 96

// GetSysColor
inline constexpr int COLOR_WINDOW = 5;          // RGB(255, 255, 255)
inline constexpr int COLOR_WINDOWFRAME = 6;     // RGB(0, 0, 0)
inline constexpr int COLOR_WINDOWTEXT = 8;      // RGB(0, 0, 0)
inline constexpr int COLOR_HIGHLIGHT = 13;      // RGB(0, 0, 128)
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;  // RGB(255, 255, 255)
inline constexpr int COLOR_BTNFACE = 15;        // RGB(192, 192, 192)
inline constexpr int COLOR_BTNSHADOW = 16;      // RGB(128, 128, 128)
inline constexpr int COLOR_GRAYTEXT = 17;       // RGB(128, 128, 128)
inline constexpr int COLOR_BTNTEXT = 18;        // RGB(0, 0, 0)
inline constexpr int COLOR_BTNHIGHLIGHT = 20;   // RGB(255, 255, 255)
inline constexpr int COLOR_3DDKSHADOW = 21;     // RGB(0, 0, 0)

// GetStockObject
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;  // RGB(192, 192, 192)
inline constexpr int GRAY_BRUSH = 2;    // RGB(128, 128, 128)
inline constexpr int DKGRAY_BRUSH = 3;  // RGB(64, 64, 64)
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;  // paints nothing
inline constexpr int HOLLOW_BRUSH = NULL_BRUSH;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;  // draws nothing
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEFAULT_GUI_FONT = 17;  // the same font as SYSTEM_FONT

// Pens
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_NULL = 5;

// Raster operations
inline constexpr DWORD SRCCOPY = 0x00CC0020;   // destination = source
inline constexpr DWORD SRCPAINT = 0x00EE0086;  // destination = destination | source

// Background modes
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// ExtTextOut
inline constexpr UINT ETO_OPAQUE = 0x0002;   // fill the rectangle with the background colour
inline constexpr UINT ETO_CLIPPED = 0x0004;  // clip the text to the rectangle

// DrawText
inline constexpr UINT DT_TOP = 0x0000;
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_BOTTOM = 0x0008;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_NOCLIP = 0x0100;
inline constexpr UINT DT_CALCRECT = 0x0400;
inline constexpr UINT DT_NOPREFIX = 0x0800;

// Fonts
inline constexpr int LF_FACESIZE = 32;
inline constexpr LONG FW_DONTCARE = 0;
inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_BOLD = 700;
inline constexpr BYTE ANSI_CHARSET = 0;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE SHIFTJIS_CHARSET = 128;
inline constexpr BYTE OUT_DEFAULT_PRECIS = 0;
inline constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
inline constexpr BYTE DEFAULT_QUALITY = 0;
inline constexpr BYTE DEFAULT_PITCH = 0;
inline constexpr BYTE FF_DONTCARE = 0x00;
inline constexpr BYTE FF_SWISS = 0x20;

struct LOGFONT {
  LONG lfHeight;  // < 0: character height in pixels; > 0: cell height; 0: default
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;  // 600 and above is bold
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
};
using LPLOGFONT = LOGFONT*;

struct TEXTMETRIC {
  LONG tmHeight;  // tmAscent + tmDescent
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;  // tmHeight - the character height
  LONG tmExternalLeading;
  LONG tmAveCharWidth;  // advance of 'x'
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};
using LPTEXTMETRIC = TEXTMETRIC*;

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;  // always null: pixels are reached through krv::SurfaceOf
};

// Contexts
HDC CreateCompatibleDC(HDC dc);  // a memory context; dc may be NULL
BOOL DeleteDC(HDC dc);
int SaveDC(HDC dc);                 // the new depth (1 for the first save), 0 on failure
BOOL RestoreDC(HDC dc, int saved);  // -1: the latest save; n > 0: back to the state saved as n
int GetDeviceCaps(HDC dc, int index);

// Objects
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
HBRUSH CreateSolidBrush(COLORREF colour);
HPEN CreatePen(int style, int width, COLORREF colour);
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                 DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR face);
// NULL with ERROR_FILE_NOT_FOUND when the face cannot be found; krv::Font::Open
// (platform/gfx/font.h) tells why in words.
HFONT CreateFontIndirect(const LOGFONT* font);
// A bitmap resource registered with krv::RegisterBitmapResource; `name` carries the id in
// its value (an integer resource name). NULL when there is none.
HBITMAP LoadBitmap(HINSTANCE instance, LPCWSTR name);
HGDIOBJ GetStockObject(int object);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);  // the object it replaced; NULL on failure
BOOL DeleteObject(HGDIOBJ object);
// Fills a BITMAP for a bitmap or a LOGFONT for a font; returns the bytes written, 0 on failure.
int GetObject(HGDIOBJ object, int size, LPVOID out);
DWORD GetSysColor(int index);
HBRUSH GetSysColorBrush(int index);  // owned by the system, like a stock object

// Drawing
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);  // a one-pixel frame inside rect
// Outline with the pen (one pixel inside the box), inside with the brush. Ellipse outlines are
// solid whatever the pen's style.
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
BOOL Polygon(HDC dc, const POINT* points, int count);
BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous);
// Draws from the current position up to but not including (x, y), which becomes current.
BOOL LineTo(HDC dc, int x, int y);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);  // CLR_INVALID outside the clip
COLORREF GetPixel(HDC dc, int x, int y);                   // CLR_INVALID outside the clip
// SRCCOPY or SRCPAINT; clipped to both surfaces and the destination's clip rectangle.
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop);

// Text
COLORREF SetTextColor(HDC dc, COLORREF colour);  // the previous value, CLR_INVALID on failure
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);  // the previous mode, 0 on failure
int GetBkMode(HDC dc);
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                const INT* dx);
BOOL TextOut(HDC dc, int x, int y, LPCWSTR text, int count);
BOOL GetTextExtentPoint(HDC dc, LPCWSTR text, int count, LPSIZE size);
BOOL GetTextExtentPoint32(HDC dc, LPCWSTR text, int count, LPSIZE size);
BOOL GetTextMetrics(HDC dc, LPTEXTMETRIC metrics);
// count -1: up to the terminating zero. Returns the height of the text drawn (0 on failure).
int DrawText(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format);

namespace krv {

// A colour of the drawing calls as a pixel of the screen's surface.
constexpr Pixel ToPixel(COLORREF c) { return MakePixel(GetRValue(c), GetGValue(c), GetBValue(c)); }

class Font;

// A context that draws onto `surface` (which must outlive it) with logical (0, 0) at `origin`
// and clipped to `clip` (in surface coordinates): what GetDC and BeginPaint hand out. Released
// with DeleteDC.
HDC CreateSurfaceDC(Surface& surface, POINT origin, const RECT& clip);
// Replaces the context's clip rectangle (surface coordinates; cut to the surface).
BOOL SetSurfaceClip(HDC dc, const RECT& clip);
// The surface a context draws on (a memory context's selected bitmap), or a bitmap's pixels.
Surface* SurfaceOf(HDC dc);
Surface* SurfaceOf(HBITMAP bitmap);
// A painter with the context's origin and clip, for the runtime's own shapes; empty for a
// handle that is not a live context.
std::optional<Painter> PainterFor(HDC dc);
// The rasterised font behind a font handle (null for a handle that is not a live font).
std::shared_ptr<const Font> FontOf(HFONT font);

// The display depth contexts report: 24, or 8 for the 8-bit mode. Other values are refused.
BOOL SetDisplayBitsPerPixel(int bits);
int DisplayBitsPerPixel();

// Live objects made by the program (stock and system objects are not counted).
struct GdiCounts {
  int pens = 0;
  int brushes = 0;
  int fonts = 0;
  int bitmaps = 0;
  int contexts = 0;
  friend bool operator==(const GdiCounts&, const GdiCounts&) = default;
};
GdiCounts LiveGdiObjects();

// Registers the text image `xpm` (image.h) as bitmap resource `id`, replacing an earlier one.
// On a parse error nothing is registered.
ErrorOr<void> RegisterBitmapResource(UINT id, std::string_view xpm);
// A new bitmap holding a copy of resource `id`; NULL when there is none.
HBITMAP LoadBitmapResource(UINT id);

}  // namespace krv

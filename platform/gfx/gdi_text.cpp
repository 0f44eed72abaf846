// Fonts and text on device contexts.
#include <algorithm>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/gdi.h"
#include "platform/gfx/gdi_internal.h"

using krv::gdi::Context;
using krv::gdi::FontObject;

namespace {

// Looks the font up by handle on each call, so a handle that is no longer a live font gives null,
// and the callers then give up. The pointer is borrowed: the FontObject's shared_ptr keeps the
// font alive.
const krv::Font* FontIn(const HDC__& dc) {
  FontObject* f = krv::gdi::FontObj(dc.state.font);
  return f ? f->font.get() : nullptr;
}

// Underlining is a property of the handle's LOGFONT, not of the opened Font, which is why it needs
// a lookup of its own.
bool Underlined(const HDC__& dc) {
  FontObject* f = krv::gdi::FontObj(dc.state.font);
  return f && f->logFont.lfUnderline;
}

// A negative count means the text is null-terminated. Null text becomes an empty view whatever the
// count, so it is tested before the view is built.
std::wstring_view Text(LPCWSTR text, int count) {
  if (!text) return {};
  return count < 0 ? std::wstring_view(text)
                   : std::wstring_view(text, static_cast<std::size_t>(count));
}

// One line with its cell's top-left corner at (x, y): background box in OPAQUE mode, glyphs,
// underline.
void DrawTextLine(HDC__& dc, krv::Painter& painter, const krv::Font& font, int x, int y,
                  std::wstring_view text, const INT* dx) {
  const krv::Pixel colour = krv::ToPixel(dc.state.textColour);
  const int baseline = y + font.ascent();
  // The box goes down before the glyphs, because FillRect overwrites what is there. Its width
  // comes from the same advances the glyphs use: with dx of 5, 7 and 6 it is 18 pixels wide,
  // whatever Measure would say.
  if (dc.state.bkMode == OPAQUE) {
    int width = 0;
    if (dx) {
      for (std::size_t i = 0; i < text.size(); ++i) width += dx[i];
    } else {
      width = font.Measure(text);
    }
    painter.FillRect({x, y, x + width, y + font.height()}, krv::ToPixel(dc.state.bkColour));
  }
  const int end = krv::DrawString(painter, font, x, baseline, text, colour, dx);
  // The underline ends where DrawString says the text ended, so it follows dx spacing too. The
  // offset counts down from the baseline, not from the top of the cell.
  if (Underlined(dc)) {
    const int top = baseline + font.underlineOffset();
    painter.FillRect({x, top, end, top + font.underlineThickness()}, colour);
  }
}

}  // namespace

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                 DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR face) {
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  if (face) {
    // At most LF_FACESIZE - 1 characters are copied. The structure was zeroed above, so the
    // character after them is already the terminator; a longer name is cut short rather than
    // refused.
    const std::size_t n = std::min<std::size_t>(std::wcslen(face), LF_FACESIZE - 1);
    std::copy(face, face + n, lf.lfFaceName);
  }
  return CreateFontIndirect(&lf);
}

// Face name, height and weight choose the font that is opened. The whole LOGFONT is kept beside
// it, because drawing reads the underline flag from it and GetTextMetrics reports several of its
// fields.
HFONT CreateFontIndirect(const LOGFONT* font) {
  if (!font) return nullptr;
  LOGFONT lf = *font;
  // A caller may fill all LF_FACESIZE characters without a terminator, and the name is read as a
  // string just below. The change is made on a copy, since the argument is const.
  lf.lfFaceName[LF_FACESIZE - 1] = L'\0';
  auto opened = krv::Font::Open({lf.lfFaceName, lf.lfHeight, lf.lfWeight});
  if (opened.IsError()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  auto f = std::make_unique<FontObject>();
  f->logFont = lf;
  f->font = opened.ReleaseValue();
  // The object is handed over to the table of live objects; FontObj finds the font through the
  // handle from then on.
  return krv::gdi::RegisterFont(std::move(f));
}

COLORREF SetTextColor(HDC dc, COLORREF colour) {
  HDC__* c = Context(dc);
  if (!c) return CLR_INVALID;
  // Returns the colour that was set before, so a caller can put it back afterwards. CLR_INVALID is
  // kept for a handle with no live context.
  return std::exchange(c->state.textColour, colour);
}

COLORREF GetTextColor(HDC dc) {
  HDC__* c = Context(dc);
  return c ? c->state.textColour : CLR_INVALID;
}

COLORREF SetBkColor(HDC dc, COLORREF colour) {
  HDC__* c = Context(dc);
  if (!c) return CLR_INVALID;
  return std::exchange(c->state.bkColour, colour);
}

COLORREF GetBkColor(HDC dc) {
  HDC__* c = Context(dc);
  return c ? c->state.bkColour : CLR_INVALID;
}

int SetBkMode(HDC dc, int mode) {
  HDC__* c = Context(dc);
  // Zero is neither of the two modes, so it can stand for failure. An unknown mode leaves the
  // current one unchanged.
  if (!c || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  return std::exchange(c->state.bkMode, mode);
}

int GetBkMode(HDC dc) {
  HDC__* c = Context(dc);
  return c ? c->state.bkMode : 0;
}

BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                const INT* dx) {
  HDC__* c = Context(dc);
  if (!c) return FALSE;
  const krv::Font* font = FontIn(*c);
  // A context without a live font fails here, before the rectangle is painted, even when the call
  // has no text to draw.
  if (!font) return FALSE;
  krv::Painter painter = krv::gdi::PainterOf(*c);
  if (rect) {
    const krv::Rect r{rect->left, rect->top, rect->right, rect->bottom};
    // ETO_OPAQUE fills the rectangle whatever the background mode is; the mode governs just the
    // box behind the text in DrawTextLine. The clip is set after this and so limits the text.
    if (options & ETO_OPAQUE) painter.FillRect(r, krv::ToPixel(c->state.bkColour));
    if (options & ETO_CLIPPED) painter = painter.ClippedTo(r);
  }
  // Null or empty text is not an error: the call may serve to fill a rectangle alone, and still
  // returns TRUE.
  if (text && count > 0) DrawTextLine(*c, painter, *font, x, y, std::wstring_view(text, count), dx);
  return TRUE;
}

BOOL TextOut(HDC dc, int x, int y, LPCWSTR text, int count) {
  // Must come before the cast, which would turn -1 into a count of over four billion.
  if (count < 0) return FALSE;
  return ExtTextOut(dc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

BOOL GetTextExtentPoint32(HDC dc, LPCWSTR text, int count, LPSIZE size) {
  HDC__* c = Context(dc);
  // Null text is accepted with a count of zero, giving width 0 and the full font height. A
  // negative count fails here, unlike in DrawText.
  if (!c || !size || count < 0 || (count > 0 && !text)) return FALSE;
  const krv::Font* font = FontIn(*c);
  if (!font) return FALSE;
  size->cx = count > 0 ? font->Measure(std::wstring_view(text, count)) : 0;
  size->cy = font->height();
  return TRUE;
}

BOOL GetTextExtentPoint(HDC dc, LPCWSTR text, int count, LPSIZE size) {
  return GetTextExtentPoint32(dc, text, count, size);
}

BOOL GetTextMetrics(HDC dc, LPTEXTMETRIC metrics) {
  HDC__* c = Context(dc);
  if (!c || !metrics) return FALSE;
  FontObject* f = krv::gdi::FontObj(c->state.font);
  if (!f) return FALSE;
  const krv::Font& font = *f->font;
  TEXTMETRIC tm{};
  tm.tmHeight = font.height();
  tm.tmAscent = font.ascent();
  tm.tmDescent = font.descent();
  // The part of the cell height beyond the em size: a height of 16 with an em of 13 gives 3. It is
  // held at zero for fonts whose cell is smaller than their em.
  tm.tmInternalLeading = std::max(0, font.height() - font.emPixels());
  tm.tmAveCharWidth = font.averageWidth();
  tm.tmMaxCharWidth = font.maxWidth();
  // FW_DONTCARE is a request, not a weight, so it is reported as normal.
  tm.tmWeight = f->logFont.lfWeight == FW_DONTCARE ? FW_NORMAL : f->logFont.lfWeight;
  tm.tmItalic = f->logFont.lfItalic;
  tm.tmUnderlined = f->logFont.lfUnderline;
  tm.tmStruckOut = f->logFont.lfStrikeOut;
  tm.tmPitchAndFamily = f->logFont.lfPitchAndFamily;
  tm.tmCharSet = f->logFont.lfCharSet;
  *metrics = tm;
  return TRUE;
}

// Splits the text into lines, then either measures them or draws them one below the other. Returns
// the height of all lines together, or 0 on failure.
int DrawText(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format) {
  HDC__* c = Context(dc);
  if (!c || !rect) return 0;
  const krv::Font* font = FontIn(*c);
  if (!font) return 0;
  const std::wstring_view all = Text(text, count);

  std::vector<std::wstring_view> lines;
  if (format & DT_SINGLELINE) {
    lines.push_back(all);
  } else {
    std::size_t start = 0;
    // There is one line more than there are newlines: "a\r\nb\n" gives "a", "b" and an empty last
    // line, and empty text gives one empty line. A carriage return is dropped at the end of a line
    // only.
    while (true) {
      const std::size_t end = all.find(L'\n', start);
      std::wstring_view line =
          all.substr(start, end == std::wstring_view::npos ? all.npos : end - start);
      if (!line.empty() && line.back() == L'\r') line.remove_suffix(1);
      lines.push_back(line);
      if (end == std::wstring_view::npos) break;
      start = end + 1;
    }
  }
  const int lineHeight = font->height();
  const int total = lineHeight * static_cast<int>(lines.size());

  // Only the right and bottom edges move, so the top-left corner stays the anchor. Nothing is
  // drawn, and the alignment flags play no part.
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (std::wstring_view line : lines) widest = std::max(widest, font->Measure(line));
    rect->right = rect->left + widest;
    rect->bottom = rect->top + total;
    return total;
  }

  krv::Painter painter = krv::gdi::PainterOf(*c);
  if (!(format & DT_NOCLIP)) {
    painter = painter.ClippedTo({rect->left, rect->top, rect->right, rect->bottom});
  }
  int y = rect->top;
  // Vertical placement applies to single-line text only. For a rectangle from 10 to 40 and a line
  // height of 16, centring gives 10 + (30 - 16) / 2 = 17; a line taller than the rectangle starts
  // above its top.
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) {
      y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    } else if (format & DT_BOTTOM) {
      y = rect->bottom - lineHeight;
    }
  }
  for (std::wstring_view line : lines) {
    const int width = font->Measure(line);
    int x = rect->left;
    if (format & DT_CENTER) {
      x = rect->left + (rect->right - rect->left - width) / 2;
    } else if (format & DT_RIGHT) {
      x = rect->right - width;
    }
    DrawTextLine(*c, painter, *font, x, y, line, nullptr);
    y += lineHeight;
  }
  return total;
}

namespace krv {

// Shares ownership, so the font stays usable by the caller even after the handle has been deleted.
std::shared_ptr<const Font> FontOf(HFONT font) {
  FontObject* f = gdi::FontObj(font);
  return f ? f->font : nullptr;
}

}  // namespace krv

// Fonts: faces found through fontconfig, glyphs rasterised by FreeType as grey-level coverage
// (blended onto whatever lies below in the text colour) and cached per font, since text is
// drawn on every paint.
//
// Face names map to installed families: "ＭＳ ゴシック" and "ＭＳ　ゴシック" (either space) to
// IPAGothic, "ＭＳ Ｐゴシック" to IPAPGothic, and every other name to the fallback IPAPGothic.
// Bold (weight 600 and above) uses the family's bold face when fontconfig has one; otherwise
// FreeType widens each stroke of the outline by a small fraction of a pixel (1/56 of the em),
// which keeps counters open at small sizes, and the advances stay those of the regular face.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/error_or.h"
#include "platform/gfx/painter.h"

namespace krv {

inline constexpr char kFallbackFamily[] = "IPAPGothic";
inline constexpr char kFontPackage[] = "fonts-ipafont-gothic";

struct FontRequest {
  std::wstring face;
  // As a LOGFONT's height: negative = character (em) height in pixels, positive = cell height
  // (ascent + descent), 0 = 12-pixel characters. Beyond 1000 pixels either way is refused.
  int height = 0;
  int weight = 400;
};

struct Glyph {
  Coverage picture;           // from the picture's top-left corner
  int left = 0;               // from the pen position to the picture's left column
  int top = 0;                // from the baseline up to the picture's top row
  int advance = 0;
};

class Font {
 public:
  // Finds and opens the face. Fonts are shared: the same request gives the same font.
  static ErrorOr<std::shared_ptr<const Font>> Open(const FontRequest& request);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const std::string& family() const;  // the installed family used, e.g. "IPAGothic"
  bool syntheticBold() const;
  int emPixels() const;
  int ascent() const;   // baseline to the top of the cell
  int descent() const;  // baseline to the bottom of the cell
  int height() const { return ascent() + descent(); }
  int averageWidth() const;  // advance of 'x'
  int maxWidth() const;      // the face's widest advance at this size
  // Rows of the underline counted down from the baseline (first row >= 1), and its thickness.
  int underlineOffset() const;
  int underlineThickness() const;

  // Cached after the first use; a character the face lacks gets the face's missing-glyph box.
  const Glyph& GlyphFor(char32_t c) const;
  // Sum of the advances.
  int Measure(std::wstring_view text) const;

  struct Impl;

 private:
  explicit Font(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_impl;
};

// The family a face name maps to (see the top of this file).
std::string FamilyForFace(std::wstring_view face);

// Checks that every family the mapping can give is installed; the error is the one message
// that names the package to install. Programs call it at start.
ErrorOr<void> CheckFonts();

// Makes fontconfig read `configFile` instead of the system's configuration (an empty path goes
// back to the system's), so a test can see what happens when the fonts are missing. Fonts
// already open stay usable.
void UseFontConfiguration(const std::filesystem::path& configFile);

// Draws `text` with the pen starting at x on the baseline y. `advances`, when given, replaces
// each character's advance. Returns the pen's x after the text.
int DrawString(Painter& painter, const Font& font, int x, int baseline, std::wstring_view text,
               Pixel colour, const int* advances = nullptr);

}  // namespace krv

/*
 * Turns font requests into shared Font objects and draws text with them. Font::Open maps the face
 * name to a family, has fontconfig locate its file, opens that with FreeType and works out the
 * pixel metrics; glyphs are rendered when first asked for. One process-wide table holds the
 * fontconfig configuration, the FreeType library and the opened fonts under its mutex, and each
 * font guards its own glyphs with another. Open takes the font's mutex while holding the table's,
 * so code holding a font's mutex must not call into the table.
 */
#include "platform/gfx/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

namespace krv {

namespace {

constexpr int kDefaultEmPixels = 12;
constexpr int kBoldWeight = 600;
constexpr int kMaxPixels = 1000;

// Outlines, not the faces' one-bit bitmaps, autohinted so that stems sit on whole pixels, and
// rendered grey: one-bit pixels close the counters of M, m and N at the pages' sizes.
// Synthetic bold widens strokes by a fraction of the em: well under a pixel at the pages' small
// sizes, so counters stay open; the advance stays, so fixed-pitch text keeps its columns.
constexpr int kBoldWideningEmDivisor = 56;

constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_BITMAP | FT_LOAD_FORCE_AUTOHINT | FT_LOAD_TARGET_NORMAL;

// Owns the FreeType library. After a failed start get() returns null, which Open tests before
// using it.
class FreeType {
 public:
  FreeType() {
    if (FT_Init_FreeType(&m_library) != 0) m_library = nullptr;
  }
  ~FreeType() {
    if (m_library) FT_Done_FreeType(m_library);
  }
  FreeType(const FreeType&) = delete;
  FreeType& operator=(const FreeType&) = delete;
  FT_Library get() const { return m_library; }

 private:
  FT_Library m_library = nullptr;
};

class FontConfig {
 public:
  explicit FontConfig(const std::filesystem::path& file) {
    if (file.empty()) {
      m_config = FcInitLoadConfigAndFonts();
      return;
    }
    m_config = FcConfigCreate();
    // FcTrue makes an unreadable file an error. If either step fails, the partly built
    // configuration is dropped and get() returns null, which Locate reports.
    if (m_config && (!FcConfigParseAndLoad(m_config, ToFc(file.c_str()), FcTrue) ||
                     !FcConfigBuildFonts(m_config))) {
      FcConfigDestroy(m_config);
      m_config = nullptr;
    }
  }
  ~FontConfig() {
    if (m_config) FcConfigDestroy(m_config);
  }
  FontConfig(const FontConfig&) = delete;
  FontConfig& operator=(const FontConfig&) = delete;
  FcConfig* get() const { return m_config; }

  static const FcChar8* ToFc(const char* s) { return reinterpret_cast<const FcChar8*>(s); }

 private:
  FcConfig* m_config = nullptr;
};

struct Located {
  std::string file;
  int index = 0;
  bool boldFace = false;
};

std::string MissingFamily(const std::string& family) {
  return "font family " + family + " not found by fontconfig; install the Debian package " +
         kFontPackage;
}

// Asks fontconfig for the best match and accepts it only if it carries the wanted family name.
// Callers hold the font table's mutex, since the configuration is shared.
ErrorOr<Located> Locate(FcConfig* config, const std::string& family, bool bold) {
  Located out;
  if (!config) {
    return Error("fontconfig could not load its configuration, so " + MissingFamily(family));
  }
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, FontConfig::ToFc(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Both substitutions have to come before FcFontMatch, which expects a pattern already completed
  // by the configuration's rules and the defaults.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);

  // fontconfig always offers something; only the family asked for will do.
  bool found = false;
  FcChar8* value = nullptr;
  // A face may list several family names, for instance in different languages, so each is
  // compared. A null match skips the loop and leaves `found` false.
  for (int i = 0; match && FcPatternGetString(match, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
    if (FcStrCmpIgnoreCase(value, FontConfig::ToFc(family.c_str())) == 0) found = true;
  }
  FcChar8* file = nullptr;
  if (found && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    // The string belongs to `match`, so it is copied before the pattern is destroyed below.
    out.file = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(match, FC_INDEX, 0, &out.index);
    // fontconfig itself marks a regular face it offers for bold as one to embolden.
    int weight = FC_WEIGHT_REGULAR;
    FcBool embolden = FcFalse;
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden);
    out.boldFace = weight >= FC_WEIGHT_BOLD && !embolden;
  }
  if (match) FcPatternDestroy(match);
  if (!found || out.file.empty()) return Error(MissingFamily(family));
  return out;
}

using CacheKey = std::tuple<std::string, int, bool>;

// The mutex guards every other member. The cache holds strong references, so a font stays open
// after its last user drops it, until UseFontConfiguration clears the cache.
struct FontTable {
  std::mutex mutex;
  std::filesystem::path configFile;
  std::unique_ptr<FontConfig> config;
  std::shared_ptr<FreeType> freetype;
  std::map<CacheKey, std::shared_ptr<const Font>> cache;

  // Loads the configuration on first use; the caller must hold the mutex. A failed load is kept as
  // well, and is tried again only after UseFontConfiguration resets it.
  FcConfig* Config() {
    if (!config) config = std::make_unique<FontConfig>(configFile);
    return config->get();
  }
};

FontTable& TheFontTable() {
  static FontTable table;
  return table;
}

// Rounds to the nearest integer, halves away from zero: 5/2 gives 3 and -5/2 gives -3. `den` must
// not be zero.
int RoundDiv(long long num, long long den) {
  return static_cast<int>(std::llround(static_cast<double>(num) / static_cast<double>(den)));
}

// A rendered grey-level FreeType bitmap as coverage from 0 to 255.
Coverage CoverageOf(const FT_Bitmap& b) {
  Coverage c;
  c.width = static_cast<int>(b.width);
  c.rows = static_cast<int>(b.rows);
  c.values.resize(static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.rows));
  // The highest grey value: 256 levels give 255, which leaves the values unchanged. The lower
  // bound of 2 keeps the divisor at least 1.
  const int grays = std::max<int>(b.num_grays, 2) - 1;
  for (int y = 0; y < c.rows; ++y) {
    // FreeType's rows are `pitch` bytes apart, which can be more than the width; the output rows
    // are packed without padding.
    const unsigned char* row = b.buffer + static_cast<std::ptrdiff_t>(y) * b.pitch;
    std::uint8_t* out = c.values.data() + static_cast<std::size_t>(y) * c.width;
    for (int x = 0; x < c.width; ++x) out[x] = static_cast<std::uint8_t>(row[x] * 255 / grays);
  }
  return c;
}

}  // namespace

// Open fills in the fields before the font is shared; afterwards only `glyphs` and FreeType's
// state inside `face` change, both under `mutex`.
struct Font::Impl {
  std::shared_ptr<FreeType> freetype;  // outlives the face
  FT_Face face = nullptr;
  std::string family;
  bool syntheticBold = false;
  FT_Pos boldWidening = 0;  // 26.6 pixels added to each stroke's width by synthetic bold
  int em = 0;
  int ascent = 0;
  int descent = 0;
  int averageWidth = 0;
  int maxWidth = 0;
  int underlineOffset = 1;
  int underlineThickness = 1;
  mutable std::mutex mutex;
  mutable std::unordered_map<char32_t, Glyph> glyphs;

  // This body runs before the members are destroyed, so the library is still alive when the face
  // is closed.
  ~Impl() {
    if (face) FT_Done_Face(face);
  }

  // Needs exclusive use of the face, because each load overwrites its single glyph slot. A failed
  // load gives an empty glyph with advance 0; a failed rendering keeps the advance, so the pen
  // still moves.
  Glyph Render(char32_t c) const {
    Glyph g;
    if (FT_Load_Char(face, c, kLoadFlags) != 0) return g;
    FT_GlyphSlot slot = face->glyph;
    // The unhinted advance: the hinter may stretch a glyph by a pixel, and fixed-pitch text must
    // keep its columns.
    g.advance = static_cast<int>((slot->linearHoriAdvance + 0x8000) >> 16);
    if (syntheticBold && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      FT_Outline_EmboldenXY(&slot->outline, boldWidening, 0);
    }
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return g;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.picture = CoverageOf(slot->bitmap);
    return g;
  }
};

Font::Font(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
Font::~Font() = default;

const std::string& Font::family() const { return m_impl->family; }
bool Font::syntheticBold() const { return m_impl->syntheticBold; }
int Font::emPixels() const { return m_impl->em; }
int Font::ascent() const { return m_impl->ascent; }
int Font::descent() const { return m_impl->descent; }
int Font::averageWidth() const { return m_impl->averageWidth; }
int Font::maxWidth() const { return m_impl->maxWidth; }
int Font::underlineOffset() const { return m_impl->underlineOffset; }
int Font::underlineThickness() const { return m_impl->underlineThickness; }

// The reference stays valid after the lock is released: entries are not erased while the font
// lives, and an unordered_map does not move its elements when it grows. Failed glyphs are cached
// too.
const Glyph& Font::GlyphFor(char32_t c) const {
  std::lock_guard lock(m_impl->mutex);
  auto it = m_impl->glyphs.find(c);
  if (it == m_impl->glyphs.end()) it = m_impl->glyphs.emplace(c, m_impl->Render(c)).first;
  return it->second;
}

int Font::Measure(std::wstring_view text) const {
  int width = 0;
  for (wchar_t c : text) width += GlyphFor(static_cast<char32_t>(c)).advance;
  return width;
}

ErrorOr<std::shared_ptr<const Font>> Font::Open(const FontRequest& request) {
  // Checking the range first also keeps the negation and the conversions of the height below from
  // overflowing.
  if (request.height < -kMaxPixels || request.height > kMaxPixels) {
    return Error("font height " + std::to_string(request.height) + " is beyond " +
                 std::to_string(kMaxPixels) + " pixels");
  }
  const std::string family = FamilyForFace(request.face);
  const bool bold = request.weight >= kBoldWeight;
  FontTable& r = TheFontTable();
  std::lock_guard lock(r.mutex);
  // Weights collapse to bold or not, so 400 and 500 share a font. Heights are kept as requested,
  // so 0 and -12 get separate entries though both mean 12-pixel characters.
  const CacheKey key{family, request.height, bold};
  if (auto it = r.cache.find(key); it != r.cache.end()) return it->second;

  const Located where = TRY(Locate(r.Config(), family, bold));
  if (!r.freetype) r.freetype = std::make_shared<FreeType>();
  if (!r.freetype->get()) return Error("FreeType could not be initialised");

  auto impl = std::make_unique<Impl>();
  impl->freetype = r.freetype;
  if (FT_New_Face(r.freetype->get(), where.file.c_str(), where.index, &impl->face) != 0) {
    // Keeps ~Impl from closing a face that was not opened.
    impl->face = nullptr;
    return Error("FreeType cannot read the font file " + where.file +
                 "; reinstall the Debian package " + kFontPackage);
  }
  FT_Face face = impl->face;
  impl->family = family;
  impl->syntheticBold = bold && !where.boldFace;

  const long long upem = face->units_per_EM > 0 ? face->units_per_EM : 1000;
  const long long asc = face->ascender;
  const long long desc = -static_cast<long long>(face->descender);
  // A positive height is the whole cell. With 1000 units per em, ascender 900 and descender 300,
  // height 24 gives em 20, ascent 18 and descent 6. Taking the descent as the remainder makes the
  // two add up to the height despite rounding.
  if (request.height > 0 && asc + desc > 0) {
    impl->em = std::max(1, RoundDiv(request.height * upem, asc + desc));
    impl->ascent = RoundDiv(request.height * asc, asc + desc);
    impl->descent = request.height - impl->ascent;
  } else {
    // Here the em is given directly. In the same face, height -12 gives em 12, ascent 11 (from
    // 10.8) and descent 4 (from 3.6).
    impl->em = request.height < 0   ? -request.height
               : request.height > 0 ? request.height
                                    : kDefaultEmPixels;
    impl->ascent = RoundDiv(impl->em * asc, upem);
    impl->descent = RoundDiv(impl->em * desc, upem);
  }
  // In 1/64 pixels: em 12 gives 768 / 56 = 13, about a fifth of a pixel.
  impl->boldWidening = impl->em * 64 / kBoldWideningEmDivisor;
  // The size must be set before max_advance is read and before any glyph is loaded, as both depend
  // on it.
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(impl->em)) != 0) {
    return Error("FreeType cannot size " + family + " to " + std::to_string(impl->em) +
                 " pixels");
  }
  impl->underlineThickness =
      std::max(1, RoundDiv(impl->em * static_cast<long long>(face->underline_thickness), upem));
  // FreeType gives positions below the baseline as negative, hence the sign change. The minimum of
  // 1 keeps the line below the baseline.
  impl->underlineOffset =
      std::max(1, RoundDiv(-impl->em * static_cast<long long>(face->underline_position), upem));
  // Rounds 26.6 fixed point up to whole pixels: 12.5 is 800, and (800 + 63) >> 6 is 13.
  impl->maxWidth = static_cast<int>((face->size->metrics.max_advance + 63) >> 6);

  std::shared_ptr<const Font> font(new Font(std::move(impl)));
  font->m_impl->averageWidth = font->GlyphFor(U'x').advance;
  // Added only once every step has succeeded, so a failed Open leaves no entry behind.
  r.cache.emplace(key, font);
  return font;
}

// The comparison is exact, so a half-width spelling such as "MS Gothic" gets the fallback.
std::string FamilyForFace(std::wstring_view face) {
  if (face == L"ＭＳ ゴシック" || face == L"ＭＳ　ゴシック") return "IPAGothic";
  if (face == L"ＭＳ Ｐゴシック") return "IPAPGothic";
  return kFallbackFamily;
}

ErrorOr<void> CheckFonts() {
  FontTable& r = TheFontTable();
  std::lock_guard lock(r.mutex);
  // Keep this list in step with the families FamilyForFace can return.
  for (const char* family : {"IPAGothic", "IPAPGothic"}) TRY(Locate(r.Config(), family, false));
  return {};
}

void UseFontConfiguration(const std::filesystem::path& configFile) {
  FontTable& r = TheFontTable();
  std::lock_guard lock(r.mutex);
  r.configFile = configFile;
  // Configuration and cache go together, or fonts found earlier would hide the new configuration.
  // The FreeType library stays.
  r.config.reset();
  r.cache.clear();
}

// `advances`, if given, needs an entry for each element of `text`. A glyph's top counts upwards,
// so baseline 20 and top 9 put its first row at y 11.
int DrawString(Painter& painter, const Font& font, int x, int baseline, std::wstring_view text,
               Pixel colour, const int* advances) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Glyph& g = font.GlyphFor(static_cast<char32_t>(text[i]));
    painter.DrawCoverage(x + g.left, baseline - g.top, g.picture, colour);
    x += advances ? advances[i] : g.advance;
  }
  return x;
}

}  // namespace krv

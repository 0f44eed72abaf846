// Text through FreeType: placement, extents, blending, clipping, underline, bold, face mapping,
// heights and the clear error when the fonts are missing.
#include "platform/core/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include "platform/gfx/font.h"
#include "platform/gfx/gdi.h"
#include "tests/support/temp_root.h"

namespace {

// Paper and ink differ in all three channels: towards the ink red and green fall from 230 to 0
// while blue rises from 230 to 255. Red has the long span, so the bold test uses its loss as the
// measure of ink.
constexpr krv::Pixel kPaper = krv::MakePixel(230, 230, 230);
constexpr COLORREF kInk = RGB(0, 0, 255);

// A negative height asks for the em size and a positive one for the cell height. The caller owns
// the handle: Page deletes the font it is given, while tests that call this directly delete it
// themselves.
HFONT Gothic(int height, int weight = FW_NORMAL, bool underline = false,
             const wchar_t* face = L"ＭＳ　ゴシック") {
  return CreateFont(height, 0, 0, 0, weight, FALSE, underline, FALSE, DEFAULT_CHARSET, 0, 0, 0,
                    FF_SWISS, face);
}

// A paper surface and a context on it with `font` selected, blue text, transparent background.
class Page {
 public:
  // Takes over `font` and deletes it in the destructor, so each Page needs a handle of its own.
  // The previously selected font is kept because it has to go back before that deletion.
  Page(int w, int h, HFONT font) : surface(w, h, kPaper), m_font(font) {
    dc = krv::CreateSurfaceDC(surface, {0, 0}, {0, 0, w, h});
    m_old = SelectObject(dc, font);
    SetTextColor(dc, kInk);
    SetBkMode(dc, TRANSPARENT);
  }
  // The order matters: GDI does not delete a font that is still selected, so the old one returns
  // first. The context goes before `surface`, which as a member outlives this body.
  ~Page() {
    SelectObject(dc, m_old);
    DeleteDC(dc);
    DeleteObject(m_font);
  }
  // The length is passed explicitly, so an empty string is a valid call that draws no glyphs; the
  // ETO_OPAQUE check relies on that. A failed ASSERT_TRUE leaves this helper but not the test that
  // called it.
  void Text(int x, int y, const std::wstring& s, UINT options = 0, const RECT* r = nullptr) {
    ASSERT_TRUE(ExtTextOut(dc, x, y, options, r, s.c_str(), static_cast<UINT>(s.size()), nullptr));
  }
  SIZE Extent(const std::wstring& s) {
    SIZE size{};
    EXPECT_TRUE(GetTextExtentPoint32(dc, s.c_str(), static_cast<int>(s.size()), &size));
    return size;
  }
  // Whether `p` is `from`, `to` or a blend of the two: each channel between theirs, all of them
  // the same share of the way (to within rounding).
  static bool Between(krv::Pixel p, krv::Pixel from, krv::Pixel to) {
    // Each row holds the pixel's value, the start and the end of one channel. Halfway from paper
    // to ink, red is 115, which gives (115 - 230) / (0 - 230) = 0.5, and blue is 242, which gives
    // 12 / 25 = 0.48.
    const int channels[3][3] = {{krv::RedOf(p), krv::RedOf(from), krv::RedOf(to)},
                                {krv::GreenOf(p), krv::GreenOf(from), krv::GreenOf(to)},
                                {krv::BlueOf(p), krv::BlueOf(from), krv::BlueOf(to)}};
    // Negative means that no channel has given a share yet; real shares lie between 0 and 1
    // because of the range check below.
    double share = -1;
    for (const auto& c : channels) {
      if (c[0] < std::min(c[1], c[2]) || c[0] > std::max(c[1], c[2])) return false;
      // A channel that is the same at both ends has no share and would divide by zero. The range
      // check has already forced the pixel to that value.
      if (c[1] == c[2]) continue;
      const double s = double(c[0] - c[1]) / (c[2] - c[1]);
      // One level of a narrow channel is a large share, so the tolerance grows as the span
      // shrinks: for paper to ink it is 2/230 + 1/255, about 0.013, in green and 2/25 + 1/255,
      // about 0.084, in blue. Blue comes last, so its coarse share is not the measure for another
      // channel.
      if (share >= 0 && std::abs(s - share) > 2.0 / std::abs(c[2] - c[1]) + 1.0 / 255) return false;
      share = s;
    }
    return true;
  }
  // Counts pixels that differ from the paper at all, however faintly. The right and bottom bounds
  // are exclusive, and the range goes to the surface unchecked, so callers keep it inside.
  int Inked(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) n += surface.at(x, y) != kPaper;
    }
    return n;
  }

  // The context draws into this member, so it has to exist before the constructor body creates
  // `dc`.
  krv::Surface surface;
  HDC dc;

 private:
  HFONT m_font;
  HGDIOBJ m_old;
};

TEST(Text, JapaneseWithAnIdeographicSpaceIsBlendedInsideItsExtent) {
  const std::wstring text = L"ＭＳ　ゴシック";
  // The text runs from x 3 to 107, so the 130 pixel surface leaves bare paper on both sides where
  // stray ink would show.
  Page page(130, 24, Gothic(-15));
  const SIZE extent = page.Extent(text);
  EXPECT_EQ(extent.cx, 7 * 15);  // every full-width character is one em wide
  TEXTMETRIC tm{};
  ASSERT_TRUE(GetTextMetrics(page.dc, &tm));
  EXPECT_EQ(extent.cy, tm.tmHeight);

  page.Text(3, 2, text);
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 130; ++x) {
      const krv::Pixel p = page.surface.at(x, y);
      ASSERT_TRUE(Page::Between(p, kPaper, krv::MakePixel(0, 0, 255))) << "not a blend at " << x
                                                                       << "," << y;
      if (p != kPaper) {
        EXPECT_TRUE(x >= 3 && x < 3 + extent.cx && y >= 2 && y < 2 + extent.cy) << x << "," << y;
      }
    }
  }
  // Cell i starts at 3 + 15 * i, so the space, character 2, covers x 33 to 47 and has to stay
  // bare.
  for (int i = 0; i < 7; ++i) {
    const int inked = page.Inked(3 + 15 * i, 0, 3 + 15 * (i + 1), 24);
    if (i == 2) {
      EXPECT_EQ(inked, 0) << "the ideographic space";
    } else {
      EXPECT_GT(inked, 10) << "character " << i;
    }
  }

  // The same as its two halves drawn on their own, one after the other.
  Page halves(130, 24, Gothic(-15));
  halves.Text(3, 2, L"ＭＳ");
  // 45 is three em widths: the two letters and the space that is left out here. Equal surfaces
  // show that the space adds nothing but its advance and that a glyph looks the same whatever came
  // before it.
  halves.Text(3 + 45, 2, L"ゴシック");
  EXPECT_EQ(page.surface, halves.surface);
}

TEST(Text, HalfWidthCharactersOfTheFixedFaceAreHalfAnEm) {
  struct Case {
    const wchar_t* face;
    std::wstring text;
    bool fixed;
  };
  const Case cases[] = {
      {L"ＭＳ ゴシック", L"A/D il", true},
      {L"ＭＳ　ゴシック", L"SAMPLINGRATE 1.02 ", true},
      {L"ＭＳ Ｐゴシック", L"il", false},
  };
  for (const Case& c : cases) {
    // An em of 16 makes half an em a whole 8 pixels, free of rounding. Nothing is drawn, so the
    // surface may be smaller than the text.
    Page page(10, 10, Gothic(-16, FW_NORMAL, false, c.face));
    const LONG cx = page.Extent(c.text).cx;
    if (c.fixed) {
      // "A/D il" has six characters and measures 48; the second text has 18 with its trailing
      // space and measures 144, so spaces count like letters.
      EXPECT_EQ(cx, static_cast<LONG>(8 * c.text.size())) << krv::ToUtf8(c.face);
    } else {
      EXPECT_LT(cx, static_cast<LONG>(8 * c.text.size()));  // proportional: narrow letters
    }
  }
}

TEST(Text, EtoClippedKeepsTheTextInsideTheRectangle) {
  const std::wstring text = L"Sampling Data";
  Page whole(120, 20, Gothic(-15, FW_BOLD));
  whole.Text(5, 2, text);
  Page clipped(120, 20, Gothic(-15, FW_BOLD));
  // The text starts at (5, 2), so this rectangle cuts into it from the left and from the top.
  const RECT r{10, 4, 50, 12};
  clipped.Text(5, 2, text, ETO_CLIPPED, &r);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 120; ++x) {
      const bool inside = x >= 10 && x < 50 && y >= 4 && y < 12;
      // Inside, the picture must equal the unclipped one pixel for pixel, so clipping may neither
      // shift the glyphs nor blend them differently.
      EXPECT_EQ(clipped.surface.at(x, y), inside ? whole.surface.at(x, y) : kPaper)
          << x << "," << y;
    }
  }
  // Without this the loop would also pass if both pages had stayed empty.
  EXPECT_GT(clipped.Inked(10, 4, 50, 12), 0);

  // ETO_OPAQUE fills the rectangle with the background colour first.
  Page opaque(40, 20, Gothic(-12));
  SetBkColor(opaque.dc, RGB(0, 0, 0));
  const RECT box{2, 2, 30, 18};
  // With no glyphs the fill is all there is to count. Right and bottom are exclusive, which gives
  // (30 - 2) * (18 - 2) = 448 pixels.
  opaque.Text(4, 4, L"", ETO_OPAQUE, &box);
  EXPECT_EQ(opaque.Inked(0, 0, 40, 20), 28 * 16);
  EXPECT_EQ(opaque.surface.at(2, 2), 0u);
}

TEST(Text, OpaqueModeFillsTheTextCellWithTheBackground) {
  Page page(60, 30, Gothic(-12));
  SetBkMode(page.dc, OPAQUE);
  SetBkColor(page.dc, RGB(0, 0, 0));
  page.Text(4, 5, L"COM 3");
  const SIZE e = page.Extent(L"COM 3");
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 60; ++x) {
      const bool cell = x >= 4 && x < 4 + e.cx && y >= 5 && y < 5 + e.cy;
      const krv::Pixel p = page.surface.at(x, y);
      // Black, blue and their blends all have red 0, so no cell pixel can match the paper by
      // chance and the comparison outlines the cell exactly.
      EXPECT_EQ(p != kPaper, cell) << x << "," << y;
      if (cell) {
        // From black to blue, red and green must stay 0 and blue may take any level.
        EXPECT_TRUE(Page::Between(p, 0u, krv::MakePixel(0, 0, 255))) << x << "," << y;
      }
    }
  }
}

TEST(Text, UnderlineIsOneFullRowBelowTheBaseline) {
  const std::wstring text = L"GPIO";
  // Starting at x 25 leaves paper on the left, so a line that began too early would be seen.
  Page plain(60, 24, Gothic(-15, FW_BOLD));
  plain.Text(25, 2, text);
  Page lined(60, 24, Gothic(-15, FW_BOLD, true));
  lined.Text(25, 2, text);
  TEXTMETRIC tm{};
  GetTextMetrics(lined.dc, &tm);
  EXPECT_TRUE(tm.tmUnderlined);
  const int width = lined.Extent(text).cx;
  int changedRows = 0;
  for (int y = 0; y < 24; ++y) {
    bool differs = false;
    for (int x = 0; x < 60; ++x) differs |= plain.surface.at(x, y) != lined.surface.at(x, y);
    if (!differs) continue;
    ++changedRows;
    // The text's top is row 2, so the last row above the baseline is 2 + tmAscent - 1 and the line
    // has to lie below that.
    EXPECT_GT(y, 2 + tm.tmAscent - 1);  // below the baseline
    for (int x = 0; x < 60; ++x) {
      const bool under = x >= 25 && x < 25 + width;
      // The line is full ink over the whole advance width and ends there. GPIO has no descenders,
      // so the rest of that row is paper.
      EXPECT_EQ(lined.surface.at(x, y), under ? krv::MakePixel(0, 0, 255) : kPaper)
          << x << "," << y;
    }
  }
  // Also fails when the two pictures are equal, in which case the loop above checks nothing.
  EXPECT_EQ(changedRows, 1);
}

TEST(Text, BoldDarkensEveryGlyphAndKeepsItsAdvance) {
  const std::wstring text = L"Port Aｼﾝｸﾞﾙ入力";
  Page normal(200, 24, Gothic(-13));
  Page bold(200, 24, Gothic(-13, FW_BOLD));
  // Equal widths mean that a change of weight does not move the text that follows.
  EXPECT_EQ(bold.Extent(text).cx, normal.Extent(text).cx);
  for (wchar_t c : text) {
    if (c == L' ') continue;
    // Each character gets surfaces of its own, so a neighbour's ink cannot hide a loss or pass for
    // a gain.
    Page n(30, 24, Gothic(-13));
    Page b(30, 24, Gothic(-13, FW_BOLD));
    n.Text(8, 2, std::wstring(1, c));
    b.Text(8, 2, std::wstring(1, c));
    int gained = 0;
    for (int y = 0; y < 24; ++y) {
      for (int x = 0; x < 30; ++x) {
        // Blue ink on grey paper: the less red, the more ink.
        const int inkN = krv::RedOf(kPaper) - krv::RedOf(n.surface.at(x, y));
        const int inkB = krv::RedOf(kPaper) - krv::RedOf(b.surface.at(x, y));
        // The widened outline is sampled afresh, so an edge pixel may come out a shade lighter.
        EXPECT_GE(inkB, inkN - krv::RedOf(kPaper) / 10)
            << "bold lost ink of " << static_cast<int>(c) << " at " << x << "," << y;
        // Sums the gains alone; pixels that became lighter do not cancel them.
        gained += std::max(0, inkB - inkN);
        // Well under a pixel: no ink a whole pixel beyond the regular glyph's.
        const bool nearRegular = n.Inked(std::max(0, x - 1), y, std::min(30, x + 2), y + 1) > 0;
        EXPECT_TRUE(inkB == 0 || nearRegular) << static_cast<int>(c) << " at " << x << "," << y;
      }
    }
    // 115 is half the red of one fully inked pixel, gathered over the whole glyph, so rounding in
    // a pixel or two does not count as bold.
    EXPECT_GT(gained, krv::RedOf(kPaper) / 2) << "bold adds ink to " << static_cast<int>(c);
  }
}

TEST(Fonts, FaceNamesMapToTheIpaFamilies) {
  struct Case {
    const wchar_t* face;
    const char* family;
  };
  const Case cases[] = {
      {L"ＭＳ ゴシック", "IPAGothic"},
      {L"ＭＳ　ゴシック", "IPAGothic"},
      {L"ＭＳ Ｐゴシック", "IPAPGothic"},
      {L"Tahoma", "IPAPGothic"},
      {L"", "IPAPGothic"},
      {L"MS Gothic", "IPAPGothic"},
  };
  // The two spellings with full-width letters, with either kind of space, give the fixed family;
  // the ASCII "MS Gothic", an empty name and an unrelated face all fall back to the proportional
  // one.
  for (const Case& c : cases) {
    HFONT font = Gothic(-12, FW_NORMAL, false, c.face);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(krv::FontOf(font)->family(), c.family);
    DeleteObject(font);
  }
}

TEST(Fonts, NegativeHeightIsTheCharacterAndPositiveTheCell) {
  for (int h : {8, 10, 12, 13, 15, 30}) {
    HFONT byChar = Gothic(-h);
    HFONT byCell = Gothic(h);
    EXPECT_EQ(krv::FontOf(byChar)->emPixels(), h);
    EXPECT_EQ(krv::FontOf(byCell)->height(), h);
    DeleteObject(byChar);
    DeleteObject(byCell);
  }
  // Height 0 asks for the default size, which is an em of 12 pixels here.
  HFONT standard = Gothic(0);
  EXPECT_EQ(krv::FontOf(standard)->emPixels(), 12);
  DeleteObject(standard);

  // A new context starts with the system font.
  krv::Surface s(1, 1);
  HDC dc = krv::CreateSurfaceDC(s, {0, 0}, {0, 0, 1, 1});
  LOGFONT lf{};
  // GetObject returns the number of bytes it filled, so the full size shows that the face name
  // read next was written.
  ASSERT_EQ(GetObject(GetStockObject(SYSTEM_FONT), sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_EQ(std::wstring(lf.lfFaceName), L"ＭＳ Ｐゴシック");
  TEXTMETRIC tm{};
  ASSERT_TRUE(GetTextMetrics(dc, &tm));
  // The cell height less the internal leading is the em height, so this checks the size of the
  // font the new context holds.
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 12);
  DeleteDC(dc);
}

TEST(DrawText, AlignsInTheRectangleLikeTextAtTheComputedPoint) {
  struct Case {
    UINT format;
    int x, y;  // where ExtTextOut must put the text for the same picture; -1 = computed
  };
  const std::wstring text = L"CHANNEL 0";
  // Used for measuring alone, so one pixel is enough.
  Page probe(1, 1, Gothic(-10));
  const SIZE e = probe.Extent(text);
  const RECT box{10, 5, 110, 35};
  // The box is 100 wide and 30 high, and halves round down: an extent of 45 would be centred at 10
  // + 55 / 2 = 37 and right-aligned at 65.
  const Case cases[] = {
      {DT_LEFT | DT_SINGLELINE, 10, 5},
      {DT_CENTER | DT_SINGLELINE, 10 + (100 - e.cx) / 2, 5},
      {DT_RIGHT | DT_SINGLELINE, 110 - e.cx, 5},
      {DT_CENTER | DT_VCENTER | DT_SINGLELINE, 10 + (100 - e.cx) / 2, 5 + (30 - e.cy) / 2},
      {DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, 110 - e.cx, 35 - e.cy},
  };
  for (const Case& c : cases) {
    Page drawn(120, 40, Gothic(-10));
    RECT r = box;
    // A length of -1 means that the string ends at its null. The result is the height of the line
    // whatever the vertical alignment.
    EXPECT_EQ(DrawText(drawn.dc, text.c_str(), -1, &r, c.format), e.cy);
    Page placed(120, 40, Gothic(-10));
    placed.Text(c.x, c.y, text);
    EXPECT_EQ(drawn.surface, placed.surface) << c.format;
  }

  // Lines break at "\n"; DT_CALCRECT measures without drawing.
  Page page(120, 60, Gothic(-10));
  // Starts empty to show that DT_CALCRECT sets the size itself: the right edge comes from the
  // longer first line and the bottom from two line heights, with "\r\n" counted as a single break.
  RECT r{0, 0, 0, 0};
  const wchar_t* two = L"CHANNEL 0\r\nCH 1";
  EXPECT_EQ(DrawText(page.dc, two, -1, &r, DT_CALCRECT), 2 * e.cy);
  EXPECT_EQ(r.right, e.cx);
  EXPECT_EQ(r.bottom, 2 * e.cy);
  EXPECT_EQ(page.Inked(0, 0, 120, 60), 0);
  RECT narrow{0, 0, 30, 60};
  DrawText(page.dc, two, -1, &narrow, DT_LEFT);
  // Ink in the second row shows that the text after the break was drawn, which the clipping check
  // below could not tell.
  EXPECT_GT(page.Inked(0, e.cy, 30, 2 * e.cy), 0);
  EXPECT_EQ(page.Inked(30, 0, 120, 60), 0);  // clipped to the rectangle
}

TEST(Fonts, MissingFontsGiveOneErrorNamingThePackage) {
  krv::test::TempRoot root;
  const auto config = root.path() / "fonts.conf";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the configuration is loaded. The font directory named in it is not created.
  std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig><dir>"
                        << (root.path() / "none").string() << "</dir><cachedir>"
                        << (root.path() / "cache").string() << "</cachedir></fontconfig>\n";
  krv::UseFontConfiguration(config);
  const std::string check = krv::ErrorMessageOf(krv::CheckFonts());
  HFONT font = Gothic(-17);
  // Read straight after the failed creation, before another call can replace the code.
  const DWORD lastError = GetLastError();
  const std::string error =
      krv::ErrorMessageOf(krv::Font::Open({L"ＭＳ　ゴシック", -17, FW_NORMAL}));
  // The default configuration returns before the results are checked, so the outcome of the checks
  // cannot leave later tests without fonts.
  krv::UseFontConfiguration({});

  EXPECT_NE(check.find("fonts-ipafont-gothic"), std::string::npos) << check;
  EXPECT_EQ(font, nullptr);
  EXPECT_EQ(lastError, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_NE(error.find("IPAGothic"), std::string::npos) << error;
  EXPECT_NE(error.find("fonts-ipafont-gothic"), std::string::npos) << error;
  EXPECT_EQ(krv::ErrorMessageOf(krv::CheckFonts()), "");
  // The same request that failed above now succeeds, so a failure is not remembered once the fonts
  // are back.
  HFONT again = Gothic(-17);
  EXPECT_NE(again, nullptr);
  DeleteObject(again);
}

}  // namespace

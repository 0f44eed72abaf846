// The waveform graph pixel by pixel, on small areas of the screen: each picture is written as
// text, one character a pixel (see Glyph).
#include "app/ad/wave_graph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/runtime.h"

namespace {

using Picture = std::vector<std::string>;

// '.' black, 'T' the trace, 'g' the grid, '+' both OR-combined; '?' anything else.
char Glyph(krv::Pixel p) {
  switch (p) {
    case krv::MakePixel(0, 0, 0):
      return '.';
    case krv::MakePixel(0, 255, 0):
      return 'T';
    case krv::MakePixel(80, 240, 80):
      return 'g';
    case krv::MakePixel(80, 255, 80):
      return '+';
    default:
      return '?';
  }
}

constexpr krv::Pixel kAround = krv::MakePixel(255, 0, 255);

// A bordered static of client size w x h on a visible pop-up, as the page's graph area is.
class AdGraph : public testing::Test {
 protected:
  void TearDown() override {
    graph.reset();
    area.DestroyWindow();
    if (m_top) DestroyWindow(m_top);
  }

  void Make(int w, int h) {
    m_top = CreateWindowEx(0, WC_STATIC, L"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr,
                           nullptr, nullptr, nullptr);
    HWND control = CreateWindowEx(0, WC_STATIC, L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10,
                                  w + 2, h + 2, m_top, nullptr, nullptr, nullptr);
    area.SubclassWindow(control);
    POINT origin{0, 0};
    ClientToScreen(control, &origin);
    m_origin = origin;
    m_w = w;
    m_h = h;
    // Whatever the graph must not touch.
    for (krv::Pixel& p : krv::ui::Screen().pixels()) p = kAround;
    graph = std::make_unique<CWaveGraph>(&area, 0, 0, w, h);
  }

  krv::Pixel At(int x, int y) const { return krv::ui::Screen().at(m_origin.x + x, m_origin.y + y); }

  Picture Shown() const {
    Picture rows;
    for (int y = 0; y < m_h; ++y) {
      std::string row;
      for (int x = 0; x < m_w; ++x) row += Glyph(At(x, y));
      rows.push_back(row);
    }
    return rows;
  }

  // Pixels of the screen outside the area that changed.
  int Spilled() const {
    const krv::Surface& screen = krv::ui::Screen();
    int n = 0;
    for (int y = 0; y < screen.height(); ++y) {
      for (int x = 0; x < screen.width(); ++x) {
        bool inside =
            x >= m_origin.x && x < m_origin.x + m_w && y >= m_origin.y && y < m_origin.y + m_h;
        n += !inside && screen.at(x, y) != kAround;
      }
    }
    return n;
  }

  CStatic area;
  std::unique_ptr<CWaveGraph> graph;

 private:
  HWND m_top = nullptr;
  POINT m_origin{};
  int m_w = 0;
  int m_h = 0;
};

// Five grid rows on a 12 x 10 area (2.5 V on row 0 ... 0.5 V on row 8; 0 V would be row 10),
// each dashed six on, four off from column 0.
const Picture kGridOnly = {
    "gggggg....gg",  //
    "............",  //
    "gggggg....gg",  //
    "............",  //
    "gggggg....gg",  //
    "............",  //
    "gggggg....gg",  //
    "............",  //
    "gggggg....gg",  //
    "............",  //
};

TEST_F(AdGraph, ConstructionBlackensTheAreaAndNothingElse) {
  Make(12, 10);
  EXPECT_EQ(Shown(), Picture(10, "............"));
  EXPECT_EQ(Spilled(), 0);
}

TEST_F(AdGraph, StartTraceSetsOnePixelInTheLastColumnUnderTheOrCombinedGrid) {
  Make(12, 10);
  graph->StartTrace(&area, 1.25);  // row 10 - trunc(5.5) = 5
  Picture expected = kGridOnly;
  expected[5] = "...........T";
  EXPECT_EQ(Shown(), expected);

  graph->StartTrace(&area, 1.0);  // on the 1.0 V line, under one of its dashes
  expected = kGridOnly;
  expected[6] = "gggggg....g+";
  EXPECT_EQ(Shown(), expected);
  EXPECT_EQ(At(11, 6), krv::MakePixel(80, 255, 80));
  EXPECT_EQ(Spilled(), 0);
}

struct RowCase {
  friend void PrintTo(const RowCase& c, std::ostream* os) { *os << c.volts << " V"; }
  double volts;
  std::optional<int> row;  // nullopt: not plotted
};

class AdGraphWorkedRows : public AdGraph, public testing::WithParamInterface<RowCase> {};

TEST_P(AdGraphWorkedRows, OfThePagesHeight) {
  Make(4, 124);
  graph->StartTrace(&area, GetParam().volts);
  std::optional<int> lit;
  int litCount = 0;
  for (int y = 0; y < 124; ++y) {
    const char c = Glyph(At(3, y));
    if (c == 'T' || c == '+') {
      lit = y;
      ++litCount;
    }
  }
  EXPECT_LE(litCount, 1);
  EXPECT_EQ(lit, GetParam().row) << GetParam().volts << " V";
}

INSTANTIATE_TEST_SUITE_P(
    Ad, AdGraphWorkedRows,
    testing::Values(RowCase{2.45, 2}, RowCase{1.2250, 63}, RowCase{0.0, 123}, RowCase{2.5, 0},
                    RowCase{-0.001, std::nullopt}, RowCase{2.6, std::nullopt},
                    RowCase{std::numeric_limits<double>::quiet_NaN(), std::nullopt},
                    RowCase{1e300, std::nullopt}, RowCase{-1e300, std::nullopt}));

TEST_F(AdGraph, GridRowsOfThePagesHeightLeaveOutTheZeroVoltLine) {
  Make(4, 124);
  graph->StartTrace(&area, 3.0);  // nothing plotted: only the grid shows
  std::vector<int> rows;
  for (int y = 0; y < 124; ++y) {
    if (Glyph(At(0, y)) == 'g') rows.push_back(y);
  }
  EXPECT_EQ(rows, (std::vector<int>{0, 25, 50, 74, 99}));
}

TEST_F(AdGraph, AnOutOfRangeStartLeavesOnlyTheGrid) {
  Make(12, 10);
  graph->StartTrace(&area, 1.25);
  for (double volts : {-0.001, 2.6}) {
    graph->StartTrace(&area, volts);
    EXPECT_EQ(Shown(), kGridOnly) << volts << " V";
  }
}

TEST_F(AdGraph, AFlatTraceEndsAtTheSecondLastColumn) {
  Make(12, 10);
  graph->StartTrace(&area, 1.25);
  for (int i = 0; i < 12 - 2; ++i) graph->AddSample(&area, 1.25);
  Picture expected = kGridOnly;
  expected[5] = ".TTTTTTTTTT.";
  EXPECT_EQ(Shown(), expected);

  // Scrolling on, column 0 stays black: older values have gone off the left edge.
  for (int i = 0; i < 5; ++i) graph->AddSample(&area, 1.25);
  EXPECT_EQ(Shown(), expected);
  EXPECT_EQ(Spilled(), 0);
}

TEST_F(AdGraph, ATraceOnAGridRowShowsThroughTheGapsAndBrightensTheDashes) {
  Make(12, 10);
  graph->StartTrace(&area, 1.0);
  for (int i = 0; i < 12 - 2; ++i) graph->AddSample(&area, 1.0);
  Picture expected = kGridOnly;
  expected[6] = "g+++++TTTT+g";
  EXPECT_EQ(Shown(), expected);
}

TEST_F(AdGraph, AJumpFromZeroToFullScaleSpansTheLastTwoColumns) {
  Make(12, 10);
  graph->StartTrace(&area, 0.0);  // row 9
  graph->AddSample(&area, 2.45);  // row 0: its own pixel is left for the next segment
  const Picture expected = {
      "gggggg....gg",  //
      "...........T",  //
      "gggggg....g+",  //
      "...........T",  //
      "gggggg....g+",  //
      "..........T.",  //
      "gggggg....+g",  //
      "..........T.",  //
      "gggggg....+g",  //
      "..........T.",  //
  };
  EXPECT_EQ(Shown(), expected);
}

// A value that is not plotted draws no segment to it, nor from it when it lies above the area.
struct GapCase {
  friend void PrintTo(const GapCase& c, std::ostream* os) { *os << c.volts << " V"; }
  double volts;
  Picture expected;
};

class AdGraphOutOfRange : public AdGraph, public testing::WithParamInterface<GapCase> {};

TEST_P(AdGraphOutOfRange, BreakTheTrace) {
  Make(12, 10);
  graph->StartTrace(&area, 1.25);
  graph->AddSample(&area, 1.25);
  graph->AddSample(&area, GetParam().volts);
  graph->AddSample(&area, 1.25);
  graph->AddSample(&area, 1.25);
  EXPECT_EQ(Shown(), GetParam().expected) << GetParam().volts << " V";
}

Picture GridWith(int row, const std::string& line) {
  Picture p = kGridOnly;
  p[static_cast<std::size_t>(row)] = line;
  return p;
}

INSTANTIATE_TEST_SUITE_P(
    Ad, AdGraphOutOfRange,
    testing::Values(
        // Above the area: no segment to it, none from it; only the newest segment shows.
        GapCase{3.0, GridWith(5, ".......T..T.")}, GapCase{1e300, GridWith(5, ".......T..T.")},
        GapCase{std::numeric_limits<double>::quiet_NaN(), GridWith(5, ".......T..T.")},
        // Just below 0 V: its row is the last one, so the next value is joined from there.
        GapCase{-0.001,
                [] {
                  Picture p = GridWith(5, ".......T..T.");
                  p[6] = "gggggg....+g";
                  p[7] = "..........T.";
                  p[8] = "gggggg...Tgg";
                  p[9] = ".........T..";
                  return p;
                }()},
        // Not plotted, but its row (10 - trunc(10.9) = 0) still lies on the area here, so the
        // next value is joined from the top row.
        GapCase{2.6,
                {
                    "gggggg...Tgg",  //
                    ".........T..",  //
                    "gggggg...Tgg",  //
                    "..........T.",  //
                    "gggggg....+g",  //
                    ".......T..T.",  //
                    "gggggg....gg",  //
                    "............",  //
                    "gggggg....gg",  //
                    "............",  //
                }}));

TEST_F(AdGraph, TheFirstRefreshClearsTheTraceAndLeavesZeroVoltsInTheCorner) {
  Make(12, 10);
  graph->StartTrace(&area, 1.25);
  graph->AddSample(&area, 1.25);
  graph->Refresh(&area);
  EXPECT_EQ(Shown(), GridWith(9, "...........T"));
}

TEST_F(AdGraph, LaterRefreshesRestoreTheTraceWithTheGridDrawnOverIt) {
  Make(12, 10);
  graph->Refresh(&area);
  graph->StartTrace(&area, 1.25);
  for (int i = 0; i < 2; ++i) graph->AddSample(&area, 1.25);
  for (int i = 0; i < 4; ++i) graph->AddSample(&area, 1.0);  // down onto the 1.0 V line
  const Picture played = GridWith(5, ".....TTT....");
  EXPECT_EQ(Shown(), [&] {
    Picture p = played;
    p[6] = "gggggg..TT+g";
    return p;
  }());

  // Whatever else painted the area, a refresh puts the trace back; on the screen the grid is
  // drawn straight over it, so trace pixels in the gaps of a dash are covered black.
  CDC* dc = area.GetDC();
  dc->FillSolidRect(0, 0, 12, 10, RGB(255, 255, 255));
  area.ReleaseDC(dc);
  graph->Refresh(&area);
  EXPECT_EQ(Shown(), played);
  graph->Refresh(&area);
  EXPECT_EQ(Shown(), played);

  // The trace layer kept every pixel: the next sample scrolls the whole trace on.
  graph->AddSample(&area, 1.0);
  EXPECT_EQ(Shown(), [] {
    Picture p = GridWith(5, "....TTT.....");
    p[6] = "gggggg.TTT+g";
    return p;
  }());
  EXPECT_EQ(Spilled(), 0);
}

TEST_F(AdGraph, MakingAndDroppingGraphsLeavesNoDrawingObjects) {
  Make(12, 10);
  graph.reset();
  const krv::GdiCounts before = krv::LiveGdiObjects();
  for (int i = 0; i < 3; ++i) {
    CWaveGraph another(&area, 0, 0, 12, 10);
    another.Refresh(&area);
    another.AddSample(&area, 1.0);
    another.Refresh(&area);
  }
  EXPECT_EQ(krv::LiveGdiObjects(), before);
}

}  // namespace

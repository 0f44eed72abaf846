// Legibility of the glyphs the pages draw, in every font the pages create: each glyph rendered
// alone keeps its counters open and its strokes apart, and look-alike pairs stay apart.
//
// A stroke is made of pixels nearer the text colour than the background, and strokes are apart
// where a lighter pixel lies between them; a counter is open where a path of pixels at most 40 %
// of the way to the text colour runs inside the glyph's walls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/text.h"
#include "platform/gfx/gdi.h"

namespace {

struct PageFont {
  int height;
  int weight;
  // Every text drawn in this font on some page (headers, captions, labels, list items, values).
  std::wstring texts;
};

const PageFont kPageFonts[] = {
    {-8, FW_NORMAL, L"2.5V 2.0 1.5 1.0 0.5   0"},
    {-10, FW_NORMAL, L"CHANNEL 0 1 SAMPLINGRATE 1.02 2.04 5.1 10.2 20.4 51 102 204 510 μｓｍｓ"},
    {-12, FW_NORMAL,
     L"ｼﾝｸﾞﾙｴﾝﾄﾞ入力 疑似差動入力 1.02 2.04 5.1 10.2 20.4 51 102 204 510 μｓ ｍｓ "
     L"1024 2048 4096 8192 16384 外部入力信号無効 外部入力立上がりｴｯｼﾞ 外部入力立下がりｴｯｼﾞ "
     L"CP+ > CP- GPIO入力立上がりエッジ ｵｰﾌﾟﾝﾄﾞﾚｲﾝ出力 ﾌﾟｯｼｭﾌﾟﾙ出力 ﾎﾟｰﾄ入力 10ﾋﾞｯﾄA/Dｺﾝﾊﾞｰﾀ入力 "
     L"ﾎﾟｰﾄ/ﾄﾘｶﾞｿｰｽ入力"},
    {-12, FW_BOLD,
     L"Output Data(0.000 ～ 2.430) CHANNEL 0 1 ±1mV ±10mV ±100mV ±1V Inc / Dec Value Select"},
    {-13, FW_BOLD,
     L"CHANNEL 0 1 入力条件 ｻﾝﾌﾟﾘﾝｸﾞ周期 ﾒﾓﾘﾃﾞｰﾀ数 外部ﾄﾘｶﾞｿｰｽ Port A B C D"},
    {-15, FW_BOLD,
     L"Device Information Select KRV-MX10 KRV-AI10 KRV-AO10 COM 5 A/D D/A GPIO Sampling Data "
     L"Single Sampling Data Channel Select Sampling Setting GPIO Data Port A B C D GPIO Setting"},
    {-30, FW_BOLD, L"0.000v 1.225v 2.430v 3.3 6789"},
};

// What a glyph's shape demands: the background regions it encloses, and the most separate
// strokes that one row of it must cross (0: no demand), from an em of `strokesFrom` pixels up.
struct Shape {
  wchar_t glyph;
  int counters;
  int strokes;
  int strokesFrom = 0;
};

// M's three strokes are asked from 12 px up: at 10 px the face puts its stems four pixels apart
// and its V becomes a grey fill; there the pairs test keeps it apart from N and H.
const Shape kShapes[] = {
    {L'0', 1, 2}, {L'4', 1, 0}, {L'6', 1, 0}, {L'8', 2, 0}, {L'9', 1, 0}, {L'A', 1, 2},
    {L'B', 2, 2}, {L'D', 1, 2}, {L'O', 1, 2}, {L'P', 1, 2}, {L'R', 1, 2}, {L'a', 1, 0},
    {L'e', 1, 0}, {L'g', 1, 0}, {L'o', 1, 2}, {L'p', 1, 2}, {L'M', 0, 3, 12}, {L'N', 0, 2},
    {L'H', 0, 2}, {L'm', 0, 3}, {L'W', 0, 3}, {L'n', 0, 2}, {L'μ', 0, 2}, {L'±', 0, 0},
    {L'ｍ', 0, 3}, {L'ﾟ', 1, 2}, {L'数', 2, 0}, {L'期', 5, 0}, {L'周', 1, 0}, {L'部', 2, 0},
    {L'無', 6, 0}, {L'信', 1, 0}, {L'号', 1, 0},
};

constexpr double kStrokeWeight = 0.5;
constexpr double kWallWeight = 0.4;
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kPageGrey = RGB(230, 230, 230);

// The ink of one glyph, rendered alone in `colour` on `background` with room all round.
class Picture {
 public:
  Picture(const PageFont& font, wchar_t glyph, COLORREF colour, COLORREF background) {
    const int em = -font.height;
    m_width = 3 * em;
    m_height = 3 * em;
    krv::Surface surface(m_width, m_height,
                         krv::MakePixel(GetRValue(background), GetGValue(background),
                                        GetBValue(background)));
    HDC dc = krv::CreateSurfaceDC(surface, {0, 0}, {0, 0, m_width, m_height});
    HFONT handle = CreateFont(font.height, 0, 0, 0, font.weight, FALSE, FALSE, FALSE,
                              DEFAULT_CHARSET, 0, 0, 0, FF_SWISS, L"ＭＳ\u3000ゴシック");
    HGDIOBJ old = SelectObject(dc, handle);
    SetTextColor(dc, colour);
    SetBkMode(dc, TRANSPARENT);
    TextOut(dc, em, em, &glyph, 1);
    SelectObject(dc, old);
    DeleteObject(handle);
    DeleteDC(dc);
    m_weights.resize(static_cast<std::size_t>(m_width) * m_height);
    for (int y = 0; y < m_height; ++y) {
      for (int x = 0; x < m_width; ++x) {
        m_weights[Index(x, y)] = Weight(surface.at(x, y), colour, background);
      }
    }
  }

  // How far `p` lies from `background` towards `colour`: 0 there, 1 at the text colour.
  static double Weight(krv::Pixel p, COLORREF colour, COLORREF background) {
    const double d[3] = {double(GetRValue(colour)) - GetRValue(background),
                         double(GetGValue(colour)) - GetGValue(background),
                         double(GetBValue(colour)) - GetBValue(background)};
    const double v[3] = {double(krv::RedOf(p)) - GetRValue(background),
                         double(krv::GreenOf(p)) - GetGValue(background),
                         double(krv::BlueOf(p)) - GetBValue(background)};
    return (d[0] * v[0] + d[1] * v[1] + d[2] * v[2]) / (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  }

  bool Ink(int x, int y, double weight = kStrokeWeight) const {
    return x >= 0 && y >= 0 && x < m_width && y < m_height && m_weights[Index(x, y)] >= weight;
  }

  // Background regions (joined side by side, not across corners) that do not reach the edge.
  int Counters() const {
    std::vector<int> region(m_weights.size(), -1);
    int next = 0;
    int enclosed = 0;
    for (int y = 0; y < m_height; ++y) {
      for (int x = 0; x < m_width; ++x) {
        if (Ink(x, y, kWallWeight) || region[Index(x, y)] >= 0) continue;
        bool reachesEdge = false;
        std::vector<std::pair<int, int>> todo{{x, y}};
        region[Index(x, y)] = next;
        while (!todo.empty()) {
          const auto [cx, cy] = todo.back();
          todo.pop_back();
          reachesEdge |= cx == 0 || cy == 0 || cx == m_width - 1 || cy == m_height - 1;
          const std::pair<int, int> neighbours[] = {
              {cx + 1, cy}, {cx - 1, cy}, {cx, cy + 1}, {cx, cy - 1}};
          for (const auto& [nx, ny] : neighbours) {
            if (nx < 0 || ny < 0 || nx >= m_width || ny >= m_height) continue;
            if (Ink(nx, ny, kWallWeight) || region[Index(nx, ny)] >= 0) continue;
            region[Index(nx, ny)] = next;
            todo.push_back({nx, ny});
          }
        }
        ++next;
        enclosed += !reachesEdge;
      }
    }
    return enclosed;
  }

  // The most separate runs of ink on any one row.
  int Strokes() const {
    int most = 0;
    for (int y = 0; y < m_height; ++y) {
      int runs = 0;
      for (int x = 0; x < m_width; ++x) runs += Ink(x, y) && !Ink(x - 1, y);
      most = std::max(most, runs);
    }
    return most;
  }

  // Pixels inked in one picture and not in the other.
  int Differences(const Picture& other) const {
    int n = 0;
    for (int y = 0; y < m_height; ++y) {
      for (int x = 0; x < m_width; ++x) n += Ink(x, y) != other.Ink(x, y);
    }
    return n;
  }

  // The picture as rows of '#' and '.', for failure messages.
  std::string Art() const {
    std::string art;
    for (int y = 0; y < m_height; ++y) {
      std::string row;
      for (int x = 0; x < m_width; ++x) row += Ink(x, y) ? '#' : '.';
      if (row.find('#') != std::string::npos) art += row + "\n";
    }
    return art;
  }

 private:
  std::size_t Index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
           static_cast<std::size_t>(x);
  }

  int m_width;
  int m_height;
  std::vector<double> m_weights;
};

std::string Name(const PageFont& font, wchar_t glyph) {
  return krv::ToUtf8(std::wstring(1, glyph)) + " at " + std::to_string(-font.height) +
         " px, weight " + std::to_string(font.weight);
}

TEST(Legibility, EveryGlyphThePagesDrawKeepsItsCountersAndStrokes) {
  int checked = 0;
  for (const PageFont& font : kPageFonts) {
    for (const Shape& shape : kShapes) {
      if (font.texts.find(shape.glyph) == std::wstring::npos) continue;
      const Picture picture(font, shape.glyph, kBlack, kPageGrey);
      EXPECT_GE(picture.Counters(), shape.counters)
          << Name(font, shape.glyph) << ": a counter closed\n" << picture.Art();
      const int strokes = -font.height >= shape.strokesFrom ? shape.strokes : 0;
      EXPECT_GE(picture.Strokes(), strokes)
          << Name(font, shape.glyph) << ": strokes ran together\n" << picture.Art();
      ++checked;
    }
  }
  EXPECT_GT(checked, 60);  // the table covers the pages' texts, not an empty intersection
}

TEST(Legibility, LookAlikePairsStayApartInEveryPageFont) {
  const std::pair<wchar_t, wchar_t> pairs[] = {{L'N', L'H'}, {L'M', L'N'}, {L'M', L'H'},
                                               {L'5', L'S'}, {L'ｿ', L'ﾘ'}, {L'ﾝ', L'ｿ'}};
  for (const PageFont& font : kPageFonts) {
    for (const auto& [a, b] : pairs) {
      if (font.texts.find(a) == std::wstring::npos && font.texts.find(b) == std::wstring::npos) {
        continue;
      }
      const Picture pa(font, a, kBlack, kPageGrey);
      const Picture pb(font, b, kBlack, kPageGrey);
      // More than a stray pixel or two at an edge.
      EXPECT_GE(pa.Differences(pb), std::max(3, -font.height / 4))
          << Name(font, a) << " against " << krv::ToUtf8(std::wstring(1, b)) << "\n"
          << pa.Art() << "\n"
          << pb.Art();
    }
  }
}

TEST(Legibility, TheSameShapeInEveryTextColourOnEveryBackground) {
  struct Colours {
    COLORREF text;
    COLORREF background;
  };
  const Colours colours[] = {
      {RGB(0, 240, 0), RGB(0, 0, 0)},        // readouts
      {RGB(255, 255, 255), RGB(0, 0, 0)},    // captions on the graph
      {RGB(255, 255, 255), RGB(0, 0, 128)},  // selected list item
      {RGB(128, 128, 128), kPageGrey},       // disabled
      {RGB(0, 0, 255), kPageGrey},           // links
  };
  for (const PageFont& font : kPageFonts) {
    for (wchar_t glyph : {L'M', L'0', L'数', L'ﾟ'}) {
      const Picture reference(font, glyph, kBlack, kPageGrey);
      for (const Colours& c : colours) {
        const Picture picture(font, glyph, c.text, c.background);
        // Blends are rounded to whole levels, so a pixel right at the ink weight may tip over.
        EXPECT_LE(picture.Differences(reference), 2) << Name(font, glyph) << "\n"
                                                     << picture.Art() << "\n"
                                                     << reference.Art();
      }
    }
  }
}

}  // namespace

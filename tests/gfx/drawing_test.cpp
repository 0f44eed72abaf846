// Lines, copies and shapes on small surfaces, read back pixel by pixel.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/gfx/gdi.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

// Draws lines, block copies, fills and shapes through GDI-style calls on small in-memory surfaces
// and compares the result pixel by pixel. Line and shape tests draw through a Canvas, whose
// surface starts filled with kPaper; Marked then reduces the surface to the coordinates that
// differ from it, so a test must not draw in kPaper's own colour. Copy tests use Layer bitmaps
// whose pixels encode their own coordinates, which lets a copied pixel tell where it came from.
// Expected results come from literal sets, character grids or a formula evaluated for each pixel.
constexpr krv::Pixel kPaper = krv::MakePixel(1, 2, 3);

// Every pixel of `s` that is not paper.
Pixels Marked(const krv::Surface& s) {
  Pixels out;
  for (int y = 0; y < s.height(); ++y) {
    for (int x = 0; x < s.width(); ++x) {
      if (s.at(x, y) != kPaper) out.insert({x, y});
    }
  }
  return out;
}

// A context on a paper surface of its own, with a solid pen of `pen`.
class Canvas {
 public:
  // The default clip is far larger than any surface here, so the surface's own bounds do the
  // cutting; a 10 x 1 canvas reports its clip as {0, 0, 10, 1}.
  Canvas(int w, int h, POINT origin = {0, 0}, RECT clip = {0, 0, 1 << 20, 1 << 20})
      : surface(w, h, kPaper), dc(krv::CreateSurfaceDC(surface, origin, clip)) {}
  ~Canvas() {
    // An object that is still selected refuses deletion, so a stock pen replaces ours before
    // DeleteObject. The body runs before the members are destroyed, so the context also goes
    // before the surface it draws on.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    if (pen) DeleteObject(pen);
    DeleteDC(dc);
  }
  // Selects the new pen before deleting the previous one, because the context would otherwise
  // still hold the old pen and the deletion would fail.
  void UsePen(int style, COLORREF colour) {
    HPEN next = CreatePen(style, 0, colour);
    SelectObject(dc, next);
    if (pen) DeleteObject(pen);
    pen = next;
  }
  // Goes through MoveToEx each time, so a dash pattern starts afresh with every call, and the
  // current position is left at (x1, y1).
  void Line(int x0, int y0, int x1, int y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
  }

  // Must stay declared before dc: members are initialised in declaration order, and dc is created
  // from this surface.
  krv::Surface surface;
  HDC dc;
  // Owned by the canvas; null until the first UsePen, while the context still has its default pen.
  HPEN pen = nullptr;
};

TEST(Lines, EndPixelIsLeftOutInAllEightDirections) {
  struct Case {
    POINT to;
    Pixels lit;
  };
  const Case cases[] = {
      {{8, 5}, {{5, 5}, {6, 5}, {7, 5}}},  // east
      {{8, 2}, {{5, 5}, {6, 4}, {7, 3}}},  // north-east
      {{5, 2}, {{5, 5}, {5, 4}, {5, 3}}},  // north
      {{2, 2}, {{5, 5}, {4, 4}, {3, 3}}},  // north-west
      {{2, 5}, {{5, 5}, {4, 5}, {3, 5}}},  // west
      {{2, 8}, {{5, 5}, {4, 6}, {3, 7}}},  // south-west
      {{5, 8}, {{5, 5}, {5, 6}, {5, 7}}},  // south
      {{8, 8}, {{5, 5}, {6, 6}, {7, 7}}},  // south-east
  };
  for (const Case& c : cases) {
    Canvas canvas(11, 11);
    canvas.UsePen(PS_SOLID, RGB(0, 255, 0));
    canvas.Line(5, 5, c.to.x, c.to.y);
    EXPECT_EQ(Marked(canvas.surface), c.lit) << "to " << c.to.x << "," << c.to.y;
    // Marked only tells that a pixel changed, so the colour is checked separately at the start
    // point.
    EXPECT_EQ(canvas.surface.at(5, 5), krv::MakePixel(0, 255, 0));
    POINT now{};
    // MoveToEx hands back the previous position, which must be the end point even though that
    // pixel was not lit. A following LineTo would therefore light it as its own first pixel,
    // leaving no gap or double pixel at the joint.
    MoveToEx(canvas.dc, 0, 0, &now);
    EXPECT_EQ(now.x, c.to.x);
    EXPECT_EQ(now.y, c.to.y);
  }
}

TEST(Lines, PixelsAreTheNearestRowWithHalvesRoundedUp) {
  Canvas canvas(8, 8);
  canvas.UsePen(PS_SOLID, RGB(255, 0, 0));
  canvas.Line(0, 0, 5, 2);  // rows 0, 0.4, 0.8, 1.2, 1.6
  // The row is 2x/5 rounded to the nearest: x = 2 gives 0.8 and x = 3 gives 1.2, both row 1, while
  // x = 4 gives 1.6, row 2. The end pixel (5, 2) is left out.
  EXPECT_EQ(Marked(canvas.surface), (Pixels{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}));

  Canvas tie(8, 8);
  tie.UsePen(PS_SOLID, RGB(255, 0, 0));
  tie.Line(4, 2, 0, 0);  // rows 0, 0.5, 1, 1.5 drawn from the other end
  // Ties go to the larger row even when drawing towards smaller ones: x = 3 lies at 1.5 and lights
  // row 2, x = 1 lies at 0.5 and lights row 1.
  EXPECT_EQ(Marked(tie.surface), (Pixels{{4, 2}, {3, 2}, {2, 1}, {1, 1}}));
}

// Holds only if ties are broken by position and not by drawing direction. From (0, 0) to (4, 2)
// the line crosses rows 0.5 and 1.5, where a direction-dependent rounding would give two different
// pictures.
TEST(Lines, BothDirectionsLightTheSamePixels) {
  const std::pair<POINT, POINT> lines[] = {
      {{0, 0}, {4, 2}},  {{0, 0}, {2, 4}},  {{1, 9}, {9, 6}},  {{3, 1}, {6, 10}},
      {{10, 0}, {0, 3}}, {{0, 7}, {11, 7}}, {{2, 2}, {9, 9}},  {{11, 0}, {0, 11}},
      {{5, 0}, {6, 11}}, {{0, 5}, {11, 4}}, {{1, 1}, {10, 6}}, {{9, 10}, {2, 3}},
  };
  for (const auto& [a, b] : lines) {
    Canvas forward(12, 12);
    forward.UsePen(PS_SOLID, RGB(0, 0, 255));
    forward.Line(a.x, a.y, b.x, b.y);
    // Each direction leaves out its own last pixel, so both canvases get theirs added by hand
    // before the surfaces are compared.
    SetPixel(forward.dc, b.x, b.y, RGB(0, 0, 255));
    Canvas backward(12, 12);
    backward.UsePen(PS_SOLID, RGB(0, 0, 255));
    backward.Line(b.x, b.y, a.x, a.y);
    SetPixel(backward.dc, a.x, a.y, RGB(0, 0, 255));
    EXPECT_EQ(forward.surface, backward.surface) << a.x << "," << a.y << " " << b.x << "," << b.y;
    // One pixel per step of the longer axis, end points included.
    const int steps = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
    // From (3, 1) to (6, 10) the distances are 3 and 9, so there are 9 steps and 10 pixels.
    EXPECT_EQ(Marked(forward.surface).size(), static_cast<std::size_t>(steps + 1));
  }
}

TEST(Lines, DashGapsTakeTheBackgroundOnlyWhenOpaque) {
  const COLORREF dash = RGB(80, 240, 80);
  for (int mode : {OPAQUE, TRANSPARENT}) {
    Canvas canvas(30, 3);
    canvas.UsePen(PS_DASH, dash);
    SetBkColor(canvas.dc, RGB(0, 0, 0));
    // The opaque pass sets no mode at all and so also checks that a new context starts out opaque.
    if (mode == TRANSPARENT) SetBkMode(canvas.dc, TRANSPARENT);
    canvas.Line(0, 0, 25, 0);
    canvas.Line(23, 2, 1, 2);  // the pattern counts from the start, whichever way
    const krv::Pixel gap = mode == OPAQUE ? krv::MakePixel(0, 0, 0) : kPaper;
    for (int x = 0; x < 30; ++x) {
      // The pattern is six dash pixels followed by four gap pixels: x = 0..5 is dash, 6..9 gap,
      // 10..15 dash again. Pixel 25 is the excluded end.
      const krv::Pixel top = x >= 25 ? kPaper : (x % 10 < 6 ? krv::MakePixel(80, 240, 80) : gap);
      EXPECT_EQ(canvas.surface.at(x, 0), top) << "mode " << mode << " x " << x;
      // The second line runs leftwards from 23, so 23..18 is its first dash and 17..14 its first
      // gap; x = 1 is the excluded end.
      const int fromStart = 23 - x;
      const krv::Pixel bottom =
          (x <= 1 || x > 23) ? kPaper : (fromStart % 10 < 6 ? krv::MakePixel(80, 240, 80) : gap);
      EXPECT_EQ(canvas.surface.at(x, 2), bottom) << "mode " << mode << " x " << x;
      EXPECT_EQ(canvas.surface.at(x, 1), kPaper);
    }
  }
}

TEST(Lines, DashPatternRunsOnThroughLineToAndRestartsAtMoveTo) {
  Canvas canvas(30, 2);
  canvas.UsePen(PS_DASH, RGB(255, 255, 255));
  SetBkColor(canvas.dc, RGB(0, 0, 0));
  MoveToEx(canvas.dc, 0, 0, nullptr);
  LineTo(canvas.dc, 7, 0);
  // Continues at step 7 of the pattern, so x = 7..9 finishes the gap begun at 6 and the next dash
  // starts at 10. A restart here would light x = 7 instead.
  LineTo(canvas.dc, 24, 0);
  // The MoveTo inside Line resets the count, so this row's first dash covers x = 3..8.
  canvas.Line(3, 1, 24, 1);
  for (int x = 0; x < 24; ++x) {
    EXPECT_EQ(canvas.surface.at(x, 0) == krv::MakePixel(255, 255, 255), x % 10 < 6) << x;
    if (x >= 3) {
      EXPECT_EQ(canvas.surface.at(x, 1) == krv::MakePixel(255, 255, 255), (x - 3) % 10 < 6) << x;
    }
  }

  // Columns and slopes count their steps the same way.
  Canvas column(3, 30);
  column.UsePen(PS_DASH, RGB(255, 255, 255));
  SetBkMode(column.dc, TRANSPARENT);
  column.Line(1, 29, 1, 0);
  Canvas slope(3, 30);
  slope.UsePen(PS_DASH, RGB(255, 255, 255));
  SetBkMode(slope.dc, TRANSPARENT);
  slope.Line(0, 0, 2, 25);
  for (int y = 0; y < 30; ++y) {
    // Steps count upwards from y = 29: rows 29..24 are dash, 23..20 gap, and row 0 is the excluded
    // end.
    const bool up = y > 0 && (29 - y) % 10 < 6;
    EXPECT_EQ(column.surface.at(1, y) == krv::MakePixel(255, 255, 255), up) << y;
    // The column changes where 2y/25 passes a half: y = 6 gives 0.48 and y = 7 gives 0.56, then y
    // = 18 gives 1.44 and y = 19 gives 1.52.
    const int x = y < 7 ? 0 : (y < 19 ? 1 : 2);  // the nearest column to 2 y / 25
    EXPECT_EQ(slope.surface.at(x, y) == krv::MakePixel(255, 255, 255), y < 25 && y % 10 < 6) << y;
  }
}

TEST(Lines, ContextOriginAndClipCutTheLine) {
  // Logical (0, 0) at surface (10, 10); only surface pixels 12..17 each way may change.
  Canvas canvas(30, 30, {10, 10}, {12, 12, 18, 18});
  canvas.UsePen(PS_SOLID, RGB(255, 255, 0));
  canvas.Line(-5, 3, 20, 3);      // surface row 13
  canvas.Line(-10, -10, 20, 20);  // the surface's diagonal
  // The end points lie far outside the surface; the visible part must still land exactly on
  // surface row 15.
  canvas.Line(-1000000, 5, 1000000, 5);
  // The two rows each cross the diagonal once, at (13, 13) and (15, 15), so the set ends up with
  // 16 pixels rather than 18.
  Pixels expected;
  for (int x = 12; x < 18; ++x) {
    expected.insert({x, 13});
    expected.insert({x, x});
    expected.insert({x, 15});
  }
  EXPECT_EQ(Marked(canvas.surface), expected);
}

TEST(Contexts, ASurfaceClipCanBeReplacedAndIsSavedWithTheState) {
  Canvas canvas(10, 1);
  canvas.UsePen(PS_SOLID, RGB(255, 255, 255));
  SaveDC(canvas.dc);
  ASSERT_TRUE(krv::SetSurfaceClip(canvas.dc, {2, 0, 4, 1}));
  canvas.Line(0, 0, 10, 0);
  EXPECT_EQ(Marked(canvas.surface), (Pixels{{2, 0}, {3, 0}}));
  // Brings back the clip as it was at SaveDC, undoing the narrowing to columns 2 and 3.
  RestoreDC(canvas.dc, -1);
  std::optional<krv::Painter> painter = krv::PainterFor(canvas.dc);
  ASSERT_TRUE(painter);
  EXPECT_EQ(painter->clip(), (krv::Rect{0, 0, 10, 1}));
  // Column 9 lies outside the narrowed clip, so this pixel can appear only if the restore really
  // widened it again.
  painter->SetPixel(9, 0, krv::MakePixel(255, 255, 255));
  EXPECT_EQ(Marked(canvas.surface), (Pixels{{2, 0}, {3, 0}, {9, 0}}));

  HDC memory = CreateCompatibleDC(nullptr);
  EXPECT_FALSE(krv::SetSurfaceClip(memory, {0, 0, 1, 1}));  // follows its bitmap
  DeleteDC(memory);
  // A deleted context yields no painter instead of one that points at a surface no longer
  // attached.
  EXPECT_FALSE(krv::PainterFor(memory));
}

TEST(Lines, NullPenAndZeroLengthDrawNothingButMove) {
  Canvas canvas(5, 5);
  canvas.UsePen(PS_SOLID, RGB(9, 9, 9));
  canvas.Line(2, 2, 2, 2);
  SelectObject(canvas.dc, GetStockObject(NULL_PEN));
  // A null pen lights nothing but still moves the current position, which is why x reads 4 below.
  canvas.Line(0, 0, 4, 4);
  EXPECT_TRUE(Marked(canvas.surface).empty());
  POINT now{};
  MoveToEx(canvas.dc, 0, 0, &now);
  EXPECT_EQ(now.x, 4);
}

TEST(Pens, OnlyOnePixelSolidDashedAndNullPensExist) {
  for (int width : {0, 1}) {
    for (int style : {PS_SOLID, PS_DASH, PS_NULL}) {
      HPEN pen = CreatePen(style, width, 0);
      EXPECT_NE(pen, nullptr);
      EXPECT_TRUE(DeleteObject(pen));
    }
  }
  // Thicker pens and other styles come back as null rather than being replaced by a similar pen.
  EXPECT_EQ(CreatePen(PS_SOLID, 2, 0), nullptr);
  EXPECT_EQ(CreatePen(3, 0, 0), nullptr);
}

// --- BitBlt ---

// A memory context holding a new w x h bitmap whose pixel (x, y) is Code(x, y).
struct Layer {
  // Builds the context first, since the bitmap is created from it, and keeps the bitmap it
  // displaces for the destructor. Without `coded` the pixels stay zero, which the copy tests rely
  // on as the blank value.
  Layer(int w, int h, bool coded) {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, w, h);
    old = SelectObject(dc, bitmap);
    if (coded) {
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) krv::SurfaceOf(bitmap)->set(x, y, Code(x, y));
      }
    }
  }
  ~Layer() {
    // Puts the context's first bitmap back, so that ours is no longer selected when it is deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  // The constant red of 100 keeps even pixel (0, 0) apart from a blank one. Coordinates are cut to
  // eight bits, so codes are unique only up to 256 x 256.
  static krv::Pixel Code(int x, int y) {
    return krv::MakePixel(100, static_cast<uint8_t>(x), static_cast<uint8_t>(y));
  }
  krv::Surface& surface() { return *krv::SurfaceOf(bitmap); }

  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

TEST(BitBlt, ShiftsATraceOneColumnLeft) {
  const int w = 10, h = 4;
  Layer trace(w, h, true);
  Layer work(w, h, false);
  // Destination columns 1..8 take source columns 2..9, so each pixel moves one to the left, and
  // columns 0 and 9 stay blank.
  ASSERT_TRUE(BitBlt(work.dc, 1, 0, w - 2, h, trace.dc, 2, 0, SRCCOPY));
  for (int y = 0; y < h; ++y) {
    EXPECT_EQ(work.surface().at(0, y), 0u);
    EXPECT_EQ(work.surface().at(w - 1, y), 0u);
    for (int x = 1; x < w - 1; ++x) EXPECT_EQ(work.surface().at(x, y), Layer::Code(x + 1, y));
  }
}

TEST(BitBlt, FullWidthCopiesMoveWholeRows) {
  for (DWORD rop : {SRCCOPY, SRCPAINT}) {
    Layer source(5, 4, true);
    Layer target(5, 4, false);
    // A marker in the row above the destination, which shows any copy that starts one row too
    // early. The rest of the target is zero, so OR and plain copy must give the same result.
    target.surface().set(2, 0, krv::MakePixel(0, 0, 0x80));
    ASSERT_TRUE(BitBlt(target.dc, 0, 1, 5, 4, source.dc, 0, 0, rop));
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 5; ++x) {
        const krv::Pixel want =
            y == 0 ? (x == 2 ? krv::MakePixel(0, 0, 0x80) : 0u) : Layer::Code(x, y - 1);
        EXPECT_EQ(target.surface().at(x, y), want) << rop << " at " << x << "," << y;
      }
    }
  }
}

TEST(BitBlt, ClipsToBothSurfacesAndTheDestinationClip) {
  struct Case {
    int x, y, w, h, srcX, srcY;
  };
  const Case cases[] = {
      {-3, 2, 8, 4, 0, 0},      {2, -3, 4, 8, 0, 0}, {7, 2, 8, 3, 0, 0},  {2, 7, 3, 8, 0, 0},
      {1, 1, 6, 6, -3, 0},      {1, 1, 6, 6, 0, -3}, {1, 1, 8, 8, 4, 0},  {1, 1, 8, 8, 0, 4},
      {-5, -5, 20, 20, -4, -4}, {0, 0, 0, 5, 0, 0},  {0, 0, 5, -1, 0, 0}, {20, 20, 3, 3, 0, 0},
  };
  const krv::Pixel blank = krv::MakePixel(7, 7, 7);
  for (const Case& c : cases) {
    Layer source(6, 6, true);
    // Destination: a 10 x 10 surface seen through a context at origin (1, 2), clipped to
    // surface pixels 2..8 across and 1..7 down.
    krv::Surface screen(10, 10, blank);
    HDC dst = krv::CreateSurfaceDC(screen, {1, 2}, {2, 1, 9, 8});
    // Succeeds even when nothing is left to copy, as with zero width, negative height or a block
    // wholly off the surface.
    ASSERT_TRUE(BitBlt(dst, c.x, c.y, c.w, c.h, source.dc, c.srcX, c.srcY, SRCCOPY));
    DeleteDC(dst);
    for (int sy = 0; sy < 10; ++sy) {
      for (int sx = 0; sx < 10; ++sx) {
        const int lx = sx - 1, ly = sy - 2;  // logical destination
        // Works backwards from a surface pixel to the source pixel that should be there. In the
        // first case surface column 2 is logical 1 and reads source column 1 + 3 = 4, column 3
        // reads 5, and column 4 would need 6, which does not exist and so stays blank.
        const int fx = c.srcX + lx - c.x, fy = c.srcY + ly - c.y;
        const bool copied = lx >= c.x && lx < c.x + c.w && ly >= c.y && ly < c.y + c.h && sx >= 2 &&
                            sx < 9 && sy >= 1 && sy < 8 && fx >= 0 && fx < 6 && fy >= 0 && fy < 6;
        EXPECT_EQ(screen.at(sx, sy), copied ? Layer::Code(fx, fy) : blank)
            << "case " << c.x << "," << c.y << " " << c.w << "x" << c.h << " from " << c.srcX << ","
            << c.srcY << " at " << sx << "," << sy;
      }
    }
  }
}

TEST(BitBlt, SrcPaintIsBitwiseOr) {
  Layer source(3, 2, false);
  Layer target(3, 2, false);
  source.surface().pixels()[0] = krv::MakePixel(80, 240, 80);
  target.surface().pixels()[0] = krv::MakePixel(0, 255, 0);
  target.surface().pixels()[1] = krv::MakePixel(12, 34, 56);
  ASSERT_TRUE(BitBlt(target.dc, 0, 0, 3, 2, source.dc, 0, 0, SRCPAINT));
  // The channels combine separately: 80 | 0 = 80, 240 | 255 = 255 and 80 | 0 = 80.
  EXPECT_EQ(GetPixel(target.dc, 0, 0), RGB(80, 255, 80));
  EXPECT_EQ(GetPixel(target.dc, 1, 0), RGB(12, 34, 56));  // OR with black changes nothing
  EXPECT_FALSE(BitBlt(target.dc, 0, 0, 3, 2, source.dc, 0, 0, 0x00FF0062));
}

TEST(BitBlt, OverlappingCopiesWithinOneBitmapReadTheOriginal) {
  const int shifts[][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {2, 3}, {-3, -2}};
  for (DWORD rop : {SRCCOPY, SRCPAINT}) {
    for (const auto& d : shifts) {
      Layer layer(8, 8, true);
      // A full copy taken before the blit, since source and destination share one bitmap and the
      // expected values must come from the state before it.
      const krv::Surface before = layer.surface();
      // With shift {1, 0}, source columns 1..6 go to 2..7. Copying left to right in place would
      // overwrite column 2 before reading it and smear column 1 across the row. The larger shifts
      // also push part of the block off the bitmap.
      ASSERT_TRUE(BitBlt(layer.dc, 1 + d[0], 1 + d[1], 6, 6, layer.dc, 1, 1, rop));
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          const int fx = x - d[0], fy = y - d[1];
          const bool inside = x >= 1 + d[0] && x < 7 + d[0] && y >= 1 + d[1] && y < 7 + d[1];
          krv::Pixel want = before.at(x, y);
          if (inside) want = rop == SRCCOPY ? before.at(fx, fy) : (want | before.at(fx, fy));
          EXPECT_EQ(layer.surface().at(x, y), want)
              << d[0] << "," << d[1] << " at " << x << "," << y;
        }
      }
    }
  }
}

// --- Fills and shapes ---

TEST(Fills, FillRectUsesTheBrushWithinTheClip) {
  Canvas canvas(8, 8, {2, 2}, {0, 0, 6, 8});
  HBRUSH brush = CreateSolidBrush(RGB(230, 230, 230));
  RECT r{-1, -1, 3, 2};  // surface pixels 1..4 across, 1..3 down
  EXPECT_TRUE(FillRect(canvas.dc, &r, brush));
  RECT wide{2, 4, 10, 5};  // surface 4..11 across on row 6, cut by the clip after 5
  EXPECT_TRUE(FillRect(canvas.dc, &wide, brush));
  // Filling with the null brush succeeds but must leave the grey from the first fill alone, which
  // the colour check at the end confirms.
  EXPECT_TRUE(FillRect(canvas.dc, &r, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))));
  DeleteObject(brush);
  Pixels expected;
  for (int y = 1; y < 4; ++y) {
    for (int x = 1; x < 5; ++x) expected.insert({x, y});
  }
  expected.insert({4, 6});
  expected.insert({5, 6});
  EXPECT_EQ(Marked(canvas.surface), expected);
  EXPECT_EQ(canvas.surface.at(1, 1), krv::MakePixel(230, 230, 230));
}

TEST(Shapes, RectangleFramesWithThePenAndFillsWithTheBrush) {
  Canvas canvas(6, 5);
  canvas.UsePen(PS_SOLID, RGB(255, 0, 0));
  SelectObject(canvas.dc, GetStockObject(BLACK_BRUSH));
  // Right and bottom are exclusive, so the frame covers columns and rows 1..4 and leaves a 2 x 2
  // interior for the brush.
  EXPECT_TRUE(Rectangle(canvas.dc, 1, 1, 5, 5));
  const char* rows[] = {"......", ".RRRR.", ".R##R.", ".R##R.", ".RRRR."};
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) {
      const krv::Pixel want = rows[y][x] == 'R'   ? krv::MakePixel(255, 0, 0)
                              : rows[y][x] == '#' ? krv::MakePixel(0, 0, 0)
                                                  : kPaper;
      EXPECT_EQ(canvas.surface.at(x, y), want) << x << "," << y;
    }
  }
}

TEST(Shapes, PolygonFillsPixelCentresInside) {
  Canvas canvas(10, 6);
  SelectObject(canvas.dc, GetStockObject(NULL_PEN));
  SelectObject(canvas.dc, GetStockObject(BLACK_BRUSH));
  // Row 1 has its centres at y = 1.5, where the triangle spans x = 1.5 to 8.5. The centre of pixel
  // 1 sits on the left edge and counts, that of pixel 8 sits on the right edge and does not, so
  // pixels 1..7 are filled.
  const POINT arrow[] = {{1, 1}, {9, 1}, {5, 5}};  // a list's down arrow
  EXPECT_TRUE(Polygon(canvas.dc, arrow, 3));
  const char* rows[] = {"..........", ".#######..", "..#####...",
                        "...###....", "....#.....", ".........."};
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 10; ++x) {
      EXPECT_EQ(canvas.surface.at(x, y) == krv::MakePixel(0, 0, 0), rows[y][x] == '#')
          << x << "," << y;
    }
  }
}

TEST(Shapes, EllipseIsSymmetricInsideItsBoxWithAClosedRim) {
  for (int size : {5, 8, 12, 13}) {
    // One spare pixel on every side lets a shape that spills over its box show up instead of being
    // cut by the surface.
    Canvas filled(size + 2, size + 2);
    SelectObject(filled.dc, GetStockObject(NULL_PEN));
    SelectObject(filled.dc, GetStockObject(BLACK_BRUSH));
    Ellipse(filled.dc, 1, 1, 1 + size, 1 + size);
    Canvas rim(size + 2, size + 2);
    rim.UsePen(PS_SOLID, RGB(0, 0, 0));
    SelectObject(rim.dc, GetStockObject(NULL_BRUSH));
    Ellipse(rim.dc, 1, 1, 1 + size, 1 + size);
    const Pixels inside = Marked(filled.surface);
    const Pixels ring = Marked(rim.surface);
    ASSERT_FALSE(inside.empty());
    for (const auto& [x, y] : inside) {
      EXPECT_TRUE(x >= 1 && x <= size && y >= 1 && y <= size);
      // Mirroring maps 1 to `size` and back in each direction. Swapping x and y must also stay
      // inside, because the box is square.
      EXPECT_TRUE(inside.count({size + 1 - x, y}) && inside.count({x, size + 1 - y}) &&
                  inside.count({y, x}))
          << size;
      // The rim is exactly the inside pixels with a neighbour outside.
      const bool edge = !inside.count({x - 1, y}) || !inside.count({x + 1, y}) ||
                        !inside.count({x, y - 1}) || !inside.count({x, y + 1});
      EXPECT_EQ(ring.count({x, y}) == 1, edge) << size << " at " << x << "," << y;
    }
    EXPECT_EQ(inside.count({1 + size / 2, 1}), 1u);  // touches the box's top edge
  }
}

}  // namespace

// Drawing on a surface through a translation and a clip rectangle. The painter knows nothing of
// device contexts: the GDI layer turns a context's state into one painter per call.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/gfx/surface.h"

namespace krv {

// The dash pattern of dashed lines: kDashOn pixels drawn, then kDashOff pixels of gap,
// counted from the first pixel of a line and carried on through lines drawn one after another.
inline constexpr int kDashOn = 6;
inline constexpr int kDashOff = 4;
inline constexpr int kDashPeriod = kDashOn + kDashOff;

struct Stroke {
  Pixel colour = 0;
  bool dashed = false;
  // Dashed lines only: gaps are painted in gapColour when set, otherwise left untouched.
  std::optional<Pixel> gapColour;
};

enum class RasterOp {
  kCopy,  // destination = source
  kOr,    // destination = destination | source, bit by bit
};

// A grey-level picture (a glyph): how much of each pixel is covered, from 0 (none) to 255
// (all), rows top to bottom with no padding.
struct Coverage {
  int width = 0;
  int rows = 0;
  std::vector<std::uint8_t> values;

  std::uint8_t at(int x, int y) const {
    return values[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

class Painter {
 public:
  // Logical (0, 0) lands on `origin` of the surface; `clip` is in surface coordinates and is
  // cut to the surface.
  explicit Painter(Surface& surface) : Painter(surface, {}, surface.bounds()) {}
  Painter(Surface& surface, Point origin, const Rect& clip)
      : m_surface(&surface), m_origin(origin), m_clip(clip.Intersect(surface.bounds())) {}

  Surface& surface() const { return *m_surface; }
  Point origin() const { return m_origin; }
  const Rect& clip() const { return m_clip; }
  // The same painter, its clip further cut to `logical` (in logical coordinates).
  Painter ClippedTo(const Rect& logical) const;

  // All coordinates below are logical.
  void FillRect(const Rect& r, Pixel colour);
  // False when the point lies outside the clip.
  bool SetPixel(int x, int y, Pixel colour);
  std::optional<Pixel> GetPixel(int x, int y) const;

  // Every pixel from `from` up to but not including `to`. The pixels depend only on the two
  // end points, never on the direction: both directions draw the same set apart from the end
  // left out. Returns the dash phase for a line that continues from `to`.
  int DrawLine(Point from, Point to, const Stroke& stroke, int dashPhase = 0);

  // One-pixel frame just inside `r`.
  void FrameRect(const Rect& r, Pixel colour);
  // Pixels whose centres lie inside the polygon (even-odd rule); vertices are pixel corners,
  // so the square (0,0) (4,0) (4,4) (0,4) fills the pixels 0 to 3 in both directions.
  void FillPolygon(std::span<const Point> vertices, Pixel colour);
  // The ellipse inscribed in `r`: pixels whose centres lie inside it, and its one-pixel rim.
  void FillEllipse(const Rect& r, Pixel colour);
  void FrameEllipse(const Rect& r, Pixel colour);

  // Copies the w x h block at (srcX, srcY) of `source` (source surface coordinates) to (x, y).
  // Pixels whose source lies outside `source`, or whose destination lies outside the clip, are
  // left alone; the rest keep their place. `source` may be this painter's own surface.
  void Blit(int x, int y, int w, int h, const Surface& source, int srcX, int srcY, RasterOp op);

  // Lays `colour` over the pixels of `picture`, its top-left corner placed at (x, y), each as
  // much as it is covered: full coverage gives the colour, none leaves the pixel as it was.
  void DrawCoverage(int x, int y, const Coverage& picture, Pixel colour);

 private:
  Surface* m_surface;
  Point m_origin;
  Rect m_clip;
};

}  // namespace krv

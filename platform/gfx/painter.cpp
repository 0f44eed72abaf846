#include "platform/gfx/painter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace krv {

namespace {

// Floor division for a positive divisor.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

// Eight pixels at a time, with AVX2 where the processor has it: the copies of a whole graph
// run on every sample, and the compiler does not vectorise this loop by itself at -O2.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KRV_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define KRV_WIDE_VECTORS
#endif

using Octet = Pixel __attribute__((vector_size(32)));

// For pixels that do not overlap.
KRV_WIDE_VECTORS void OrPixels(Pixel* __restrict dst, const Pixel* __restrict src, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    Octet a, b;
    std::memcpy(&a, dst + i, sizeof a);
    std::memcpy(&b, src + i, sizeof b);
    a |= b;
    std::memcpy(dst + i, &a, sizeof a);
  }
  for (; i < n; ++i) dst[i] |= src[i];
}

// The C library's wide fill stores four-byte patterns as fast as memset stores bytes.
static_assert(sizeof(wchar_t) == sizeof(Pixel));
void FillPixels(Pixel* dst, std::size_t n, Pixel colour) {
  std::wmemset(reinterpret_cast<wchar_t*>(dst), static_cast<wchar_t>(colour), n);
}

// The horizontal extent [x0, x1] (inclusive, x0 > x1 when empty) of an ellipse's row.
struct Span {
  int x0;
  int x1;
};

Span EllipseRow(const Rect& r, int y) {
  const double a = r.Width() / 2.0;
  const double b = r.Height() / 2.0;
  const double cx = r.left + a;
  const double cy = r.top + b;
  const double dy = (y + 0.5 - cy) / b;
  if (a <= 0 || b <= 0 || dy * dy > 1.0) return {0, -1};
  const double hw = a * std::sqrt(1.0 - dy * dy);
  return {static_cast<int>(std::ceil(cx - hw - 0.5)), static_cast<int>(std::floor(cx + hw - 0.5))};
}

}  // namespace

Painter Painter::ClippedTo(const Rect& logical) const {
  Painter p = *this;
  p.m_clip = m_clip.Intersect(logical.Offset(m_origin.x, m_origin.y));
  return p;
}

void Painter::FillRect(const Rect& r, Pixel colour) {
  const Rect d = r.Offset(m_origin.x, m_origin.y).Intersect(m_clip);
  if (d.IsEmpty()) return;
  if (d.Width() == m_surface->width()) {  // whole rows lie one after the other
    FillPixels(m_surface->row(d.top), static_cast<std::size_t>(d.Width()) * d.Height(), colour);
    return;
  }
  for (int y = d.top; y < d.bottom; ++y) FillPixels(m_surface->row(y) + d.left, d.Width(), colour);
}

bool Painter::SetPixel(int x, int y, Pixel colour) {
  x += m_origin.x;
  y += m_origin.y;
  if (!m_clip.Contains(x, y)) return false;
  m_surface->set(x, y, colour);
  return true;
}

std::optional<Pixel> Painter::GetPixel(int x, int y) const {
  x += m_origin.x;
  y += m_origin.y;
  if (!m_clip.Contains(x, y)) return std::nullopt;
  return m_surface->at(x, y);
}

int Painter::DrawLine(Point from, Point to, const Stroke& stroke, int dashPhase) {
  const std::int64_t dx = std::int64_t{to.x} - from.x;
  const std::int64_t dy = std::int64_t{to.y} - from.y;
  const std::int64_t n = std::max(std::llabs(dx), std::llabs(dy));
  const int phase = ((dashPhase % kDashPeriod) + kDashPeriod) % kDashPeriod;
  if (n == 0) return phase;
  const int endPhase = static_cast<int>((phase + n) % kDashPeriod);

  // Walk from the end with the smaller major coordinate, whatever the direction asked for,
  // so that both directions light the same pixels.
  const bool xMajor = std::llabs(dx) >= std::llabs(dy);
  const bool reversed = xMajor ? dx < 0 : dy < 0;
  const Point a = reversed ? to : from;
  const Point b = reversed ? from : to;
  const std::int64_t aMajor = (xMajor ? a.x : a.y) + std::int64_t{xMajor ? m_origin.x : m_origin.y};
  const std::int64_t aMinor = (xMajor ? a.y : a.x) + std::int64_t{xMajor ? m_origin.y : m_origin.x};
  const std::int64_t dMinor = xMajor ? std::int64_t{b.y} - a.y : std::int64_t{b.x} - a.x;
  const int majorLo = xMajor ? m_clip.left : m_clip.top;
  const int majorHi = xMajor ? m_clip.right : m_clip.bottom;
  const int minorLo = xMajor ? m_clip.top : m_clip.left;
  const int minorHi = xMajor ? m_clip.bottom : m_clip.right;

  // Steps whose major coordinate lies inside the clip; the end point itself is left out.
  std::int64_t kFirst = std::max<std::int64_t>(reversed ? 1 : 0, majorLo - aMajor);
  std::int64_t kLast = std::min<std::int64_t>(reversed ? n : n - 1, majorHi - 1 - aMajor);
  if (kFirst > kLast) return endPhase;

  // Minor offset at step k: floor((2 k dMinor + n) / 2n), the nearest row, halves rounded up.
  const std::int64_t twoN = 2 * n;
  std::int64_t num = 2 * kFirst * dMinor + n;
  std::int64_t q = FloorDiv(num, twoN);
  const std::int64_t rem = num - q * twoN;
  const std::int64_t stepRem = 2 * dMinor;

  // The dash position of step k is (phase + distance from `from`) mod the period.
  const int dashStep = reversed ? -1 : 1;
  const int firstDash = static_cast<int>((phase + (reversed ? n - kFirst : kFirst)) % kDashPeriod);

  // Walk an index into the pixels: one stride along the major axis per step, one along the
  // minor axis whenever the row (or column) changes.
  Pixel* const pixels = m_surface->pixels().data();
  const std::ptrdiff_t rowStride = m_surface->width();
  const std::ptrdiff_t majorStride = xMajor ? 1 : rowStride;
  const std::ptrdiff_t minorStride = xMajor ? rowStride : 1;
  const std::int64_t firstMinor = aMinor + q;
  const std::ptrdiff_t firstIndex = static_cast<std::ptrdiff_t>(aMajor + kFirst) * majorStride +
                                    static_cast<std::ptrdiff_t>(firstMinor) * minorStride;
  auto walk = [&](auto plot) {
    if (dMinor == 0) {  // a row or a column: no minor steps, one range check
      if (firstMinor < minorLo || firstMinor >= minorHi) return;
      std::ptrdiff_t index = firstIndex;
      int dash = firstDash;
      for (std::int64_t k = kFirst; k <= kLast; ++k, index += majorStride) {
        plot(pixels[index], dash);
        dash += dashStep;
        if (dash == kDashPeriod) {
          dash = 0;
        } else if (dash < 0) {
          dash = kDashPeriod - 1;
        }
      }
      return;
    }
    std::int64_t minor = firstMinor;
    std::int64_t r = rem;
    std::ptrdiff_t index = firstIndex;
    int dash = firstDash;
    for (std::int64_t k = kFirst; k <= kLast; ++k) {
      if (minor >= minorLo && minor < minorHi) plot(pixels[index], dash);
      index += majorStride;
      r += stepRem;
      if (r >= twoN) {
        r -= twoN;
        ++minor;
        index += minorStride;
      } else if (r < 0) {
        r += twoN;
        --minor;
        index -= minorStride;
      }
      dash += dashStep;
      if (dash == kDashPeriod) {
        dash = 0;
      } else if (dash < 0) {
        dash = kDashPeriod - 1;
      }
    }
  };
  const Pixel colour = stroke.colour;
  if (!stroke.dashed) {
    if (dMinor == 0 && xMajor) {  // a solid run along one row
      if (firstMinor >= minorLo && firstMinor < minorHi) {
        FillPixels(pixels + firstIndex, static_cast<std::size_t>(kLast - kFirst + 1), colour);
      }
    } else {
      walk([colour](Pixel& p, int) { p = colour; });
    }
  } else if (stroke.gapColour) {
    const Pixel gap = *stroke.gapColour;
    walk([colour, gap](Pixel& p, int dash) { p = dash < kDashOn ? colour : gap; });
  } else {
    walk([colour](Pixel& p, int dash) {
      if (dash < kDashOn) p = colour;
    });
  }
  return endPhase;
}

void Painter::FrameRect(const Rect& r, Pixel colour) {
  if (r.IsEmpty()) return;
  FillRect({r.left, r.top, r.right, r.top + 1}, colour);
  FillRect({r.left, r.bottom - 1, r.right, r.bottom}, colour);
  FillRect({r.left, r.top + 1, r.left + 1, r.bottom - 1}, colour);
  FillRect({r.right - 1, r.top + 1, r.right, r.bottom - 1}, colour);
}

void Painter::FillPolygon(std::span<const Point> vertices, Pixel colour) {
  if (vertices.size() < 3) return;
  int top = vertices[0].y;
  int bottom = vertices[0].y;
  for (const Point& v : vertices) {
    top = std::min(top, v.y);
    bottom = std::max(bottom, v.y);
  }
  const Rect clip = m_clip.Offset(-m_origin.x, -m_origin.y);  // logical
  top = std::max(top, clip.top);
  bottom = std::min(bottom, clip.bottom);
  std::vector<double> xs;
  for (int y = top; y < bottom; ++y) {
    const double yc = y + 0.5;
    xs.clear();
    for (std::size_t i = 0; i < vertices.size(); ++i) {
      const Point& p = vertices[i];
      const Point& q = vertices[(i + 1) % vertices.size()];
      if ((p.y <= yc && yc < q.y) || (q.y <= yc && yc < p.y)) {
        xs.push_back(p.x + (yc - p.y) * (q.x - p.x) / static_cast<double>(q.y - p.y));
      }
    }
    std::sort(xs.begin(), xs.end());
    for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
      // Pixels whose centre x + 0.5 lies in [xs[i], xs[i + 1]).
      const int x0 = static_cast<int>(std::ceil(xs[i] - 0.5));
      const int x1 = static_cast<int>(std::ceil(xs[i + 1] - 0.5));
      FillRect({x0, y, x1, y + 1}, colour);
    }
  }
}

void Painter::FillEllipse(const Rect& r, Pixel colour) {
  for (int y = r.top; y < r.bottom; ++y) {
    const Span s = EllipseRow(r, y);
    FillRect({s.x0, y, s.x1 + 1, y + 1}, colour);
  }
}

void Painter::FrameEllipse(const Rect& r, Pixel colour) {
  for (int y = r.top; y < r.bottom; ++y) {
    const Span s = EllipseRow(r, y);
    if (s.x0 > s.x1) continue;
    // A pixel is inside the rim when all four of its neighbours belong to the ellipse.
    const Span up = EllipseRow(r, y - 1);
    const Span down = EllipseRow(r, y + 1);
    const int in0 = std::max({s.x0 + 1, up.x0, down.x0});
    const int in1 = std::min({s.x1 - 1, up.x1, down.x1});
    if (in0 > in1 || up.x0 > up.x1 || down.x0 > down.x1) {
      FillRect({s.x0, y, s.x1 + 1, y + 1}, colour);
    } else {
      FillRect({s.x0, y, in0, y + 1}, colour);
      FillRect({in1 + 1, y, s.x1 + 1, y + 1}, colour);
    }
  }
}

void Painter::Blit(int x, int y, int w, int h, const Surface& source, int srcX, int srcY,
                   RasterOp op) {
  if (w <= 0 || h <= 0) return;
  const int ox = x + m_origin.x - srcX;  // destination = source + (ox, oy)
  const int oy = y + m_origin.y - srcY;
  const Rect src = Rect{srcX, srcY, srcX + w, srcY + h}.Intersect(source.bounds());
  const Rect d = src.Offset(ox, oy).Intersect(m_clip);
  if (d.IsEmpty()) return;
  const int width = d.Width();
  const bool same = &source == m_surface;
  if (op == RasterOp::kCopy || !same) {
    // Whole rows of two surfaces of this width lie one after the other: one block.
    if (width == m_surface->width() && width == source.width()) {
      Pixel* dst = m_surface->row(d.top);
      const Pixel* s = source.row(d.top - oy);
      const std::size_t n = static_cast<std::size_t>(width) * d.Height();
      if (op == RasterOp::kCopy) {
        std::memmove(dst, s, n * sizeof(Pixel));
      } else {
        OrPixels(dst, s, n);
      }
      return;
    }
  }
  // Within one surface, walk the rows so that none is read after it was written.
  const bool upward = same && oy > 0;
  for (int i = 0; i < d.Height(); ++i) {
    const int dy = upward ? d.bottom - 1 - i : d.top + i;
    Pixel* dst = m_surface->row(dy) + d.left;
    const Pixel* s = source.row(dy - oy) + (d.left - ox);
    if (op == RasterOp::kCopy) {
      std::memmove(dst, s, static_cast<std::size_t>(width) * sizeof(Pixel));
    } else if (!same || oy != 0) {
      OrPixels(dst, s, static_cast<std::size_t>(width));
    } else if (ox > 0) {
      for (int j = width - 1; j >= 0; --j) dst[j] |= s[j];
    } else {
      for (int j = 0; j < width; ++j) dst[j] |= s[j];
    }
  }
}

void Painter::DrawCoverage(int x, int y, const Coverage& picture, Pixel colour) {
  const Rect box{x, y, x + picture.width, y + picture.rows};
  const Rect d = box.Offset(m_origin.x, m_origin.y).Intersect(m_clip);
  if (d.IsEmpty()) return;
  const int sx = x + m_origin.x;
  const int sy = y + m_origin.y;
  auto blend = [](std::uint8_t below, std::uint8_t over, unsigned cover) {
    return static_cast<std::uint8_t>((below * (255 - cover) + over * cover + 127) / 255);
  };
  for (int row = d.top; row < d.bottom; ++row) {
    Pixel* p = m_surface->row(row);
    for (int px = d.left; px < d.right; ++px) {
      const unsigned cover = picture.at(px - sx, row - sy);
      if (cover == 0) continue;
      if (cover == 255) {
        p[px] = colour;
        continue;
      }
      const Pixel below = p[px];
      p[px] = MakePixel(blend(RedOf(below), RedOf(colour), cover),
                        blend(GreenOf(below), GreenOf(colour), cover),
                        blend(BlueOf(below), BlueOf(colour), cover));
    }
  }
}

}  // namespace krv

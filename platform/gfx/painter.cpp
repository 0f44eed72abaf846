#include "platform/gfx/painter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace krv {

namespace {

// Floor division for a positive divisor.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

void OrRow(Pixel* __restrict dst, const Pixel* __restrict src, int n) {
  for (int i = 0; i < n; ++i) dst[i] |= src[i];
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
  for (int y = d.top; y < d.bottom; ++y) std::fill_n(m_surface->row(y) + d.left, d.Width(), colour);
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
  std::int64_t rem = num - q * twoN;
  const std::int64_t stepRem = 2 * dMinor;

  Surface& s = *m_surface;
  for (std::int64_t k = kFirst; k <= kLast; ++k) {
    const std::int64_t minor = aMinor + q;
    if (minor >= minorLo && minor < minorHi) {
      const int major = static_cast<int>(aMajor + k);
      const int x = xMajor ? major : static_cast<int>(minor);
      const int y = xMajor ? static_cast<int>(minor) : major;
      if (!stroke.dashed) {
        s.set(x, y, stroke.colour);
      } else {
        const std::int64_t i = reversed ? n - k : k;  // distance from `from`
        if ((phase + i) % kDashPeriod < kDashOn) {
          s.set(x, y, stroke.colour);
        } else if (stroke.gapColour) {
          s.set(x, y, *stroke.gapColour);
        }
      }
    }
    rem += stepRem;
    if (rem >= twoN) {
      rem -= twoN;
      ++q;
    } else if (rem < 0) {
      rem += twoN;
      --q;
    }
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
  // Within one surface, walk the rows so that none is read after it was written.
  const bool upward = same && oy > 0;
  for (int i = 0; i < d.Height(); ++i) {
    const int dy = upward ? d.bottom - 1 - i : d.top + i;
    Pixel* dst = m_surface->row(dy) + d.left;
    const Pixel* s = source.row(dy - oy) + (d.left - ox);
    if (op == RasterOp::kCopy) {
      std::memmove(dst, s, static_cast<std::size_t>(width) * sizeof(Pixel));
    } else if (!same || oy != 0) {
      OrRow(dst, s, width);
    } else if (ox > 0) {
      for (int j = width - 1; j >= 0; --j) dst[j] |= s[j];
    } else {
      for (int j = 0; j < width; ++j) dst[j] |= s[j];
    }
  }
}

void Painter::DrawMask(int x, int y, const BitMask& mask, Pixel colour) {
  const int sx = x + m_origin.x;
  const int sy = y + m_origin.y;
  const Rect d = Rect{sx, sy, sx + mask.width, sy + mask.height}.Intersect(m_clip);
  for (int py = d.top; py < d.bottom; ++py) {
    const std::uint8_t* bits = mask.bits.data() + static_cast<std::size_t>(py - sy) * mask.width;
    Pixel* row = m_surface->row(py);
    for (int px = d.left; px < d.right; ++px) {
      if (bits[px - sx]) row[px] = colour;
    }
  }
}

}  // namespace krv

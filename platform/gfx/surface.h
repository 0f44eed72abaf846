// Pixel surfaces: the memory that every drawing ends in. Colour is 24-bit; each pixel is one
// 32-bit word 0x00RRGGBB (the top byte is always zero), rows top to bottom with no padding,
// so a row is a plain array that can be copied, filled or handed to a display as it is.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace krv {

using Pixel = std::uint32_t;

constexpr Pixel MakePixel(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return (Pixel{r} << 16) | (Pixel{g} << 8) | Pixel{b};
}
constexpr std::uint8_t RedOf(Pixel p) { return static_cast<std::uint8_t>(p >> 16); }
constexpr std::uint8_t GreenOf(Pixel p) { return static_cast<std::uint8_t>(p >> 8); }
constexpr std::uint8_t BlueOf(Pixel p) { return static_cast<std::uint8_t>(p); }

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Half-open: holds the pixels with left <= x < right and top <= y < bottom.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  // An empty intersection comes back as the all-zero rectangle.
  Rect Intersect(const Rect& o) const {
    Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
           std::min(bottom, o.bottom)};
    return r.IsEmpty() ? Rect{} : r;
  }
  Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

class Surface {
 public:
  Surface() = default;
  // Negative sizes count as 0.
  Surface(int width, int height, Pixel fill = 0);

  int width() const { return m_width; }
  int height() const { return m_height; }
  Rect bounds() const { return {0, 0, m_width, m_height}; }

  // Unchecked: the caller keeps (x, y) inside bounds().
  Pixel* row(int y) { return m_pixels.data() + static_cast<std::size_t>(y) * m_width; }
  const Pixel* row(int y) const { return m_pixels.data() + static_cast<std::size_t>(y) * m_width; }
  Pixel at(int x, int y) const { return row(y)[x]; }
  void set(int x, int y, Pixel p) { row(y)[x] = p; }

  std::span<Pixel> pixels() { return m_pixels; }
  std::span<const Pixel> pixels() const { return m_pixels; }

  friend bool operator==(const Surface&, const Surface&) = default;

 private:
  int m_width = 0;
  int m_height = 0;
  std::vector<Pixel> m_pixels;
};

}  // namespace krv

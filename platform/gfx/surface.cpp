/*
 * Builds a surface's filled pixel block, widening both sizes before multiplying so int cannot
 * overflow.
 */
#include "platform/gfx/surface.h"

namespace krv {

Surface::Surface(int width, int height, Pixel fill)
    : m_width(std::max(width, 0)),
      m_height(std::max(height, 0)),
      m_pixels(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height), fill) {}

}  // namespace krv

// The look every page of the program shares: its background, separator lines, value readouts
// and the one font face ("ＭＳ　ゴシック", with an ideographic space) each page creates its
// fonts in.
#pragma once

#include <initializer_list>

#include "platform/framework/framework.h"

inline constexpr COLORREF kPageBackground = RGB(230, 230, 230);
inline constexpr COLORREF kPageSeparator = RGB(80, 80, 80);
inline constexpr COLORREF kReadoutText = RGB(0, 240, 0);
inline constexpr COLORREF kReadoutBackground = RGB(0, 0, 0);

// A page font: the shared face, `height` (negative: character height in pixels), `weight`,
// optionally underlined; every other field 0, the default character set, FF_SWISS.
BOOL CreatePageFont(CFont& font, int height, int weight, BOOL underline = FALSE);

// Fills the page's client area with the page background; returns the page's size on screen
// (its window rectangle), by which the pages lay their controls out.
CSize PaintPageBackground(CDC& dc, CWnd& page);

// Moves `control` to (x, y) in `page`'s client area with the size given, narrowed where it would
// reach past the client area's right edge: it keeps its left edge and ends inside, so its right
// border and a list's arrow are seen. The pages' fixed positions and the sizes from their
// templates overflow a 240-pixel screen in places.
void PlaceControl(CWnd& page, CWnd& control, int x, int y, int width, int height);

// Horizontal separator lines from x = 0 to x = width at each of `rows`, with a solid one-pixel
// pen of the separator colour; the previous pen is put back.
void DrawSeparators(CDC& dc, int width, std::initializer_list<int> rows);

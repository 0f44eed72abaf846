/*
 * Gives the pages one look through shared helpers for their font, background, control placement
 * and separator lines.
 */
#include "app/shell/page_style.h"

BOOL CreatePageFont(CFont& font, int height, int weight, BOOL underline) {
  return font.CreateFont(height, 0, 0, 0, weight, FALSE, static_cast<BYTE>(underline), FALSE,
                         DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                         DEFAULT_QUALITY, FF_SWISS, L"ＭＳ\u3000ゴシック");
}

CSize PaintPageBackground(CDC& dc, CWnd& page) {
  CRect window;
  page.GetWindowRect(&window);
  CRect client;
  page.GetClientRect(&client);
  dc.FillSolidRect(&client, kPageBackground);
  return CSize(window.Width(), window.Height());
}

void PlaceControl(CWnd& page, CWnd& control, int x, int y, int width, int height) {
  CRect client;
  page.GetClientRect(&client);
  // With a client width of 240, x = 200 and width = 60 give 40. A control starting at or past the
  // edge keeps its width, which would otherwise become zero or negative.
  if (x < client.right && x + width > client.right) width = client.right - x;
  control.MoveWindow(x, y, width, height, TRUE);
}

void DrawSeparators(CDC& dc, int width, std::initializer_list<int> rows) {
  CPen separator(PS_SOLID, 1, kPageSeparator);
  CPen* previous = dc.SelectObject(&separator);
  for (int y : rows) {
    dc.MoveTo(0, y);
    dc.LineTo(width, y);
  }
  // The pen must leave the device context before its destructor deletes it.
  dc.SelectObject(previous);
}

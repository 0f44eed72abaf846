// The STATIC class: text on the background the parent chooses, left, centred or right.
#include "platform/ui/controls.h"
#include "platform/ui/internal.h"

namespace krv::ui {
namespace {

// Paints a window's text over the brush its parent returns and reports itself transparent to hit
// tests, so taps pass to what lies beneath. The two lowest style bits choose the alignment, and
// values other than centre and right fall back to left. A text change is stored by the default
// handler first and then repainted.
UINT AlignmentOf(const Window& w) {
  switch (w.style & 0x3) {
    case SS_CENTER:
      return DT_CENTER;
    case SS_RIGHT:
      return DT_RIGHT;
    default:
      return DT_LEFT;
  }
}

void Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (Window* w = Find(hwnd); w && dc) {
    HBRUSH brush = AskParentForColours(*w, dc, WM_CTLCOLORSTATIC);
    RECT client = ClientRectOf(*w);
    if (brush) FillRect(dc, &client, brush);
    // Comes after the parent was asked, since the parent may set the text colour on dc and would
    // otherwise undo the grey.
    if (!w->IsEnabledSelf()) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    SelectedFont font(dc, w->font);
    DrawText(dc, w->text.c_str(), -1, &client, AlignmentOf(*w) | DT_TOP);
  }
  EndPaint(hwnd, &ps);
}

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint fills the background with the parent's brush
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case WM_SETTEXT:
      DefWindowProc(hwnd, message, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace

void RegisterStaticClass() {
  WNDCLASS wc{};
  wc.lpfnWndProc = StaticProc;
  wc.lpszClassName = WC_STATIC;
  RegisterClassInternal(&wc);
}

}  // namespace krv::ui

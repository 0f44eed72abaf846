// The BUTTON class: push buttons, owner-drawn buttons, automatic radio buttons and group boxes.
// A tap presses a button (it takes the focus and the capture and is drawn pressed); releasing
// it inside draws it released and sends BN_CLICKED to the parent.
#include <algorithm>
#include <memory>

#include "platform/gfx/painter.h"
#include "platform/ui/controls.h"
#include "platform/ui/internal.h"

namespace krv::ui {
namespace {

// Created in WM_CREATE and hung on the window. `pressed` and `tracking` are separate because a
// held stylus can slide off the button: tracking stays set while pressed goes off and on again.
// BM_SETSTATE changes pressed alone.
struct ButtonData : WindowData {
  bool checked = false;
  bool pressed = false;   // drawn pressed: the stylus is down on it
  bool tracking = false;  // the stylus went down on it and has not come up yet
  bool focused = false;
};

DWORD KindOf(const Window& w) { return w.style & BS_TYPEMASK; }

// Has the parent paint an owner-drawn button. `dis` lives on this stack frame, so its address is
// good only until SendMessage returns.
void SendDrawItem(Window& w, HDC dc, UINT action) {
  auto* b = DataOf<ButtonData>(&w);
  if (!w.parent || !b || !dc) return;
  UINT state = 0;
  if (b->pressed) state |= ODS_SELECTED;
  if (b->focused) state |= ODS_FOCUS;
  if (!w.IsEnabledSelf()) state |= ODS_DISABLED;
  DRAWITEMSTRUCT dis{ODT_BUTTON, static_cast<UINT>(w.id), 0, action, state, w.handle,
                     dc,         ClientRectOf(w),         0};
  SelectedFont font(dc, w.font);
  SendMessage(w.parent->handle, WM_DRAWITEM, w.id, reinterpret_cast<LPARAM>(&dis));
}

// Redraws the button at once, outside any WM_PAINT: a press must show while it is held.
void RedrawNow(HWND hwnd, UINT ownerDrawAction) {
  Window* w = Find(hwnd);
  if (!w || !IsVisibleOnScreen(*w)) return;
  if (KindOf(*w) == BS_OWNERDRAW) {
    HDC dc = GetDC(hwnd);
    SendDrawItem(*w, dc, ownerDrawAction);
    ReleaseDC(hwnd, dc);
  } else {
    // UpdateWindow sends WM_PAINT straight away for the area just invalidated, so the drawing goes
    // through Paint below.
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateWindow(hwnd);
  }
}

void PaintPushButton(Window& w, HDC dc) {
  auto* b = DataOf<ButtonData>(&w);
  AskParentForColours(w, dc, WM_CTLCOLORBTN);
  RECT client = ClientRectOf(w);
  FillRect(dc, &client, GetSysColorBrush(b->pressed ? COLOR_BTNSHADOW : COLOR_BTNFACE));
  auto* frame = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  FrameRect(dc, &client, frame);
  if (KindOf(w) == BS_DEFPUSHBUTTON) {
    // A default button gets a second frame one pixel further in, making its border two pixels
    // thick.
    RECT inner = client;
    InflateRect(&inner, -1, -1);
    FrameRect(dc, &inner, frame);
  }
  // Set after the parent was asked for colours, so grey wins over a text colour the parent chose.
  if (!w.IsEnabledSelf()) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  SetBkMode(dc, TRANSPARENT);
  SelectedFont font(dc, w.font);
  DrawText(dc, w.text.c_str(), -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void PaintRadioButton(Window& w, HDC dc) {
  auto* b = DataOf<ButtonData>(&w);
  HBRUSH brush = AskParentForColours(w, dc, WM_CTLCOLORSTATIC);
  RECT client = ClientRectOf(w);
  if (brush) FillRect(dc, &client, brush);
  constexpr int kDot = 12;
  // Centres the ring vertically: in a client area 20 high, top is 4 and the ring covers rows 4 to
  // 15. The dot is inset by 3 on each side, leaving 6 x 6 pixels.
  int top = (client.bottom - kDot) / 2;
  if (auto painter = PainterFor(dc)) {
    Rect ring{0, top, kDot, top + kDot};
    painter->FillEllipse(ring, ToPixel(GetSysColor(COLOR_WINDOW)));
    painter->FrameEllipse(ring, ToPixel(GetSysColor(COLOR_WINDOWFRAME)));
    if (b->checked) {
      Rect dot{3, top + 3, kDot - 3, top + kDot - 3};
      painter->FillEllipse(dot, ToPixel(GetSysColor(COLOR_WINDOWTEXT)));
    }
  }
  if (!w.IsEnabledSelf()) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  RECT text{kDot + 4, 0, client.right, client.bottom};
  SelectedFont font(dc, w.font);
  DrawText(dc, w.text.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

void PaintGroupBox(Window& w, HDC dc) {
  HBRUSH brush = AskParentForColours(w, dc, WM_CTLCOLORSTATIC);
  RECT client = ClientRectOf(w);
  SelectedFont font(dc, w.font);
  int cell = FontCellHeight(w.font);
  if (auto painter = PainterFor(dc)) {
    // The top edge runs through the middle of the caption's line: with a cell height of 16 it lies
    // at y = 8. The label fill further down then wipes the part behind the text, so the frame must
    // be drawn first.
    Rect frame{0, cell / 2, static_cast<int>(client.right), static_cast<int>(client.bottom)};
    painter->FrameRect(frame, ToPixel(GetSysColor(COLOR_BTNSHADOW)));
  }
  if (w.text.empty()) return;
  SIZE extent{};
  GetTextExtentPoint32(dc, w.text.c_str(), static_cast<int>(w.text.size()), &extent);
  // Two pixels of margin on either side of the text: an extent of 40 gives a label from 6 to 50
  // with the text starting at 8. A long caption is cut at the client edge.
  RECT label{6, 0, std::min<LONG>(6 + extent.cx + 4, client.right), cell};
  if (brush) FillRect(dc, &label, brush);
  if (!w.IsEnabledSelf()) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  RECT text = label;
  text.left += 2;
  DrawText(dc, w.text.c_str(), -1, &text, DT_LEFT | DT_TOP | DT_SINGLELINE);
}

void Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (Window* w = Find(hwnd); w && dc) {
    switch (KindOf(*w)) {
      case BS_OWNERDRAW:
        SendDrawItem(*w, dc, ODA_DRAWENTIRE);
        break;
      case BS_AUTORADIOBUTTON:
        PaintRadioButton(*w, dc);
        break;
      case BS_GROUPBOX:
        PaintGroupBox(*w, dc);
        break;
      default:
        PaintPushButton(*w, dc);
        break;
    }
  }
  EndPaint(hwnd, &ps);
}

// Does nothing when the state is unchanged, which spares a repaint. Only radio buttons show the
// check, so only they are invalidated.
void SetChecked(HWND hwnd, bool checked) {
  Window* w = Find(hwnd);
  auto* b = DataOf<ButtonData>(w);
  if (!b || b->checked == checked) return;
  b->checked = checked;
  if (KindOf(*w) == BS_AUTORADIOBUTTON) InvalidateRect(hwnd, nullptr, TRUE);
}

// Checks `w` and clears the other automatic radio buttons of its group: the siblings from the
// nearest one with WS_GROUP (itself included) up to the next one with WS_GROUP.
void CheckInGroup(Window& w) {
  if (!w.parent) {
    SetChecked(w.handle, true);
    return;
  }
  // With siblings A (WS_GROUP), B, C and D (WS_GROUP), checking C walks back to A and stops before
  // D, so A and B are cleared. Other kinds of control in the range are skipped but do not end it.
  std::vector<HWND> siblings;
  for (Window* c : w.parent->children) siblings.push_back(c->handle);
  auto self = std::find(siblings.begin(), siblings.end(), w.handle);
  auto first = self;
  while (first != siblings.begin() && !(Find(*first)->style & WS_GROUP)) --first;
  // Starts after the button itself, otherwise its own WS_GROUP would end the range at once.
  auto last = self + 1;
  while (last != siblings.end() && !(Find(*last)->style & WS_GROUP)) ++last;
  for (auto it = first; it != last; ++it) {
    Window* s = Find(*it);
    if (s && DataOf<ButtonData>(s) && KindOf(*s) == BS_AUTORADIOBUTTON) {
      SetChecked(*it, *it == w.handle);
    }
  }
}

// Shared by a stylus release and BM_CLICK. The check moves before BN_CLICKED goes out, so a parent
// that queries the buttons in its handler sees the new choice.
void Click(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return;
  if (KindOf(*w) == BS_AUTORADIOBUTTON) CheckInGroup(*w);
  if ((w = Find(hwnd))) NotifyParent(*w, BN_CLICKED);
}

bool Inside(const Window& w, LPARAM lParam) {
  RECT client = ClientRectOf(w);
  // The coordinates are signed: under capture the stylus may be left of or above the button,
  // giving negative values.
  int x = GET_X_LPARAM(lParam);
  int y = GET_Y_LPARAM(lParam);
  return x >= client.left && x < client.right && y >= client.top && y < client.bottom;
}

LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  auto* b = DataOf<ButtonData>(w);
  switch (message) {
    case WM_CREATE:
      w->data = std::make_unique<ButtonData>();
      return 0;
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // every kind paints its whole face itself
    case WM_NCHITTEST:
      // Lets taps on a group box fall through to the windows beneath it, such as the controls it
      // surrounds.
      return KindOf(*w) == BS_GROUPBOX ? HTTRANSPARENT : HTCLIENT;
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      // SetFocus sends messages whose handlers may destroy this window, so both pointers are
      // fetched afresh.
      if (!(w = Find(hwnd)) || !(b = DataOf<ButtonData>(w))) return 0;
      b->tracking = true;
      b->pressed = true;
      SetCapture(hwnd);
      RedrawNow(hwnd, ODA_SELECT);
      return 0;
    case WM_MOUSEMOVE:
      // Redraws only when the stylus crosses the button's edge, not on every move.
      if (b && b->tracking && Inside(*w, lParam) != b->pressed) {
        b->pressed = !b->pressed;
        RedrawNow(hwnd, ODA_SELECT);
      }
      return 0;
    case WM_LBUTTONUP: {
      if (!b || !b->tracking) return 0;
      bool inside = Inside(*w, lParam);
      bool wasPressed = b->pressed;
      // Both flags are cleared before ReleaseCapture, because that sends WM_CAPTURECHANGED, which
      // then finds tracking off and does nothing.
      b->tracking = false;
      b->pressed = false;
      ReleaseCapture();
      if (wasPressed) RedrawNow(hwnd, ODA_SELECT);
      // Comes last: the parent's handler may destroy the button, and nothing here touches `w` or
      // `b` afterwards.
      if (inside) Click(hwnd);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Another window took the capture, so the press is dropped without a click.
      if (b && b->tracking && reinterpret_cast<HWND>(lParam) != hwnd) {
        b->tracking = false;
        if (b->pressed) {
          b->pressed = false;
          RedrawNow(hwnd, ODA_SELECT);
        }
      }
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (b) {
        b->focused = message == WM_SETFOCUS;
        // Only owner-drawn buttons are told of the focus through ODS_FOCUS; the other kinds paint
        // nothing that depends on it.
        if (KindOf(*w) == BS_OWNERDRAW) RedrawNow(hwnd, ODA_FOCUS);
      }
      return 0;
    case WM_SETTEXT:
      DefWindowProc(hwnd, message, wParam, lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case BM_GETCHECK:
      return b && b->checked ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
      // Affects this button alone; unlike a click it neither clears the rest of the group nor
      // notifies the parent.
      SetChecked(hwnd, wParam == BST_CHECKED);
      return 0;
    case BM_GETSTATE:
      if (!b) return 0;
      return (b->checked ? BST_CHECKED : 0) | (b->pressed ? BST_PUSHED : 0) |
             (b->focused ? BST_FOCUS : 0);
    case BM_SETSTATE:
      // Changes the look only: no capture is taken and no click follows.
      if (b && b->pressed != (wParam != 0)) {
        b->pressed = wParam != 0;
        RedrawNow(hwnd, ODA_SELECT);
      }
      return 0;
    case BM_CLICK:
      Click(hwnd);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace

void RegisterButtonClass() {
  WNDCLASS wc{};
  wc.lpfnWndProc = ButtonProc;
  wc.lpszClassName = WC_BUTTON;
  RegisterClassInternal(&wc);
}

}  // namespace krv::ui

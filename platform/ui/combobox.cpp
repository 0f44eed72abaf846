// The COMBOBOX class as a drop-down list: a selection field that opens its list on a tap.
#include <algorithm>

#include "platform/gfx/painter.h"
#include "platform/ui/controls.h"
#include "platform/ui/internal.h"

namespace krv::ui {
namespace {

// Keeps a selection field and its item list in a ComboData attached to the window. ComboProc
// changes that state as messages arrive, Paint draws the field from it, and OpenList hands the
// items, selection and font to a separate list window. The answer comes back through the `done`
// callback to ListClosed, which clears `list` and stores the pick; a non-null `list` is what
// counts as open everywhere here. Notifications run the parent's code before they return, so the
// window and its data are looked up again after one before they are used further.
struct ComboData : WindowData {
  std::vector<std::wstring> items;
  int selected = -1;
  int fieldHeight = 0;
  int totalHeight = 0;  // field and open list together
  HWND list = nullptr;
};

// A null font measures the default one; a cell height of 12 gives a field of 18 pixels.
int FieldHeightFor(HFONT font) { return FontCellHeight(font) + 6; }

void Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  Window* w = Find(hwnd);
  auto* d = DataOf<ComboData>(w);
  if (w && d && dc) {
    RECT client = ClientRectOf(*w);
    // The parent may also set the text colour in `dc` while answering, so this comes before any
    // text is drawn.
    HBRUSH brush = AskParentForColours(*w, dc, WM_CTLCOLORLISTBOX);
    if (brush) FillRect(dc, &client, brush);
    auto* black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    FrameRect(dc, &client, black);
    // The arrow box is as wide as the field is high, but takes at most half the width: a field 18
    // high gets 18 pixels when 100 wide and 10 when 20 wide.
    int arrowWidth = std::min<int>(client.bottom, client.right / 2);
    RECT arrow{client.right - arrowWidth, 0, client.right, client.bottom};
    RECT face = arrow;
    InflateRect(&face, -1, -1);
    FillRect(dc, &face, GetSysColorBrush(COLOR_BTNFACE));
    FrameRect(dc, &arrow, black);
    if (auto painter = PainterFor(dc)) {
      int cx = static_cast<int>(arrow.left + arrow.right) / 2;
      int cy = static_cast<int>(client.bottom) / 2;
      // A downward triangle: its top edge runs from cx - 4 to cx + 5 and it narrows to one pixel,
      // cx to cx + 1, five rows lower.
      Point shape[] = {{cx - 4, cy - 2}, {cx + 5, cy - 2}, {cx + 1, cy + 3}, {cx, cy + 3}};
      COLORREF colour = GetSysColor(w->IsEnabledSelf() ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
      painter->FillPolygon(shape, ToPixel(colour));
    }
    // With nothing selected (-1) the field stays blank.
    if (d->selected >= 0 && d->selected < static_cast<int>(d->items.size())) {
      // Set after the parent's answer, so grey replaces whatever text colour the parent chose.
      if (!w->IsEnabledSelf()) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
      SetBkMode(dc, TRANSPARENT);
      SelectedFont font(dc, w->font);
      RECT text{3, 0, arrow.left - 1, client.bottom};
      const std::wstring& s = d->items[static_cast<std::size_t>(d->selected)];
      DrawText(dc, s.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
  }
  EndPaint(hwnd, &ps);
}

void ListClosed(HWND hwnd, int picked) {
  Window* w = Find(hwnd);
  auto* d = DataOf<ComboData>(w);
  if (!d) return;
  // Cleared before the parent hears of it, so a CBN_CLOSEUP handler already finds the list closed.
  d->list = nullptr;
  // A combo box that is being destroyed closes its list through WM_DESTROY; the parent gets no
  // notification then.
  if (w->destroying) return;
  NotifyParent(*w, CBN_CLOSEUP);
  if (!(w = Find(hwnd)) || !(d = DataOf<ComboData>(w))) return;
  // Checked after CBN_CLOSEUP, whose handler may have changed the items. A negative index, or the
  // item already selected, changes nothing.
  if (picked >= 0 && picked < static_cast<int>(d->items.size()) && picked != d->selected) {
    // Stored before CBN_SELCHANGE is sent, so that a handler asking for CB_GETCURSEL gets the new
    // index.
    d->selected = picked;
    InvalidateRect(hwnd, nullptr, TRUE);
    NotifyParent(*w, CBN_SELCHANGE);
  }
}

void OpenList(HWND hwnd) {
  Window* w = Find(hwnd);
  auto* d = DataOf<ComboData>(w);
  if (!d || d->list) return;
  // Sent before the items are read below, so the parent can fill or change them in its handler and
  // the list opens with the result.
  NotifyParent(*w, CBN_DROPDOWN);
  if (!(w = Find(hwnd)) || !(d = DataOf<ComboData>(w))) return;
  DropListOptions options;
  options.owner = hwnd;
  options.colourMessage = WM_CTLCOLORLISTBOX;
  options.anchor = ScreenRectOf(*w);
  options.width = w->Width();
  // A total of 120 with a field of 18 leaves 102 pixels for the list; a box created no taller than
  // its field yields 0.
  options.maxHeight = std::max(d->totalHeight - d->fieldHeight, 0);
  options.items = d->items;
  options.selected = d->selected;
  options.font = w->font;
  // Captures the handle rather than `w` or `d`, because the window may be gone by the time the
  // list reports back.
  options.done = [hwnd](int picked) { ListClosed(hwnd, picked); };
  d->list = OpenDropList(std::move(options));
}

void CloseList(HWND hwnd) {
  auto* d = DataOf<ComboData>(Find(hwnd));
  // `list` is not reset here; ListClosed does that.
  if (d && d->list) CloseDropList(d->list);
}

LRESULT ComboProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  auto* d = DataOf<ComboData>(w);
  int count = d ? static_cast<int>(d->items.size()) : 0;
  switch (message) {
    case WM_CREATE: {
      auto data = std::make_unique<ComboData>();
      data->fieldHeight = FieldHeightFor(nullptr);
      data->totalHeight = w->Height();
      // The data must be in place before SetWindowPos, whose WM_WINDOWPOSCHANGING comes back to
      // this procedure and needs it to shrink the window to the field.
      w->data = std::move(data);
      SetWindowPos(hwnd, nullptr, 0, 0, w->Width(), w->Height(),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
      return 0;
    }
    case WM_WINDOWPOSCHANGING: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
      if (d && pos) {
        // Only a height above the field's is taken as a new total. With a field of 18, a request
        // for 120 records 120 and one for 10 leaves the total alone; the window becomes 18 high
        // both times.
        if (pos->cy > d->fieldHeight) d->totalHeight = pos->cy;
        pos->cy = d->fieldHeight;
      }
      return 0;
    }
    case WM_SETFONT:
      DefWindowProc(hwnd, message, wParam, lParam);
      if (d) {
        d->fieldHeight = FieldHeightFor(reinterpret_cast<HFONT>(wParam));
        // Asking for exactly the field height keeps the total: if the field grows to 22, 22 is not
        // above 22, so a total of 120 stays and the list gets 98.
        SetWindowPos(hwnd, nullptr, 0, 0, w->Width(), d->fieldHeight,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_LBUTTONDOWN:
      if (d && d->list) {
        // A second tap on the field closes the list again.
        CloseList(hwnd);
      } else {
        SetFocus(hwnd);
        OpenList(hwnd);
      }
      return 0;
    case WM_ENABLE:
      if (!wParam) CloseList(hwnd);
      return 0;
    case WM_DESTROY:
      CloseList(hwnd);
      return 0;
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
      if (!d || !lParam) return CB_ERR;
      auto at = static_cast<int>(static_cast<std::intptr_t>(wParam));
      // CB_ADDSTRING ignores wParam; an insertion index that is negative or past the end also
      // appends instead of failing.
      if (message == CB_ADDSTRING || at < 0 || at > count) at = count;
      d->items.insert(d->items.begin() + at, reinterpret_cast<LPCWSTR>(lParam));
      // Keeps the same item selected: inserting at 1 while 1 is selected moves the selection to 2.
      // With no selection, -1 is below every position and stays.
      if (d->selected >= at) ++d->selected;
      return at;
    }
    case CB_DELETESTRING: {
      auto at = static_cast<int>(static_cast<std::intptr_t>(wParam));
      if (!d || at < 0 || at >= count) return CB_ERR;
      d->items.erase(d->items.begin() + at);
      // The same item stays selected; deleting the selected one leaves none.
      if (d->selected == at) {
        d->selected = -1;
        InvalidateRect(hwnd, nullptr, TRUE);
      } else if (d->selected > at) {
        // The index moves but the text shown does not, so no repaint is needed.
        --d->selected;
      }
      return count - 1;
    }
    case CB_RESETCONTENT:
      if (d) {
        d->items.clear();
        d->selected = -1;
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return 0;
    case CB_GETCOUNT:
      return count;
    case CB_GETCURSEL:
      return d && d->selected >= 0 ? d->selected : CB_ERR;
    case CB_SETCURSEL: {
      auto at = static_cast<int>(static_cast<std::intptr_t>(wParam));
      if (!d) return CB_ERR;
      // An index out of range clears the selection and returns CB_ERR, so passing -1 to clear also
      // gets CB_ERR. No CBN_SELCHANGE is sent for changes made here.
      int selected = at >= 0 && at < count ? at : -1;
      if (selected != d->selected) {
        d->selected = selected;
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return selected >= 0 ? selected : CB_ERR;
    }
    case CB_GETLBTEXT:
    case CB_GETLBTEXTLEN: {
      auto at = static_cast<int>(static_cast<std::intptr_t>(wParam));
      if (!d || at < 0 || at >= count) return CB_ERR;
      const std::wstring& s = d->items[static_cast<std::size_t>(at)];
      if (message == CB_GETLBTEXT) {
        auto* out = reinterpret_cast<LPWSTR>(lParam);
        if (!out) return CB_ERR;
        // The message carries no buffer size: the caller must provide room for the length from
        // CB_GETLBTEXTLEN plus the terminator, so 4 characters for a 3-character item.
        std::copy(s.begin(), s.end(), out);
        out[s.size()] = L'\0';
      }
      return static_cast<LRESULT>(s.size());
    }
    case CB_SHOWDROPDOWN:
      if (wParam) {
        OpenList(hwnd);
      } else {
        CloseList(hwnd);
      }
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return d && d->list ? TRUE : FALSE;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

// Null both for a window without ComboData and for a closed list, so the two queries below need a
// single test.
HWND ListOf(HWND comboBox) {
  auto* d = DataOf<ComboData>(Find(comboBox));
  return d ? d->list : nullptr;
}

}  // namespace

void RegisterComboBoxClasses() {
  WNDCLASS wc{};
  wc.lpfnWndProc = ComboProc;
  wc.lpszClassName = WC_COMBOBOX;
  RegisterClassInternal(&wc);
  // The open list is a window of its own class, which OpenDropList needs registered as well.
  RegisterDropListClass();
}

std::optional<RECT> DropListItemRect(HWND comboBox, int index) {
  HWND list = ListOf(comboBox);
  return list ? DropListItemOnScreen(list, index) : std::nullopt;
}

std::optional<RECT> DropListScrollArrow(HWND comboBox, bool down) {
  HWND list = ListOf(comboBox);
  return list ? DropListArrowOnScreen(list, down) : std::nullopt;
}

}  // namespace krv::ui

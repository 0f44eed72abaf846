// The list a drop-down list or a menu button opens: a top-level window above everything,
// placed against its control, with a scroll bar of two arrows when its items do not all fit.
#include <algorithm>

#include "platform/gfx/painter.h"
#include "platform/ui/internal.h"
#include "platform/ui/runtime.h"

namespace krv::ui {
namespace {

// Shows a pop-up list, tracks a tap in it and reports the outcome once through the callback in its
// options. OpenDropList works out size and place, creates the window, whose WM_CREATE moves the
// options into DropListData, then fills in the rest and takes the capture, so taps elsewhere
// arrive here too. Painting and hit testing share the same row geometry, shifted by the first item
// shown. A chosen item, a tap outside, a lost capture or destruction ends the list, and a flag
// keeps these paths from reporting twice.
constexpr wchar_t kDropListClass[] = L"KrvDropList";
constexpr int kArrowSize = 14;

struct DropListData : WindowData {
  DropListOptions options;
  int itemHeight = 16;
  int visible = 1;
  int top = 0;  // first item shown
  int highlight = -1;
  // Set by a press on an item; a release without it picks nothing.
  bool tracking = false;
  // Set once the end has begun, so messages sent during the teardown don't end the list again.
  bool finishing = false;

  int count() const { return static_cast<int>(options.items.size()); }
  bool scrolls() const { return count() > visible; }
};

// The right edge of the items, in client coordinates; they start at the margin.
int ItemsRight(const Window& w, const DropListData& d) {
  int width = ClientRectOf(w).right;
  return (d.scrolls() ? width - kArrowSize : width) - d.options.margin;
}

RECT ItemRect(const Window& w, const DropListData& d, int index) {
  const int m = d.options.margin;
  // With margin 2, rows of 20 and item 3 at the top, item 5 spans y 42 to 62. The index is not
  // checked, so callers keep it within the view.
  const int top = m + (index - d.top) * d.itemHeight;
  return {m, top, ItemsRight(w, d), top + d.itemHeight};
}

RECT UpArrow(const Window& w) {
  int right = ClientRectOf(w).right;
  return {right - kArrowSize, 0, right, kArrowSize};
}

RECT DownArrow(const Window& w) {
  RECT c = ClientRectOf(w);
  return {c.right - kArrowSize, c.bottom - kArrowSize, c.right, c.bottom};
}

bool Contains(const RECT& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The item under a client point, or -1.
int ItemAt(const Window& w, const DropListData& d, int x, int y) {
  const int m = d.options.margin;
  // y < m must be ruled out before the division, which rounds towards zero and would put a point
  // just above the first row into it.
  if (x < m || x >= ItemsRight(w, d) || y < m) return -1;
  int index = d.top + (y - m) / d.itemHeight;
  return index < std::min(d.count(), d.top + d.visible) ? index : -1;
}

void DrawArrow(Painter& painter, const RECT& box, bool down) {
  int cx = static_cast<int>(box.left + box.right) / 2;
  int cy = static_cast<int>(box.top + box.bottom) / 2;
  // Vertices are pixel corners: a flat one-pixel tip keeps the triangle symmetric.
  Point downShape[] = {{cx - 4, cy - 2}, {cx + 5, cy - 2}, {cx + 1, cy + 3}, {cx, cy + 3}};
  // In a box from 0 to 14 both centres are 7, so this fills rows 4 to 8, widening from one pixel
  // at x = 7 to nine, x 3 to 11.
  Point upShape[] = {{cx, cy - 3}, {cx + 1, cy - 3}, {cx + 5, cy + 2}, {cx - 4, cy + 2}};
  painter.FillPolygon(down ? std::span<const Point>(downShape) : std::span<const Point>(upShape),
                      ToPixel(GetSysColor(COLOR_BTNTEXT)));
}

void Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  Window* w = Find(hwnd);
  auto* d = DataOf<DropListData>(w);
  if (w && d && dc) {
    HBRUSH brush = GetSysColorBrush(COLOR_WINDOW);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    if (Window* owner = Find(d->options.owner); owner && d->options.colourMessage) {
      brush = AskParentForColours(*owner, dc, d->options.colourMessage);
    }
    // Read after the owner had its chance to change it; the highlighted row overwrites the
    // context's colour, so the other rows set this one again.
    COLORREF text = GetTextColor(dc);
    RECT client = ClientRectOf(*w);
    if (brush) FillRect(dc, &client, brush);
    SetBkMode(dc, TRANSPARENT);
    SelectedFont font(dc, d->options.font);
    int last = std::min(d->count(), d->top + d->visible);
    for (int i = d->top; i < last; ++i) {
      RECT item = ItemRect(*w, *d, i);
      if (i == d->highlight) {
        FillRect(dc, &item, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      } else {
        SetTextColor(dc, text);
      }
      RECT label = item;
      label.left += 3;
      const std::wstring& s = d->options.items[static_cast<std::size_t>(i)];
      DrawText(dc, s.c_str(), -1, &label, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    if (d->scrolls()) {
      RECT bar{client.right - kArrowSize, 0, client.right, client.bottom};
      FillRect(dc, &bar, GetSysColorBrush(COLOR_BTNFACE));
      auto* frame = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
      RECT up = UpArrow(*w);
      RECT down = DownArrow(*w);
      FrameRect(dc, &up, frame);
      FrameRect(dc, &down, frame);
      if (auto painter = PainterFor(dc)) {
        DrawArrow(*painter, up, false);
        DrawArrow(*painter, down, true);
      }
    }
  }
  EndPaint(hwnd, &ps);
}

// Ends the list: it is destroyed first, then its owner hears the result.
void Finish(HWND hwnd, int result) {
  auto* d = DataOf<DropListData>(Find(hwnd));
  if (!d || d->finishing) return;
  // Must come before the capture is released and the window destroyed: both send messages that
  // lead back here or to WM_DESTROY, which would report -1 ahead of the real result.
  d->finishing = true;
  // Moved out first, because the window's data can't be relied on once the window is destroyed.
  std::function<void(int)> done = std::move(d->options.done);
  if (GetCapture() == hwnd) ReleaseCapture();
  DestroyWindow(hwnd);
  if (done) done(result);
}

void Scroll(HWND hwnd, DropListData& d, int by) {
  // The last page stays full: 10 items with 4 visible let the top run from 0 to 6.
  int top = std::clamp(d.top + by, 0, std::max(d.count() - d.visible, 0));
  if (top == d.top) return;
  d.top = top;
  InvalidateRect(hwnd, nullptr, FALSE);
}

LRESULT DropListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  auto* d = DataOf<DropListData>(w);
  int x = GET_X_LPARAM(lParam);
  int y = GET_Y_LPARAM(lParam);
  switch (message) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
      auto data = std::make_unique<DropListData>();
      // The parameter points at OpenDropList's own argument, which is left moved-from.
      data->options = std::move(*static_cast<DropListOptions*>(cs->lpCreateParams));
      w->data = std::move(data);
      return 0;
    }
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_ERASEBKGND:
      // Claims the background as erased, since Paint fills the whole client area itself.
      return 1;
    case WM_LBUTTONDOWN:
      if (!d) return 0;
      // The capture delivers taps outside the list as well; they close it without a choice.
      if (!Contains(ClientRectOf(*w), x, y)) {
        Finish(hwnd, -1);
      } else if (d->scrolls() && Contains(UpArrow(*w), x, y)) {
        Scroll(hwnd, *d, -1);
      } else if (d->scrolls() && Contains(DownArrow(*w), x, y)) {
        Scroll(hwnd, *d, 1);
      } else if (int item = ItemAt(*w, *d, x, y); item >= 0) {
        d->tracking = true;
        d->highlight = item;
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    case WM_MOUSEMOVE:
      if (d && d->tracking) {
        int item = ItemAt(*w, *d, x, y);
        // Off the items the last highlight stays, but a release there picks nothing and leaves the
        // list open.
        if (item >= 0 && item != d->highlight) {
          d->highlight = item;
          InvalidateRect(hwnd, nullptr, FALSE);
        }
      }
      return 0;
    case WM_LBUTTONUP:
      if (d && d->tracking) {
        d->tracking = false;
        if (int item = ItemAt(*w, *d, x, y); item >= 0) Finish(hwnd, item);
      }
      return 0;
    case WM_CAPTURECHANGED:
      // lParam is the window gaining the capture; losing it to another window, or to none, cancels
      // the list.
      if (reinterpret_cast<HWND>(lParam) != hwnd) Finish(hwnd, -1);
      return 0;
    case WM_DESTROY:
      // Destroyed with its dialog: the owner still hears that the list closed.
      if (d && !d->finishing) {
        d->finishing = true;
        if (auto done = std::move(d->options.done)) done(-1);
      }
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace

void RegisterDropListClass() {
  WNDCLASS wc{};
  wc.lpfnWndProc = DropListProc;
  wc.lpszClassName = kDropListClass;
  RegisterClassInternal(&wc);
}

HWND OpenDropList(DropListOptions options) {
  int itemHeight = FontCellHeight(options.font) + 4;
  int count = static_cast<int>(options.items.size());
  // The 2 is the border's top and bottom pixel. With maxHeight 100, margin 1 and rows of 20, (100
  // - 2 - 2) / 20 gives 4 rows, and the height below becomes 84.
  int fit = std::max((options.maxHeight - 2 - 2 * options.margin) / itemHeight, 1);
  int visible = std::clamp(fit, 1, std::max(count, 1));
  // Two arrows need two rows.
  if (count > visible) visible = std::min(std::max(visible, 2), count);
  // An empty list still gets one row, and the two-row minimum for scrolling can exceed maxHeight.
  int height = visible * itemHeight + 2 + 2 * options.margin;
  int width = std::max(options.width, 2 * kArrowSize);
  int x = std::clamp<int>(options.anchor.left, 0, std::max(kScreenWidth - width, 0));
  int below = options.anchor.bottom;
  int above = options.anchor.top - height;
  bool fitsBelow = below + height <= kScreenHeight;
  bool fitsAbove = above >= 0;
  // The preferred side wins if the list fits there, otherwise the other side if it fits. When
  // neither does, the preferred side is kept and the clamp below moves the list onto the screen,
  // over its anchor if need be.
  int y = (options.above ? (fitsAbove || !fitsBelow) : !fitsBelow && fitsAbove) ? above : below;
  y = std::clamp(y, 0, std::max(kScreenHeight - height, 0));

  // Copied before the window is created, because WM_CREATE empties the options.
  int selected = options.selected;
  HWND owner = options.owner;
  Window* top = TopLevelOf(Find(owner));
  HWND list = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kDropListClass, L"",
                             WS_POPUP | WS_BORDER, x, y, width, height, top ? top->handle : nullptr,
                             nullptr, ProgramInstance(), &options);
  auto* d = DataOf<DropListData>(Find(list));
  if (!d) return nullptr;
  d->itemHeight = itemHeight;
  d->visible = visible;
  d->highlight = selected;
  // Puts the selected item first where possible: of 10 items with 4 visible, item 8 gives top 6,
  // and no selection (-1) gives 0.
  d->top = std::clamp(selected, 0, std::max(count - visible, 0));
  // Shown without being activated, so the active window stays as it was.
  ShowWindow(list, SW_SHOWNA);
  SetCapture(list);
  return list;
}

void CloseDropList(HWND list) { Finish(list, -1); }

std::optional<RECT> DropListItemOnScreen(HWND list, int index) {
  Window* w = Find(list);
  auto* d = DataOf<DropListData>(w);
  // A closed list has no data and yields nothing, as does an item scrolled out of view.
  if (!d || index < d->top || index >= std::min(d->count(), d->top + d->visible)) {
    return std::nullopt;
  }
  POINT o = ClientOriginOf(*w);
  const RECT r = ItemRect(*w, *d, index);
  return RECT{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
}

std::optional<RECT> DropListArrowOnScreen(HWND list, bool down) {
  Window* w = Find(list);
  auto* d = DataOf<DropListData>(w);
  if (!d || !d->scrolls()) return std::nullopt;
  POINT o = ClientOriginOf(*w);
  RECT r = down ? DownArrow(*w) : UpArrow(*w);
  return RECT{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
}

}  // namespace krv::ui

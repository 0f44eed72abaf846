// The navigation bar and the command bar.
#include "platform/ui/shell.h"

#include <algorithm>

#include "platform/gfx/font.h"
#include "platform/gfx/painter.h"
#include "platform/ui/dialog.h"
#include "platform/ui/internal.h"
#include "platform/ui/runtime.h"
#include "platform/ui/ui_state.h"

namespace krv {
namespace {

// Draws and drives the shell's two bars, and keeps the registry of menu templates in the shared
// user-interface state. Both bars work by handle: each message looks the window up afresh and
// reads its state from the data WM_CREATE attached, so a missing window or missing data ends the
// work early. A tap becomes a posted WM_COMMAND, to the active dialog from the top bar or to the
// parent from a command bar, so the bar has settled its own state before the command is handled.
// Classes must be registered before a bar is created, and a menu template before it is inserted.
ui::TemplatesById<MenuTemplate>& Menus() { return ui::TheUi().menus; }

}  // namespace

void RegisterMenuTemplate(MenuTemplate menu) { Menus().Register(std::move(menu)); }

const MenuTemplate* FindMenuTemplate(UINT id) { return Menus().Find(id); }

}  // namespace krv

namespace krv::ui {
namespace {

constexpr wchar_t kNavBarClass[] = L"KrvNavBar";
constexpr wchar_t kCommandBarClass[] = L"KrvCommandBar";
constexpr COLORREF kNavBarColour = RGB(16, 40, 112);
constexpr COLORREF kNavBarText = RGB(255, 255, 255);
// Room between a menu's frame and its items, as the system's own menus leave.
constexpr int kMenuMargin = 4;
// Works out to x 202 to 236 and y 4 to 22 on the 240-pixel screen. The bar sits at the screen's
// origin, so the same numbers serve as client and screen coordinates.
constexpr RECT kOkButton{kScreenWidth - 38, 4, kScreenWidth - 4, kNavBarHeight - 4};

// Without a font the width is a flat 12 pixels a character, so "File" counts as 48.
int TextWidth(const std::wstring& text) {
  std::shared_ptr<const Font> font = FontOf(FontOrDefault(nullptr));
  return font ? font->Measure(text) : static_cast<int>(text.size()) * 12;
}

// The right and bottom edges are outside, so a tap on the edge two neighbouring menu buttons share
// hits just the right-hand one.
bool Contains(const RECT& r, int x, int y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// --- navigation bar ---

struct NavBarData : WindowData {
  // How the button is drawn: while tracking it turns off when the stylus slides away and on again
  // when it returns.
  bool pressed = false;
  // Set from a tap on the button until the stylus lifts, wherever the stylus is in between.
  bool tracking = false;
};

// Worked out from the active window on each call and stored nowhere, so a change of active window
// needs a repaint to show.
bool OkShown() { return IsDialogWindow(GetActiveWindow()); }

void PaintNavBar(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  auto* d = DataOf<NavBarData>(Find(hwnd));
  if (dc && d) {
    RECT bar{0, 0, kScreenWidth, kNavBarHeight};
    HBRUSH background = CreateSolidBrush(kNavBarColour);
    FillRect(dc, &bar, background);
    DeleteObject(background);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kNavBarText);
    bool ok = OkShown();
    std::wstring caption;
    if (HWND active = GetActiveWindow()) {
      int length = GetWindowTextLength(active);
      // One element more than the text, for the terminator GetWindowText writes; the second resize
      // cuts the string to the count really copied. A caption of 6 characters takes a buffer of 7
      // and ends at 6.
      caption.resize(static_cast<std::size_t>(length) + 1);
      caption.resize(static_cast<std::size_t>(GetWindowText(active, caption.data(), length + 1)));
    }
    RECT text{6, 0, ok ? kOkButton.left - 4 : kScreenWidth - 4, kNavBarHeight};
    DrawText(dc, caption.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (ok) {
      if (auto painter = PainterFor(dc)) {
        Rect button{kOkButton.left, kOkButton.top, kOkButton.right, kOkButton.bottom};
        // Pressing swaps the fill and label colours. The frame keeps the text colour, or the
        // pressed button would vanish into the bar.
        painter->FillEllipse(button, ToPixel(d->pressed ? kNavBarColour : kNavBarText));
        painter->FrameEllipse(button, ToPixel(kNavBarText));
      }
      SetTextColor(dc, d->pressed ? kNavBarText : kNavBarColour);
      RECT label = kOkButton;
      DrawText(dc, L"ok", -1, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
  }
  EndPaint(hwnd, &ps);
}

LRESULT NavBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  auto* d = DataOf<NavBarData>(w);
  // Meaningful for the stylus messages alone; other messages carry something else in lParam and
  // must not use x and y.
  int x = GET_X_LPARAM(lParam);
  int y = GET_Y_LPARAM(lParam);
  switch (message) {
    case WM_CREATE:
      w->data = std::make_unique<NavBarData>();
      return 0;
    case WM_DESTROY:
      if (TheUi().navBar == hwnd) TheUi().navBar = nullptr;
      return 0;
    case WM_PAINT:
      PaintNavBar(hwnd);
      return 0;
    // Claims the erase as done, since PaintNavBar fills the whole bar itself.
    case WM_ERASEBKGND:
      return 1;
    case WM_LBUTTONDOWN:
      if (d && OkShown() && Contains(kOkButton, x, y)) {
        d->tracking = d->pressed = true;
        // With the capture held, the moves and the release reach this window even when the stylus
        // leaves the bar; without it tracking could stay set.
        SetCapture(hwnd);
        InvalidateRect(hwnd, &kOkButton, FALSE);
      }
      return 0;
    case WM_MOUSEMOVE:
      // Acts only when the stylus crosses the button's edge, so moves within one side cause no
      // repaint.
      if (d && d->tracking && Contains(kOkButton, x, y) != d->pressed) {
        d->pressed = !d->pressed;
        InvalidateRect(hwnd, &kOkButton, FALSE);
      }
      return 0;
    case WM_LBUTTONUP:
      if (d && d->tracking) {
        d->tracking = d->pressed = false;
        ReleaseCapture();
        InvalidateRect(hwnd, &kOkButton, FALSE);
        // The active window is asked for again, as it may have changed since the tap began.
        // Lifting the stylus outside the button cancels the tap.
        HWND active = GetActiveWindow();
        if (Contains(kOkButton, x, y) && IsDialogWindow(active)) {
          PostMessage(active, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        }
      }
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

// --- command bar ---

struct MenuButton {
  // Not owned: points into the registered menu template, which must stay in place as long as the
  // bar uses it.
  const MenuPopupTemplate* popup;
  RECT rect;  // in the bar's client area
};

struct CommandBarData : WindowData {
  std::vector<MenuButton> buttons;
  int open = -1;  // the button whose menu is open
  // Null when no menu is open; OpenMenu does nothing while it is set, and MenuClosed clears it
  // together with `open`.
  HWND menu = nullptr;
};

void PaintCommandBar(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  Window* w = Find(hwnd);
  auto* d = DataOf<CommandBarData>(w);
  if (dc && d) {
    RECT client = ClientRectOf(*w);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    RECT line{0, 0, client.right, 1};
    FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
    SetBkMode(dc, TRANSPARENT);
    for (std::size_t i = 0; i < d->buttons.size(); ++i) {
      const MenuButton& b = d->buttons[i];
      bool open = static_cast<int>(i) == d->open;
      if (open) FillRect(dc, &b.rect, GetSysColorBrush(COLOR_HIGHLIGHT));
      bool enabled = w->IsEnabledSelf();
      SetTextColor(dc, GetSysColor(open      ? COLOR_HIGHLIGHTTEXT
                                   : enabled ? COLOR_BTNTEXT
                                             : COLOR_GRAYTEXT));
      RECT label = b.rect;
      DrawText(dc, b.popup->text.c_str(), -1, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
  }
  EndPaint(hwnd, &ps);
}

// Runs as the drop list's `done` callback. The open index is copied before the state is cleared,
// because it is still needed to find the popup. A negative `picked` means no item was chosen; with
// button 1 open and `picked` 2, the id of the third item in the second popup is posted to the
// parent.
void MenuClosed(HWND bar, int picked) {
  Window* w = Find(bar);
  auto* d = DataOf<CommandBarData>(w);
  if (!d) return;
  int open = d->open;
  d->open = -1;
  d->menu = nullptr;
  InvalidateRect(bar, nullptr, FALSE);
  if (picked < 0 || open < 0 || !w->parent) return;
  const MenuPopupTemplate* popup = d->buttons[static_cast<std::size_t>(open)].popup;
  if (picked >= static_cast<int>(popup->items.size())) return;
  UINT command = popup->items[static_cast<std::size_t>(picked)].id;
  PostMessage(w->parent->handle, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), 0), 0);
}

void OpenMenu(HWND bar, int index) {
  Window* w = Find(bar);
  auto* d = DataOf<CommandBarData>(w);
  if (!d || d->menu) return;
  const MenuButton& b = d->buttons[static_cast<std::size_t>(index)];
  DropListOptions options;
  options.owner = bar;
  POINT o = ClientOriginOf(*w);
  // The button's rectangle moved from client to screen coordinates: with the bar's origin at (0,
  // 294), a button {0, 1, 46, 26} gives the anchor {0, 295, 46, 320}.
  options.anchor = {b.rect.left + o.x, b.rect.top + o.y, b.rect.right + o.x, b.rect.bottom + o.y};
  options.above = true;
  options.margin = kMenuMargin;
  int width = static_cast<int>(b.rect.right - b.rect.left);
  for (const MenuItemTemplate& item : b.popup->items) {
    options.items.push_back(item.text);
    // The menu is as wide as its widest item with padding, and at least as wide as its button: a
    // text of 80 pixels needs 80 + 16 + 8 = 104.
    width = std::max(width, TextWidth(item.text) + 16 + 2 * kMenuMargin);
  }
  options.width = width;
  options.maxHeight = kScreenHeight;
  // Captures the handle and not the window's data, so MenuClosed can find out that the bar has
  // gone.
  options.done = [bar](int picked) { MenuClosed(bar, picked); };
  d->open = index;
  InvalidateRect(bar, nullptr, FALSE);
  d->menu = OpenDropList(std::move(options));
}

LRESULT CommandBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  auto* d = DataOf<CommandBarData>(w);
  switch (message) {
    case WM_CREATE:
      w->data = std::make_unique<CommandBarData>();
      return 0;
    case WM_PAINT:
      PaintCommandBar(hwnd);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_LBUTTONDOWN:
      for (std::size_t i = 0; d && i < d->buttons.size(); ++i) {
        if (Contains(d->buttons[i].rect, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))) {
          OpenMenu(hwnd, static_cast<int>(i));
          break;
        }
      }
      return 0;
    case WM_DESTROY:
      // An open menu goes with its bar, whose data holds the menu's handle.
      if (d && d->menu) CloseDropList(d->menu);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

// Null unless `bar` is a live command bar; the CommandBar_ functions use this as their check of
// the handle.
CommandBarData* BarData(HWND bar) { return DataOf<CommandBarData>(Find(bar)); }

}  // namespace

void RegisterShellClasses() {
  WNDCLASS wc{};
  wc.lpfnWndProc = NavBarProc;
  wc.lpszClassName = kNavBarClass;
  RegisterClassInternal(&wc);
  wc.lpfnWndProc = CommandBarProc;
  wc.lpszClassName = kCommandBarClass;
  RegisterClassInternal(&wc);
}

// Repaints the whole bar, because the "ok" button depends on the active window as much as the
// caption does.
void ActiveCaptionChanged() {
  if (TheUi().navBar) InvalidateRect(TheUi().navBar, nullptr, FALSE);
}

void StartShell() {
  EnsureRuntime();
  if (IsWindow(TheUi().navBar)) return;
  // The bar must not become the active window, or it would show its own empty caption and no "ok".
  // SW_SHOWNA shows it without activating it, and WS_EX_TOOLWINDOW makes the runtime skip
  // activation when it is tapped.
  TheUi().navBar =
      CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kNavBarClass, L"", WS_POPUP, 0, 0,
                     kScreenWidth, kNavBarHeight, nullptr, nullptr, ProgramInstance(), nullptr);
  ShowWindow(TheUi().navBar, SW_SHOWNA);
}

HWND NavBar() { return IsWindow(TheUi().navBar) ? TheUi().navBar : nullptr; }

std::optional<RECT> NavBarOkRect() {
  if (!NavBar() || !OkShown()) return std::nullopt;
  return kOkButton;
}

// If several popups hold the command, the first button from the left wins.
std::optional<RECT> MenuButtonRectFor(HWND bar, UINT command) {
  Window* w = Find(bar);
  auto* d = BarData(bar);
  if (!d) return std::nullopt;
  POINT o = ClientOriginOf(*w);
  for (const MenuButton& b : d->buttons) {
    for (const MenuItemTemplate& item : b.popup->items) {
      if (item.id == command) {
        return RECT{b.rect.left + o.x, b.rect.top + o.y, b.rect.right + o.x, b.rect.bottom + o.y};
      }
    }
  }
  return std::nullopt;
}

// Looks only in the popup that is open now; a command under another button gives nullopt.
std::optional<RECT> OpenMenuItemRect(HWND bar, UINT command) {
  auto* d = BarData(bar);
  if (!d || !d->menu || d->open < 0) return std::nullopt;
  const MenuPopupTemplate* popup = d->buttons[static_cast<std::size_t>(d->open)].popup;
  for (std::size_t i = 0; i < popup->items.size(); ++i) {
    if (popup->items[i].id == command) return DropListItemOnScreen(d->menu, static_cast<int>(i));
  }
  return std::nullopt;
}

HWND FindCommandBar(HWND topLevel) {
  Window* top = Find(topLevel);
  HWND found = nullptr;
  if (!top) return nullptr;
  auto visit = [&](Window& w) {
    // A command bar is recognised by the data it carries, not by its class name or id.
    if (DataOf<CommandBarData>(&w) && IsVisibleOnScreen(w)) {
      found = w.handle;
      return false;
    }
    return true;
  };
  VisitBottomToTop(*top, visit);
  return found;
}

}  // namespace krv::ui

using krv::ui::BarData;

// Position and width come from the parent's client area at this moment: a client area of 240 x 294
// puts the bar at y 268. It has no buttons until CommandBar_InsertMenubar adds them.
HWND CommandBar_Create(HINSTANCE instance, HWND parent, int id) {
  RECT client{};
  if (!GetClientRect(parent, &client)) return nullptr;
  return CreateWindowEx(0, krv::ui::kCommandBarClass, L"", WS_CHILD | WS_VISIBLE, 0,
                        client.bottom - krv::ui::kCommandBarHeight, client.right,
                        krv::ui::kCommandBarHeight, parent,
                        reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), instance, nullptr);
}

BOOL CommandBar_InsertMenubar(HWND bar, HINSTANCE /*instance*/, WORD menuId, WORD button) {
  auto* d = BarData(bar);
  const krv::MenuTemplate* menu = krv::FindMenuTemplate(menuId);
  if (!d || !menu) return FALSE;
  std::vector<krv::ui::MenuButton> buttons;
  for (const krv::MenuPopupTemplate& popup : menu->popups) {
    buttons.push_back({&popup, RECT{}});
  }
  // A position past the end appends: `button` 5 on a bar with 2 buttons inserts at 2.
  auto at = d->buttons.begin() + std::min<std::size_t>(button, d->buttons.size());
  d->buttons.insert(at, buttons.begin(), buttons.end());
  // Every button is laid out again, since an insertion shifts those after it. Texts of 30 and 40
  // pixels give x ranges 0 to 46 and 46 to 102; y starts at 1 to leave the bar's top shadow line
  // visible.
  int x = 0;
  for (krv::ui::MenuButton& b : d->buttons) {
    int width = krv::ui::TextWidth(b.popup->text) + 16;
    b.rect = {x, 1, x + width, krv::ui::kCommandBarHeight};
    x += width;
  }
  InvalidateRect(bar, nullptr, FALSE);
  return TRUE;
}

BOOL CommandBar_AddAdornments(HWND bar, DWORD /*flags*/, DWORD /*reserved*/) {
  return BarData(bar) ? TRUE : FALSE;
}

// A null `tips` is accepted only with a count of 0.
BOOL CommandBar_AddToolTips(HWND bar, UINT count, LPWSTR* tips) {
  return BarData(bar) && (count == 0 || tips) ? TRUE : FALSE;
}

int CommandBar_Height(HWND bar) { return BarData(bar) ? krv::ui::kCommandBarHeight : 0; }

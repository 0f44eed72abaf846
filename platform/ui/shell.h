// The Pocket PC-like shell: the navigation bar on top of the screen and the command bar a frame
// keeps at its bottom, with the menu resources its drop-down buttons open.
//
// - The navigation bar shows the active window's caption and, while the active window is a
//   dialog, an "ok" button that sends it WM_COMMAND with IDOK.
// - A command bar is 26 pixels high and lies along the bottom of its parent's client area. Its
//   menu bar has one drop-down button per popup of the menu resource; an item's tap posts
//   WM_COMMAND with the item's id (high word 0) to the bar's parent.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/window.h"

namespace krv {

struct MenuItemTemplate {
  UINT id = 0;
  std::wstring text{};
};

struct MenuPopupTemplate {
  std::wstring text{};
  std::vector<MenuItemTemplate> items{};
};

struct MenuTemplate {
  UINT id = 0;
  std::vector<MenuPopupTemplate> popups{};
};

// Registers `menu` under its id, replacing an earlier one of the same id.
void RegisterMenuTemplate(MenuTemplate menu);
const MenuTemplate* FindMenuTemplate(UINT id);

}  // namespace krv

HWND CommandBar_Create(HINSTANCE instance, HWND parent, int id);
// The menu bar of menu resource `menuId`; `button` is the position of its first button.
BOOL CommandBar_InsertMenubar(HWND bar, HINSTANCE instance, WORD menuId, WORD button);
// The handheld's close and help adornments live in the navigation bar here: nothing to add.
BOOL CommandBar_AddAdornments(HWND bar, DWORD flags, DWORD reserved);
// A stylus never hovers, so tooltips are accepted and never shown.
BOOL CommandBar_AddToolTips(HWND bar, UINT count, LPWSTR* tips);
int CommandBar_Height(HWND bar);

namespace krv::ui {

// The navigation bar's "ok" button on the screen, while it is shown.
std::optional<RECT> NavBarOkRect();
HWND NavBar();

// The screen rectangle of the menu button that holds command `command`, and of the command's
// item once that menu is open.
std::optional<RECT> MenuButtonRectFor(HWND bar, UINT command);
std::optional<RECT> OpenMenuItemRect(HWND bar, UINT command);
// A visible command bar inside `topLevel`, or null.
HWND FindCommandBar(HWND topLevel);

}  // namespace krv::ui

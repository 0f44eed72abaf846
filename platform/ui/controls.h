// The runtime's controls: buttons (push, owner-drawn, automatic radio, group box), statics and
// drop-down lists, with their styles, messages and notifications.
//
// Behaviour a reader might not guess:
// - Statics and group boxes let taps through to the window below them.
// - Radio buttons, group boxes and statics ask their parent for colours with WM_CTLCOLORSTATIC,
//   push buttons with WM_CTLCOLORBTN, drop-down lists (field and list) with WM_CTLCOLORLISTBOX:
//   the brush returned paints the background, the context's text colour and mode the text.
// - An owner-drawn button sends WM_DRAWITEM with its font (WM_SETFONT) selected into the context:
//   ODA_DRAWENTIRE when painted, ODA_SELECT when pressed and when released, ODA_FOCUS when it
//   gains or loses the focus (a tap gives it the focus first).
// - A drop-down list is as tall as its selection field. The height it is created with, or a
//   larger one given later, is the height of field and open list together; moving it with a
//   smaller height keeps the list's height.
// - CBN_SELCHANGE is sent when a tap picks an item other than the one selected.
#pragma once

#include <optional>

#include "platform/ui/window.h"

inline constexpr wchar_t WC_BUTTON[] = L"BUTTON";
inline constexpr wchar_t WC_STATIC[] = L"STATIC";
inline constexpr wchar_t WC_COMBOBOX[] = L"COMBOBOX";

// Buttons.
inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD BS_GROUPBOX = 0x0007;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
inline constexpr DWORD BS_OWNERDRAW = 0x000B;
inline constexpr DWORD BS_TYPEMASK = 0x000F;

inline constexpr WORD BN_CLICKED = 0;

inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr UINT BM_GETSTATE = 0x00F2;
inline constexpr UINT BM_SETSTATE = 0x00F3;
inline constexpr UINT BM_CLICK = 0x00F5;

inline constexpr UINT BST_UNCHECKED = 0x0000;
inline constexpr UINT BST_CHECKED = 0x0001;
inline constexpr UINT BST_PUSHED = 0x0004;
inline constexpr UINT BST_FOCUS = 0x0008;

// Statics.
inline constexpr DWORD SS_LEFT = 0x0000;
inline constexpr DWORD SS_CENTER = 0x0001;
inline constexpr DWORD SS_RIGHT = 0x0002;

// Drop-down lists.
inline constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
inline constexpr DWORD CBS_NOINTEGRALHEIGHT = 0x0400;

inline constexpr UINT CB_ADDSTRING = 0x0143;
inline constexpr UINT CB_DELETESTRING = 0x0144;
inline constexpr UINT CB_GETCOUNT = 0x0146;
inline constexpr UINT CB_GETCURSEL = 0x0147;
inline constexpr UINT CB_GETLBTEXT = 0x0148;
inline constexpr UINT CB_GETLBTEXTLEN = 0x0149;
inline constexpr UINT CB_INSERTSTRING = 0x014A;
inline constexpr UINT CB_RESETCONTENT = 0x014B;
inline constexpr UINT CB_SETCURSEL = 0x014E;
inline constexpr UINT CB_SHOWDROPDOWN = 0x014F;
inline constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
inline constexpr LRESULT CB_ERR = -1;

inline constexpr WORD CBN_SELCHANGE = 1;
inline constexpr WORD CBN_DROPDOWN = 7;
inline constexpr WORD CBN_CLOSEUP = 8;

namespace krv::ui {

// Where the open list of a drop-down list shows item `index` on the screen; nothing when the
// list is closed or the item is scrolled out of view (see DropListScrollArrow).
std::optional<RECT> DropListItemRect(HWND comboBox, int index);
// The screen rectangle of the open list's arrow that scrolls towards later items (`down`) or
// earlier ones; nothing when the list is closed or has no scroll bar.
std::optional<RECT> DropListScrollArrow(HWND comboBox, bool down);

}  // namespace krv::ui

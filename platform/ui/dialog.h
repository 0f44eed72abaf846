// Dialogs from templates. A program describes each dialog as a DialogTemplate (readable data,
// registered by id) and creates it modelessly (CreateDialog) or runs it modally (DialogBox).
//
// Dialog units: 4 horizontal units are 960/106 pixels and 8 vertical units are 16 pixels, so
// the 106 units of a full-width template are exactly the 240 pixels of the screen, and a unit
// of height is two pixels. Each edge of a rectangle is converted on its own, rounded to the
// nearest pixel, so neighbouring controls stay neighbours.
//
// Behaviour a reader might not guess:
// - A pop-up dialog with a caption (WS_CAPTION) fills the area between the navigation bar and
//   the command bar (240 x 268) whatever its template size; its caption shows in the navigation
//   bar, whose "ok" button sends it WM_COMMAND with IDOK. Other pop-ups take their template
//   size, centred on the screen with DS_CENTER, else placed in their owner's client area.
// - The template's font is created for the dialog, given to every control, and deleted with
//   the dialog. Its point size is converted at 96 pixels per inch.
// - Controls are created in template order; the first lies on top of the z-order.
// - The modal loop ends when EndDialog is called or the quit message arrives (DialogBox then
//   returns -1 and the quit message stays for the loops outside). Return and Escape on any
//   control of a modal dialog send IDOK and IDCANCEL.
// - The dialog procedure's default (DefDlgProc) turns WM_CLOSE into IDCANCEL.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/window.h"

inline constexpr wchar_t WC_DIALOG[] = L"#32770";

inline constexpr DWORD DS_SETFONT = 0x0040;
inline constexpr DWORD DS_MODALFRAME = 0x0080;
inline constexpr DWORD DS_SETFOREGROUND = 0x0200;
inline constexpr DWORD DS_CENTER = 0x0800;

namespace krv {

// A rectangle in dialog units.
struct DialogRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct DialogItemTemplate {
  int id = 0;
  std::wstring className{};  // WC_BUTTON, WC_STATIC, WC_COMBOBOX
  std::wstring text{};
  DWORD style = 0;  // WS_CHILD is implied
  DialogRect rect{};
  // The entries of a drop-down list, added in this order when the dialog is created.
  std::vector<std::wstring> listItems{};
};

struct DialogTemplate {
  UINT id = 0;
  std::wstring caption{};
  DWORD style = 0;
  DialogRect rect{};
  int pointSize = 0;  // 0: the controls keep the default font
  std::wstring faceName{};
  std::vector<DialogItemTemplate> items{};
};

// Registers `dialog` under its id, replacing an earlier one of the same id.
void RegisterDialogTemplate(DialogTemplate dialog);
// The registered template, or null.
const DialogTemplate* FindDialogTemplate(UINT id);

// Dialog units to pixels (see the top of this file).
int DialogUnitsToPixelsX(int units);
int DialogUnitsToPixelsY(int units);

}  // namespace krv

// A template name is MAKEINTRESOURCE(id).
HWND CreateDialogParam(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc,
                       LPARAM param);
inline HWND CreateDialog(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc) {
  return CreateDialogParam(instance, templateName, parent, proc, 0);
}
HWND CreateDialogIndirectParam(HINSTANCE instance, const krv::DialogTemplate* dialog, HWND parent,
                               DLGPROC proc, LPARAM param);
INT_PTR DialogBoxParam(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc,
                       LPARAM param);
inline INT_PTR DialogBox(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc) {
  return DialogBoxParam(instance, templateName, parent, proc, 0);
}
INT_PTR DialogBoxIndirectParam(HINSTANCE instance, const krv::DialogTemplate* dialog, HWND parent,
                               DLGPROC proc, LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Converts a rectangle from dialog units to pixels.
BOOL MapDialogRect(HWND dialog, LPRECT rect);

BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);
BOOL SetDlgItemText(HWND dialog, int id, LPCWSTR text);
UINT GetDlgItemText(HWND dialog, int id, LPWSTR buffer, int bufferMax);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);

namespace krv::ui {

// Runs a modal loop for `dialog`, which must have been created by CreateDialog...: disables
// its owner, shows it, dispatches messages until EndDialog or the quit message, enables and
// activates the owner again and destroys the dialog. Returns EndDialog's result or -1.
// `shown`, when given, runs once the dialog is on the screen, before its loop starts.
INT_PTR RunModalDialog(HWND dialog, const std::function<void()>& shown = {});
// True for a window made by the dialog manager.
bool IsDialogWindow(HWND hwnd);

}  // namespace krv::ui

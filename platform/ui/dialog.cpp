// The dialog manager: templates, dialog units, the dialog class, modeless and modal dialogs.
#include "platform/ui/dialog.h"

#include <cmath>

#include "platform/ui/internal.h"
#include "platform/ui/runtime.h"
#include "platform/ui/ui_state.h"

namespace krv {
namespace {

// Builds dialog windows from templates stored by id and runs them. CreateDialogIndirectParam
// places the window, creates its controls, sends WM_INITDIALOG and then shows it if its style asks
// for that; the DialogBox functions pass the handle on to RunModalDialog. DialogProc offers
// messages to the program's procedure first and leaves the rest to DefDlgProc. EndDialog and the
// modal loop communicate through the DialogData attached to the window. Sent messages can run
// program code that destroys the dialog, so handles are checked again afterwards.
ui::TemplatesById<DialogTemplate>& Templates() { return ui::TheUi().dialogs; }

}  // namespace

void RegisterDialogTemplate(DialogTemplate dialog) { Templates().Register(std::move(dialog)); }

const DialogTemplate* FindDialogTemplate(UINT id) { return Templates().Find(id); }

// 10 units are 22.64 pixels and become 23.
int DialogUnitsToPixelsX(int units) { return static_cast<int>(std::lround(units * 240.0 / 106.0)); }

int DialogUnitsToPixelsY(int units) { return units * 2; }

}  // namespace krv

namespace krv::ui {
namespace {

// EndDialog sets `ended` and `result` for the modal loop to read; `modal` tells EndDialog whether
// such a loop is there to take the window down.
struct DialogData : WindowData {
  DLGPROC proc = nullptr;
  HFONT font = nullptr;  // made from the template, deleted with the dialog
  bool ended = false;
  bool modal = false;
  INT_PTR result = 0;
};

// Lives on the creator's stack and travels by pointer in lpCreateParams, so it must be read during
// WM_CREATE and not kept.
struct DialogCreation {
  DLGPROC proc;
};

// For these messages the procedure's return value is the answer itself, such as a brush. For
// others it just says "handled", and the answer is in DWLP_MSGRESULT.
bool ReturnsItsValue(UINT message) {
  return message == WM_INITDIALOG || (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC);
}

LRESULT DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  if (message == WM_CREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
    auto data = std::make_unique<DialogData>();
    if (cs && cs->lpCreateParams)
      data->proc = static_cast<DialogCreation*>(cs->lpCreateParams)->proc;
    w->data = std::move(data);
  }
  auto* d = DataOf<DialogData>(w);
  // WM_NCDESTROY comes after the controls are destroyed, so none of them still uses the font.
  if (message == WM_NCDESTROY && d && d->font) {
    DeleteObject(d->font);
    d->font = nullptr;
  }
  if (d && d->proc) {
    // The procedure may destroy the window, so nothing after this call touches `w` or `d`.
    INT_PTR handled = d->proc(hwnd, message, wParam, lParam);
    if (handled) return ReturnsItsValue(message) ? handled : GetWindowLongPtr(hwnd, DWLP_MSGRESULT);
    // An unhandled WM_INITDIALOG answers FALSE, which makes the creator leave the focus alone.
    if (message == WM_INITDIALOG) return FALSE;
  }
  return DefDlgProc(hwnd, message, wParam, lParam);
}

RECT PixelRect(const DialogRect& r) {
  // The right edge comes from x + width. For x = 10 and width = 10 the edges are 23 and 45,
  // meeting a neighbour that starts at 20 units; converting the width alone would give 23 + 23 =
  // 46 and overlap it.
  return {DialogUnitsToPixelsX(r.x), DialogUnitsToPixelsY(r.y), DialogUnitsToPixelsX(r.x + r.width),
          DialogUnitsToPixelsY(r.y + r.height)};
}

RECT PlaceDialog(const DialogTemplate& t, HWND parent) {
  RECT r = PixelRect(t.rect);
  // A child's position is relative to its parent, so it needs no screen offset.
  if (t.style & WS_CHILD) return r;
  // WS_CAPTION consists of several bits, one of them WS_BORDER; comparing the whole mask keeps a
  // dialog with just a border from passing as captioned.
  if ((t.style & WS_CAPTION) == WS_CAPTION) return DialogArea();
  int border = (t.style & WS_BORDER) ? 1 : 0;
  // The border is added around the template size: 100 pixels become 102.
  int width = r.right - r.left + 2 * border;
  int height = r.bottom - r.top + 2 * border;
  POINT at{r.left, r.top};
  if (t.style & DS_CENTER) {
    at = {(kScreenWidth - width) / 2, (kScreenHeight - height) / 2};
  } else if (Window* owner = TopLevelOf(Find(parent))) {
    // The offset is taken from the top-level window, even when `parent` is a control inside it.
    POINT o = ClientOriginOf(*owner);
    at = {o.x + r.left, o.y + r.top};
  } else {
    at = {WorkArea().left + r.left, WorkArea().top + r.top};
  }
  return {at.x, at.y, at.x + width, at.y + height};
}

HWND FirstTabStop(Window& dialog) {
  for (Window* c : dialog.children) {
    if ((c->style & WS_TABSTOP) && c->IsShown() && c->IsEnabledSelf()) return c->handle;
  }
  return nullptr;
}

// Return and Escape on a modal dialog or its controls close it the standard way.
bool HandleDialogKey(HWND dialog, const MSG& msg) {
  // Keys for windows outside this dialog go through normal dispatch.
  if (msg.message != WM_KEYDOWN || (msg.hwnd != dialog && !IsChild(dialog, msg.hwnd))) {
    return false;
  }
  int id = msg.wParam == VK_RETURN ? IDOK : msg.wParam == VK_ESCAPE ? IDCANCEL : 0;
  if (!id) return false;
  HWND button = GetDlgItem(dialog, id);
  // Return is swallowed while the OK button is disabled. Escape has no such test and still sends
  // IDCANCEL.
  if (button && !IsWindowEnabled(button) && id == IDOK) return true;
  // The command goes out even when the dialog has no such button; lParam is then null.
  SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
              reinterpret_cast<LPARAM>(button));
  return true;
}

}  // namespace

void RegisterDialogClass() {
  WNDCLASS wc{};
  wc.lpfnWndProc = DialogProc;
  wc.lpszClassName = WC_DIALOG;
  RegisterClassInternal(&wc);
}

bool IsDialogWindow(HWND hwnd) { return DataOf<DialogData>(Find(hwnd)) != nullptr; }

// Creates an empty dialog, without controls or WM_INITDIALOG. It stays hidden whatever `style`
// says, until RunModalDialog or the caller shows it.
HWND CreateDialogWindow(const std::wstring& caption, DWORD style, const RECT& rect, HWND owner,
                        DLGPROC proc) {
  DialogCreation creation{proc};
  return CreateWindowEx(0, WC_DIALOG, caption.c_str(), style & ~WS_VISIBLE, rect.left, rect.top,
                        rect.right - rect.left, rect.bottom - rect.top, owner, nullptr,
                        ProgramInstance(), &creation);
}

INT_PTR RunModalDialog(HWND dialog, const std::function<void()>& shown) {
  Window* w = Find(dialog);
  auto* d = DataOf<DialogData>(w);
  if (!d) return -1;
  d->modal = true;
  HWND owner = w->owner;
  // An owner that was already disabled, for instance by an outer modal dialog, must not be enabled
  // when this one ends.
  bool reenable = owner && IsWindowEnabled(owner);
  if (reenable) EnableWindow(owner, FALSE);
  // If EndDialog was called during WM_INITDIALOG, the dialog is never shown here and the loop
  // below stops at once with the stored result.
  if (!d->ended) ShowWindow(dialog, SW_SHOW);
  if (shown && IsWindow(dialog)) shown();
  bool quit = false;
  for (;;) {
    // Looked up on each turn, since the last message may have destroyed the dialog.
    auto* data = DataOf<DialogData>(Find(dialog));
    if (!data || data->ended) break;
    MSG msg;
    if (!GetMessage(&msg, nullptr, 0, 0)) {
      quit = true;
      break;
    }
    if (HandleDialogKey(dialog, msg)) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  auto* data = DataOf<DialogData>(Find(dialog));
  INT_PTR result = quit || !data ? -1 : data->result;
  // The owner is enabled before the dialog goes away; while disabled it could not take over the
  // activation, which would pass to another window.
  if (reenable && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (IsWindow(dialog)) DestroyWindow(dialog);
  return result;
}

}  // namespace krv::ui

using krv::ui::DataOf;
using krv::ui::DialogData;
using krv::ui::Find;
using krv::ui::Window;

HWND CreateDialogIndirectParam(HINSTANCE instance, const krv::DialogTemplate* dialog, HWND parent,
                               DLGPROC proc, LPARAM param) {
  krv::ui::EnsureRuntime();
  if (!dialog) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  RECT r = krv::ui::PlaceDialog(*dialog, parent);
  krv::ui::DialogCreation creation{proc};
  // Built hidden, so that the controls and the work of WM_INITDIALOG are finished before anything
  // appears.
  HWND hwnd = CreateWindowEx(0, WC_DIALOG, dialog->caption.c_str(), dialog->style & ~WS_VISIBLE,
                             r.left, r.top, r.right - r.left, r.bottom - r.top, parent, nullptr,
                             instance, &creation);
  auto* d = DataOf<DialogData>(Find(hwnd));
  if (!d) return nullptr;
  if (dialog->pointSize > 0) {
    // Adding 36, half of 72, rounds to the nearest pixel: 8 points give (768 + 36) / 72 = 11. The
    // negative sign asks for character height rather than cell height.
    d->font = CreateFont(-(dialog->pointSize * 96 + 36) / 72, 0, 0, 0, FW_NORMAL, 0, 0, 0,
                         DEFAULT_CHARSET, 0, 0, 0, 0, dialog->faceName.c_str());
    SendMessage(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(d->font), FALSE);
  }
  HFONT font = d->font;
  for (const krv::DialogItemTemplate& item : dialog->items) {
    RECT ir = krv::ui::PixelRect(item.rect);
    HWND control = CreateWindowEx(
        0, item.className.c_str(), item.text.c_str(), item.style | WS_CHILD, ir.left, ir.top,
        ir.right - ir.left, ir.bottom - ir.top, hwnd,
        reinterpret_cast<HMENU>(static_cast<std::intptr_t>(item.id)), instance, nullptr);
    if (!control) {
      // One control that cannot be created fails the whole dialog; destroying it also releases the
      // font, in DialogProc.
      DestroyWindow(hwnd);
      return nullptr;
    }
    if (font) SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    for (const std::wstring& entry : item.listItems) {
      SendMessage(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    }
  }
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  HWND focus = krv::ui::FirstTabStop(*w);
  LRESULT setFocus = SendMessage(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param);
  if (!IsWindow(hwnd)) return nullptr;
  // A procedure that sets the focus itself returns FALSE from WM_INITDIALOG, and its choice is
  // kept.
  if (setFocus && focus && IsWindow(focus)) SetFocus(focus);
  if (dialog->style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  if ((dialog->style & DS_SETFOREGROUND) && IsWindowVisible(hwnd)) SetForegroundWindow(hwnd);
  return IsWindow(hwnd) ? hwnd : nullptr;
}

HWND CreateDialogParam(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc,
                       LPARAM param) {
  if (!IS_INTRESOURCE(templateName)) return nullptr;
  auto id = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(templateName));
  return CreateDialogIndirectParam(instance, krv::FindDialogTemplate(id), parent, proc, param);
}

INT_PTR DialogBoxIndirectParam(HINSTANCE instance, const krv::DialogTemplate* dialog, HWND parent,
                               DLGPROC proc, LPARAM param) {
  HWND hwnd = CreateDialogIndirectParam(instance, dialog, parent, proc, param);
  // A failed creation, such as from an id with no registered template, gives -1, the same value as
  // a loop ended by the quit message.
  return hwnd ? krv::ui::RunModalDialog(hwnd) : -1;
}

INT_PTR DialogBoxParam(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc,
                       LPARAM param) {
  if (!IS_INTRESOURCE(templateName)) return -1;
  auto id = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(templateName));
  return DialogBoxIndirectParam(instance, krv::FindDialogTemplate(id), parent, proc, param);
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  auto* d = DataOf<DialogData>(Find(dialog));
  if (!d) return FALSE;
  d->ended = true;
  d->result = result;
  // Without a modal loop the dialog is just hidden, and destroying it is left to the program. In a
  // modal one, the loop sees `ended` after the current message.
  if (!d->modal) ShowWindow(dialog, SW_HIDE);
  return TRUE;
}

LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      // Posted rather than sent, so the command runs after WM_CLOSE has returned.
      PostMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                  reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
      return 0;
    case WM_ERASEBKGND: {
      auto dc = reinterpret_cast<HDC>(wParam);
      auto brush = reinterpret_cast<HBRUSH>(
          SendMessage(dialog, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(dialog)));
      if (!brush) brush = GetSysColorBrush(COLOR_WINDOW);
      RECT client;
      GetClientRect(dialog, &client);
      FillRect(dc, &client, brush);
      return 1;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) {
        HWND focus = GetFocus();
        // A focus already inside the dialog is kept.
        if (!focus || !IsChild(dialog, focus)) {
          Window* w = Find(dialog);
          HWND first = w ? krv::ui::FirstTabStop(*w) : nullptr;
          SetFocus(first ? first : dialog);
        }
      }
      return 0;
    default:
      return DefWindowProc(dialog, message, wParam, lParam);
  }
}

BOOL MapDialogRect(HWND /*dialog*/, LPRECT rect) {
  if (!rect) return FALSE;
  *rect = {krv::DialogUnitsToPixelsX(rect->left), krv::DialogUnitsToPixelsY(rect->top),
           krv::DialogUnitsToPixelsX(rect->right), krv::DialogUnitsToPixelsY(rect->bottom)};
  return TRUE;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND button = GetDlgItem(dialog, id);
  if (!button) return FALSE;
  SendMessage(button, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  return static_cast<UINT>(SendMessage(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0));
}

// Ids without a control are skipped, and a `checkId` outside the range unchecks the whole group.
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
  for (int id = firstId; id <= lastId; ++id) {
    if (HWND button = GetDlgItem(dialog, id)) {
      SendMessage(button, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
    }
  }
  return TRUE;
}

BOOL SetDlgItemText(HWND dialog, int id, LPCWSTR text) {
  return SetWindowText(GetDlgItem(dialog, id), text);
}

UINT GetDlgItemText(HWND dialog, int id, LPWSTR buffer, int bufferMax) {
  return static_cast<UINT>(GetWindowText(GetDlgItem(dialog, id), buffer, bufferMax));
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessage(GetDlgItem(dialog, id), message, wParam, lParam);
}

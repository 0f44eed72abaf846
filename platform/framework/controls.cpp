/*
 * Turns member calls into the standard control messages sent to the attached window, and lets
 * DDX_Control tie a C++ object to a control that the dialog's template already made. A button's
 * WM_DRAWITEM travels the other way, through OnChildNotify to DrawItem. Return values are the
 * control's own, so a combo box's negative error codes reach the caller unchanged.
 */
#include "platform/framework/controls.h"

#include <cstdio>

IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  // An object that already has a window is skipped, so a repeated exchange, such as the one OnOK
  // starts with UpdateData(TRUE), does not subclass the control again.
  if (!dx || !dx->m_pDlgWnd || control.m_hWnd) return;
  HWND item = ::GetDlgItem(dx->m_pDlgWnd->m_hWnd, id);
  if (!item || !control.SubclassWindow(item)) {
    std::fprintf(stderr, "DDX_Control: the dialog has no control %d to attach\n", id);
  }
}

BOOL CButton::Create(LPCTSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_BUTTON, caption, style, rect, parent, id);
}

int CButton::GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }

void CButton::SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }

UINT CButton::GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }

void CButton::SetState(BOOL pushed) { SendMessage(BM_SETSTATE, static_cast<WPARAM>(pushed)); }

// Draws nothing; a class for an owner-drawn button overrides it.
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

// Claims WM_DRAWITEM alone, whose lParam points to the draw request. For other messages it returns
// FALSE and leaves *result untouched.
BOOL CButton::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
  if (message != WM_DRAWITEM) return FALSE;
  DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
  *result = TRUE;
  return TRUE;
}

BOOL CStatic::Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_STATIC, text, style, rect, parent, id);
}

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_COMBOBOX, L"", style, rect, parent, id);
}

int CComboBox::AddString(LPCTSTR text) {
  return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}

int CComboBox::InsertString(int index, LPCTSTR text) {
  return static_cast<int>(
      SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
}

int CComboBox::DeleteString(UINT index) {
  return static_cast<int>(SendMessage(CB_DELETESTRING, index));
}

void CComboBox::ResetContent() { SendMessage(CB_RESETCONTENT); }

int CComboBox::GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }

int CComboBox::GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }

int CComboBox::SetCurSel(int index) {
  return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index)));
}

int CComboBox::GetLBText(int index, LPTSTR buffer) const {
  return static_cast<int>(
      SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
}

void CComboBox::GetLBText(int index, CString& text) const {
  // CB_GETLBTEXTLEN gives CB_ERR, which is -1, for an index out of range; the text is then emptied
  // rather than left as it was.
  int length = GetLBTextLen(index);
  if (length < 0) {
    text.Empty();
    return;
  }
  // The extra character is for the terminator the control writes: a text of length 3 needs room
  // for 4, and ReleaseBuffer cuts the string back to 3.
  GetLBText(index, text.GetBuffer(length + 1));
  text.ReleaseBuffer();
}

int CComboBox::GetLBTextLen(int index) const {
  return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index)));
}

void CComboBox::ShowDropDown(BOOL show) { SendMessage(CB_SHOWDROPDOWN, static_cast<WPARAM>(show)); }

BOOL CComboBox::GetDroppedState() const {
  return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE));
}

// CDialog: a dialog from a registered template, run modally (DoModal) or modelessly (Create).
// OnInitDialog exchanges the data into the controls (DoDataExchange); IDOK and IDCANCEL, from
// the navigation bar's ok, the keys or the dialog's buttons, end it through OnOK and OnCancel.
#pragma once

#include "platform/framework/controls.h"

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)

 public:
  CDialog() = default;
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);

  // Runs the dialog's own message loop until EndDialog; the result given to it, or -1 when
  // the dialog could not be made or the quit message ended the loop.
  virtual INT_PTR DoModal();
  // A modeless dialog; shown when its template is visible (or by OnInitDialog).
  using CWnd::Create;
  BOOL Create(UINT templateId, CWnd* parent = nullptr);
  void EndDialog(int result);

  virtual BOOL OnInitDialog();
  virtual void OnOK();      // UpdateData(TRUE), then EndDialog(IDOK)
  virtual void OnCancel();  // EndDialog(IDCANCEL)

 protected:
  UINT m_nIDTemplate = 0;
  CWnd* m_pParentWnd = nullptr;

  DECLARE_MESSAGE_MAP()
  afx_msg LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);

 private:
  HWND MakeWindow(UINT templateId, CWnd* parent);
};

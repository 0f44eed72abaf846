#include "app/shell/dialogs.h"

#include "app/res/resource.h"

CInitDlg::CInitDlg(CWnd* parent) : CDialog(IDD_INIT, parent) {}

BOOL CInitDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowPos(&wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  // Everything waiting now (the box's own paint among it) is handled before the caller
  // blocks the thread in Connect.
  MSG msg;
  while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
  ShowWindow(SW_SHOW);
  return TRUE;
}

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}

BOOL CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  CenterWindow();
  ShowWindow(SW_SHOW);
  return TRUE;
}

// The application's two small dialogs: the box shown while the adapter is sought, and the
// about box.
#pragma once

#include "platform/framework/framework.h"

// Template 157, used modelessly: it paints itself before the connection blocks the thread.
class CInitDlg : public CDialog {
 public:
  explicit CInitDlg(CWnd* parent = nullptr);
  BOOL OnInitDialog() override;
};

// Template 100, run modally.
class CAboutDlg : public CDialog {
 public:
  CAboutDlg();
  BOOL OnInitDialog() override;
};

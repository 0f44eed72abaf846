// CMainFrame: the top-level window, with the handheld's command bar and its menu bar 128,
// whose one command ends the program.
#pragma once

#include <vector>

#include "platform/framework/framework.h"

class CMainFrame : public CFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)

 public:
  CMainFrame() = default;
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnExit();
  DECLARE_MESSAGE_MAP()

  CCommandBar m_wndCommandBar;
  std::vector<LPTSTR> m_toolTips;  // none: a stylus never hovers
};

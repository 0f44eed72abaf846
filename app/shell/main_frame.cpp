#include "app/shell/main_frame.h"

#include "app/res/resource.h"

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_COMMAND(IDM_APP_EXIT, OnExit)
END_MESSAGE_MAP()

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) { return CFrameWnd::PreCreateWindow(cs); }

int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
  if (CFrameWnd::OnCreate(cs) == -1) return -1;
  if (!m_wndCommandBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP, AFX_IDW_CONTROLBAR_FIRST) ||
      !m_wndCommandBar.InsertMenuBar(IDR_MAINFRAME) || !m_wndCommandBar.AddAdornments(0) ||
      !m_wndCommandBar.SetToolTips(static_cast<UINT>(m_toolTips.size()), m_toolTips.data())) {
    return -1;
  }
  return 0;
}

// The quit message ends the message loop; ExitInstance then closes the port and restores the
// idle time-outs.
void CMainFrame::OnExit() { PostQuitMessage(0); }

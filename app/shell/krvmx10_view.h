// CKRVMX10View: the main form (template 101). It shows the connected adapter (picture, model
// name, COM port), opens the pages of the page list (app/shell/pages.h) from their links,
// starts the connection on its first update, and keeps the handheld awake by resetting the
// system idle timer every 50 seconds.
#pragma once

#include <memory>
#include <vector>

#include "app/shell/krvmx10_doc.h"
#include "app/shell/view_button.h"
#include "platform/framework/framework.h"

// The separator under the page links, in pixels from the form's top; the links must end above
// it, so the form has room for three.
inline constexpr int kMainFormLinksEndY = 200;

class CKRVMX10View : public CFormView {
  DECLARE_DYNCREATE(CKRVMX10View)

 public:
  CKRVMX10View();

  CKRVMX10Doc* GetDocument() const { return static_cast<CKRVMX10Doc*>(m_pDocument); }

  void OnInitialUpdate() override;
  void OnDraw(CDC* dc) override;
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  // A click on a page's link opens the page, when the connected model has it.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg void OnExitButton();
  afx_msg void OnDestroy();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnClose();
  DECLARE_MESSAGE_MAP()

  CViewButton m_btnDeviceInfo;
  CViewButton m_btnSelect;
  CViewButton m_btnPicture;
  CViewButton m_btnLogo;
  std::vector<std::unique_ptr<CViewButton>> m_btnLinks;  // one per page, in the list's order
  CStatic m_staticModel;
  CStatic m_staticPort;
  UINT m_timerId = 0;    // the idle-reset timer, 0 when none runs
  CFont m_fontLink;      // bold, underlined: the page links
  CFont m_fontHeader;    // bold: the headers, the model and the port
  CBrush m_staticBrush;  // the background of the model and port texts, made on first use
};

// CGpioSetDlg: the GPIO settings page (template 136), one drop-down list per port in which
// the user picks the port's mode. A choice reaches the adapter at once; once the adapter
// took it the document shows it, and a port that just became an output is driven again to
// the level remembered for it. There is no confirm or cancel step.
#pragma once

#include "app/gpio/gpio_buttons.h"
#include "app/shell/krvmx10_doc.h"
#include "platform/framework/framework.h"

class CGpioSetDlg : public CDialog {
 public:
  // `document` is not owned; `parent` is the GPIO data page.
  CGpioSetDlg(CKRVMX10Doc* document, CWnd* parent);

  BOOL OnInitDialog() override;

 protected:
  void DoDataExchange(CDataExchange* dx) override;

  afx_msg void OnPaint();
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg void OnDestroy();
  afx_msg void OnSelChangePortA();
  afx_msg void OnSelChangePortB();
  afx_msg void OnSelChangePortC();
  afx_msg void OnSelChangePortD();
  DECLARE_MESSAGE_MAP()

  CKRVMX10Doc* m_pDoc;
  CGpioSetButton m_btnHeader;  // 1000
  CStatic m_staticPort[4];     // 1016 to 1019, the labels of ports A to D
  CComboBox m_comboMode[4];    // 1012 to 1015, the modes of ports A to D
  CFont m_fontHeader;
  CFont m_fontLabels;
  CFont m_fontLists;
  CBrush m_brushBackground;  // the page's grey, behind the labels

 private:
  // Sends the mode chosen in port `port`'s list (at most `highest`), and keeps it once the
  // adapter took it.
  void ChangeMode(int port, int highest);
};

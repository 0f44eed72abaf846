// CGpioDlg: the GPIO data page (template 135). It shows the four ports A to D: a port in
// input mode shows its level, polled from the adapter on a timer; a port in an output mode
// shows the level it drives, and a tap toggles it; port A in A/D mode shows its voltage, read
// on a tap of the read button. The settings button opens the GPIO settings page on top.
#pragma once

#include "app/gpio/gpio_buttons.h"
#include "app/shell/krvmx10_doc.h"
#include "platform/framework/framework.h"

class CGpioDlg : public CDialog {
 public:
  // `document` is not owned; `parent` is the main view.
  CGpioDlg(CKRVMX10Doc* document, CWnd* parent);

  BOOL OnInitDialog() override;

 protected:
  void DoDataExchange(CDataExchange* dx) override;

  afx_msg void OnPaint();
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg void OnDestroy();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnPortA();
  afx_msg void OnPortB();
  afx_msg void OnPortC();
  afx_msg void OnPortD();
  afx_msg void OnSettings();
  afx_msg void OnReadVoltage();
  DECLARE_MESSAGE_MAP()

  CKRVMX10Doc* m_pDoc;
  CGpioButton m_btnHeader;         // 1000
  CGpioButton m_btnPortHeader[4];  // 1001 to 1004
  CGpioButton m_btnSettings;       // 1010
  CGpioButton m_btnPort[4];        // 1011 to 1014, the levels of ports A to D
  CGpioButton m_btnReadVoltage;    // 1015
  CStatic m_staticVoltage;         // 1040
  UINT_PTR m_pollTimer = 0;        // the polling timer, 0 while none runs
  CFont m_fontHeader;
  CFont m_fontVoltage;
  CBrush m_brushVoltage;  // black, behind port A's voltage

 private:
  // Reads the levels of the ports in input mode and redraws those that changed; false when a
  // read failed, which leaves the levels as they were.
  bool Poll();
  // Toggles the level of `port` when it is an output.
  void TogglePort(int port);
  // True while a poll runs: a message box of a failed read keeps messages flowing, and the
  // ticks that come meanwhile must not start a poll inside the poll.
  bool m_polling = false;
};

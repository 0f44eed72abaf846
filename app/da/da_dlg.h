// CDaDlg: the D/A page (template 138). The user picks one of the two D/A channels, steps an
// output value between 0.000 V and 2.430 V in steps of 1 mV, 10 mV, 100 mV or 1 V, and
// switches the output on and off. While the output is on every change reaches the adapter at
// once; only the selected channel carries the value, the other is driven to code 0. The
// settings live in the document, so they outlast the page for the length of the run.
#pragma once

#include "app/da/da_buttons.h"
#include "app/shell/krvmx10_doc.h"
#include "platform/framework/framework.h"

// The 12-bit D/A code of `volts` (0.0 to 2.43): volts x (1 / 2.43) x 4095, truncated. 2.43
// gives 4095, 1.0 gives 1685.
unsigned int DaValueToCode(double volts);

class CDaDlg : public CDialog {
 public:
  // `document` is not owned; `parent` is the main view.
  CDaDlg(CKRVMX10Doc* document, CWnd* parent);

  BOOL OnInitDialog() override;

 protected:
  void DoDataExchange(CDataExchange* dx) override;

  afx_msg void OnPaint();
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg void OnDestroy();
  afx_msg void OnOutput();
  afx_msg void OnIncrease();
  afx_msg void OnDecrease();
  afx_msg void OnChannel0();
  afx_msg void OnChannel1();
  afx_msg void OnStep1mV();
  afx_msg void OnStep10mV();
  afx_msg void OnStep100mV();
  afx_msg void OnStep1V();
  DECLARE_MESSAGE_MAP()

  CKRVMX10Doc* m_pDoc;
  CDaButton m_btnChannelHeader;  // 1000
  CDaButton m_btnOutputHeader;   // 1001
  CDaButton m_btnOutput;         // 1031, on or off
  CDaButton m_btnIncrease;       // 1029
  CDaButton m_btnDecrease;       // 1030
  CButton m_radioChannel0;
  CButton m_radioChannel1;
  CButton m_radioStep1mV;
  CButton m_radioStep10mV;
  CButton m_radioStep100mV;
  CButton m_radioStep1V;
  CStatic m_groupStep;
  CStatic m_staticValue;
  CFont m_fontChannelHeader;
  CFont m_fontOutputHeader;
  CFont m_fontRadios;
  CFont m_fontValue;
  CBrush m_brushValue;       // black, behind the value
  CBrush m_brushBackground;  // the page's grey, behind the radio buttons and the group box

 private:
  // Selects `channel`; while the output is on it carries the value, and once it took it the
  // other channel is driven to 0.
  void SelectChannel(int channel);
  // Stores a stepped value, shows it and, while the output is on, sends it.
  void ShowAndSend(double volts);
  // The adapter for the page: the application's link.
};

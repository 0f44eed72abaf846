// CSamplingSetDlg: the A/D settings page (template 140): the channel to sample and the
// adapter's four sampling settings (input condition, period with its unit, memory length,
// trigger source). Every choice is sent to the adapter at once and stored in the document only
// when the adapter accepted it; there is no apply step, and closing the page changes nothing.
#pragma once

#include "app/ad/sampling_buttons.h"
#include "app/shell/krvmx10_doc.h"
#include "platform/framework/framework.h"

class CAdapterLink;

class CSamplingSetDlg : public CDialog {
 public:
  CSamplingSetDlg(CKRVMX10Doc* doc, CWnd* parent);

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;

  afx_msg void OnPaint();
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg void OnDestroy();
  afx_msg void OnChannel0();
  afx_msg void OnChannel1();
  afx_msg void OnInputChange();
  afx_msg void OnPeriodChange();
  afx_msg void OnUnitChange();
  afx_msg void OnMemoryChange();
  afx_msg void OnTriggerChange();
  DECLARE_MESSAGE_MAP()

  CSamplingSetButton m_btnChannelHeader;   // 1000
  CSamplingSetButton m_btnSamplingHeader;  // 1001
  CButton m_radioChannel0;                 // 1020
  CButton m_radioChannel1;                 // 1021
  CStatic m_staticInput;                   // 1034
  CStatic m_staticPeriod;                  // 1035
  CStatic m_staticMemory;                  // 1036
  CStatic m_staticTrigger;                 // 1037
  CComboBox m_comboInput;                  // 1038
  CComboBox m_comboPeriod;                 // 1039
  CComboBox m_comboUnit;                   // 1040
  CComboBox m_comboMemory;                 // 1041
  CComboBox m_comboTrigger;                // 1042
  CKRVMX10Doc* m_pDoc;                     // not owned
  CFont m_fontHeader;
  CFont m_fontLabel;
  CFont m_fontCombo;
  CBrush m_labelBrush;  // behind the labels and the radio buttons, made on first use

 private:
  void CheckChannel(int channel);
};

// CSamplingDlg: the A/D page (template 139). It shows the sampling settings, runs one block
// acquisition per press of its start button and plays the block back as a scrolling waveform,
// and takes single readings of both channels.
//
// A run executes inside the start button's handler: between adapter reads and between plotted
// samples it drains the message queue itself, so the page stays alive and the same button,
// pressed again, stops the run. Handlers reached from those drains see the document's sampling
// flag and keep off the adapter. Whatever ends a run (completion, a failure, the stop button,
// closing the page, the program ending) sends "HL" exactly once; a run that was ended from a
// drain returns without touching the adapter, the graph or the page again.
#pragma once

#include <memory>

#include "app/ad/sampling_buttons.h"
#include "app/ad/wave_graph.h"
#include "app/shell/krvmx10_doc.h"
#include "platform/framework/framework.h"

class CAdapterLink;

class CSamplingDlg : public CDialog {
 public:
  CSamplingDlg(CKRVMX10Doc* doc, CWnd* parent);

  // Writes the channel line and the sampling-rate line from the document.
  void ShowSettings();

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  // Closing the page ends a run first; the page then closes as the run unwinds.
  void OnOK() override;
  void OnCancel() override;

  afx_msg void OnPaint();
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg void OnDestroy();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnKeyUp(UINT key, UINT repeat, UINT flags);
  afx_msg void OnStartStop();
  afx_msg void OnSettings();
  afx_msg void OnSingleSample();
  afx_msg void OnSingleHeader();
  DECLARE_MESSAGE_MAP()

  CSamplingButton m_btnHeader;           // 1000
  CSamplingButton m_btnSingleHeader;     // 1001
  CSamplingButton m_btnSettings;         // 1031
  CSamplingButton m_btnStartStop;        // 1030
  CSamplingButton m_btnSingleSample;     // 1038
  CStatic m_staticChannel;               // 1032
  CStatic m_staticRate;                  // 1039
  CStatic m_staticGraph;                 // 1033, the graph area
  CStatic m_staticCaption0;              // 1034
  CStatic m_staticReading0;              // 1036
  CStatic m_staticCaption1;              // 1035
  CStatic m_staticReading1;              // 1037
  CStatic m_staticAxis[6];               // 1041 to 1046
  std::unique_ptr<CWaveGraph> m_pGraph;  // from the first paint to OnDestroy
  UINT_PTR m_refreshTimer = 0;           // the pending one-shot refresh, 0 for none
  CKRVMX10Doc* m_pDoc;                   // not owned
  CFont m_fontHeader;
  CFont m_fontAxis;
  CFont m_fontCaption;
  CFont m_fontReadout;
  int m_runActive = 0;  // 1 while a run executes in OnStartStop
  CBrush m_brushBlack;
  CBrush m_brushBackground;

 private:
  void RefreshGraph();
  void ArmRefresh(UINT delayMs);
  void RedrawRunButtons();
  // The end of every run: "HL", the document idle again, the buttons redrawn.
  void EndRun();
  // Removes, translates and dispatches every waiting message. The quit message is left where
  // it is, for the loops outside; seeing it ends a run still active.
  void DrainQueue();
  // The run after the start was accepted: the wait for completion, the block, its playback.
  void WaitReadAndPlay();
};

// CKRVMX10App: the program's one application object. It owns the adapter link, keeps the port
// number and model found at start-up, keeps the handheld from suspending while the program
// runs and gives the system its idle time-outs back at the end.
//
// Pages reach the link through AfxGetApp(), as AppLink().
#pragma once

#include <cstdint>

#include "app/link/adapter_link.h"
#include "platform/framework/framework.h"

class CKRVMX10App : public CWinApp {
 public:
  CKRVMX10App();

  BOOL InitInstance() override;
  int ExitInstance() override;

  // Connects to the adapter, with the initialising box on screen, unless a port number was
  // found already. The main view calls it once it is set up.
  void InitConnection();

  CAdapterLink m_link;
  std::int32_t m_portNumber = 0;  // 0 until Connect found a port
  AdapterModel m_model = ADAPTER_KRV_MX10;
  // The system's idle time-outs as they were at start, given back by ExitInstance.
  std::int32_t m_savedBatteryIdleTimeout = 0;
  std::int32_t m_savedExternalIdleTimeout = 0;
  std::int32_t m_savedWakeupIdleTimeout = 0;

 protected:
  afx_msg void OnAppAbout();
  DECLARE_MESSAGE_MAP()
};

extern CKRVMX10App theApp;

// The adapter link as the pages reach it: the current application object's m_link.
inline CAdapterLink& AppLink() { return static_cast<CKRVMX10App*>(AfxGetApp())->m_link; }

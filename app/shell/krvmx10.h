// CKRVMX10App: the program's one application object. It owns the adapter link, keeps the port
// number and model found at start-up, keeps the handheld from suspending while the program
// runs and gives the system its idle time-outs back at the end.
//
// Pages reach the link and the start-up results through CAdapterApp, its base.
#pragma once

#include <cstdint>

#include "app/shell/adapter_app.h"

class CKRVMX10App : public CAdapterApp {
 public:
  CKRVMX10App();

  BOOL InitInstance() override;
  int ExitInstance() override;

  // Connects to the adapter, with the initialising box on screen, unless a port number was
  // found already. The main view calls it once it is set up.
  void InitConnection();

  // The system's idle time-outs as they were at start, given back by ExitInstance.
  std::int32_t m_savedBatteryIdleTimeout = 0;
  std::int32_t m_savedExternalIdleTimeout = 0;
  std::int32_t m_savedWakeupIdleTimeout = 0;

 protected:
  afx_msg void OnAppAbout();
  DECLARE_MESSAGE_MAP()
};

extern CKRVMX10App theApp;

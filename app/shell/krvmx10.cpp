#include "app/shell/krvmx10.h"

#include "app/res/app_resources.h"
#include "app/res/resource.h"
#include "app/shell/dialogs.h"
#include "app/shell/krvmx10_doc.h"
#include "app/shell/krvmx10_view.h"
#include "app/shell/main_frame.h"
#include "app/shell/pages.h"
#include "platform/core/power.h"

CKRVMX10App theApp;

BEGIN_MESSAGE_MAP(CKRVMX10App, CWinApp)
ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
END_MESSAGE_MAP()

CKRVMX10App::CKRVMX10App() = default;

BOOL CKRVMX10App::InitInstance() {
  // The handheld finds these in the program file; here they are registered before any window.
  krv::RegisterAppResources();
  krv::RegisterMainFormAndPages();

  SetRegistryKey(L"Local AppWizard-Generated Applications");

  // Never suspend while the program runs; the old values come back in ExitInstance.
  SystemParametersInfo(SPI_GETBATTERYIDLETIMEOUT, 0, &m_savedBatteryIdleTimeout, 0);
  SystemParametersInfo(SPI_GETEXTERNALIDLETIMEOUT, 0, &m_savedExternalIdleTimeout, 0);
  SystemParametersInfo(SPI_GETWAKEUPIDLETIMEOUT, 0, &m_savedWakeupIdleTimeout, 0);
  SystemParametersInfo(SPI_SETBATTERYIDLETIMEOUT, 0, nullptr, SPIF_UPDATEINIFILE);
  SystemParametersInfo(SPI_SETEXTERNALIDLETIMEOUT, 0, nullptr, SPIF_UPDATEINIFILE);
  SystemParametersInfo(SPI_SETWAKEUPIDLETIMEOUT, 0, nullptr, SPIF_UPDATEINIFILE);

  AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CKRVMX10Doc),
                                        RUNTIME_CLASS(CMainFrame), RUNTIME_CLASS(CKRVMX10View)));

  // A new document: the frame, the view and, from the view's first update, the connection.
  CCommandLineInfo commandLine;
  ParseCommandLine(commandLine);
  if (!ProcessShellCommand(commandLine)) return FALSE;

  m_pMainWnd->ShowWindow(SW_SHOW);
  m_pMainWnd->UpdateWindow();
  return TRUE;
}

void CKRVMX10App::InitConnection() {
  if (m_portNumber != 0) return;
  auto* box = new CInitDlg;
  box->Create(IDD_INIT, nullptr);
  box->ShowWindow(SW_SHOWNORMAL);
  // Its failures have shown their own messages (and the fatal ones posted the quit message).
  m_link.Connect(&m_portNumber, &m_model);
  box->DestroyWindow();
  delete box;
}

int CKRVMX10App::ExitInstance() {
  m_link.Disconnect();
  SystemParametersInfo(SPI_SETBATTERYIDLETIMEOUT, static_cast<UINT>(m_savedBatteryIdleTimeout),
                       nullptr, SPIF_UPDATEINIFILE);
  SystemParametersInfo(SPI_SETEXTERNALIDLETIMEOUT, static_cast<UINT>(m_savedExternalIdleTimeout),
                       nullptr, SPIF_UPDATEINIFILE);
  SystemParametersInfo(SPI_SETWAKEUPIDLETIMEOUT, static_cast<UINT>(m_savedWakeupIdleTimeout),
                       nullptr, SPIF_UPDATEINIFILE);
  return CWinApp::ExitInstance();
}

void CKRVMX10App::OnAppAbout() {
  CAboutDlg about;
  about.DoModal();
}

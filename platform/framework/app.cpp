/*
 * Holds one process-wide pointer to the application object, set by its constructor, and drives a
 * run through it. AfxWinMain calls InitInstance, then Run's message loop when that succeeded, and
 * in both cases EndRun, which takes windows down before documents. The loop ends through
 * MainWindowDestroyed, which posts the quit message once the main window is gone. The object must
 * be constructed before AfxWinMain is called, or the run ends at once with code 1.
 */
#include "platform/framework/app.h"

#include <cstdio>

#include "platform/core/msgbox.h"
#include "platform/framework/internal.h"
#include "platform/ui/runtime.h"

namespace {

CWinApp* g_app = nullptr;

}  // namespace

// Reacts only to the window registered in m_pMainWnd, so destroying any other window leaves the
// loop running.
void krv::framework::MainWindowDestroyed(CWnd* wnd) {
  if (g_app && g_app->m_pMainWnd == wnd) {
    g_app->m_pMainWnd = nullptr;
    PostQuitMessage(0);
  }
}

CWinApp::CWinApp(LPCTSTR appName) {
  g_app = this;
  if (appName) {
    m_pszAppName = appName;
    krv::SetApplicationName(appName);
  }
}

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run() {
  for (;;) {
    // GetMessage returns 0 for WM_QUIT but still fills m_msgCur, which is where ExitInstance finds
    // the exit code.
    if (!GetMessage(&m_msgCur, nullptr, 0, 0)) break;
    TranslateMessage(&m_msgCur);
    DispatchMessage(&m_msgCur);
  }
  return ExitInstance();
}

int CWinApp::ExitInstance() {
  return m_msgCur.message == WM_QUIT ? static_cast<int>(m_msgCur.wParam) : 0;
}

void CWinApp::SetRegistryKey(LPCTSTR key) { m_pszRegistryKey = key; }

void CWinApp::AddDocTemplate(CDocTemplate* docTemplate) { m_templates.emplace_back(docTemplate); }

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
  // The program takes no documents: a new one is always made.
  info.m_nShellCommand = CCommandLineInfo::FileNew;
}

// OnFileNew returns nothing, so success is read from m_pMainWnd, which the template's
// OpenDocumentFile sets.
BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info) {
  if (info.m_nShellCommand == CCommandLineInfo::FileNothing) return TRUE;
  OnFileNew();
  return m_pMainWnd != nullptr;
}

void CWinApp::OnFileNew() {
  if (!m_templates.empty()) m_templates.front()->OpenDocumentFile(nullptr);
}

BOOL CWinApp::OnCmdMsg(UINT id, int code) { return CCmdTarget::OnCmdMsg(id, code); }

void CWinApp::EndRun() {
  krv::ui::CaptureFinalScreen();  // the run's last picture, before its windows go
  if (m_pMainWnd && IsWindow(m_pMainWnd->m_hWnd)) m_pMainWnd->DestroyWindow();
  m_pMainWnd = nullptr;
  // Whatever is left (modeless boxes) goes before the documents its views may point at.
  krv::ui::DestroyAllWindows();
  m_templates.clear();
  // Wipes the old WM_QUIT; otherwise a later run whose InitInstance fails would return this run's
  // exit code.
  m_msgCur = MSG{};
}

CWinApp* AfxGetApp() { return g_app; }

HINSTANCE AfxGetInstanceHandle() {
  return g_app && g_app->m_hInstance ? g_app->m_hInstance : krv::ui::ProgramInstance();
}

HINSTANCE AfxGetResourceHandle() { return AfxGetInstanceHandle(); }

int AfxWinMain(HINSTANCE instance, HINSTANCE, LPTSTR commandLine, int showCommand) {
  CWinApp* app = AfxGetApp();
  if (!app) {
    std::fprintf(stderr, "the program has no application object\n");
    return 1;
  }
  if (app->m_pszAppName.IsEmpty()) app->m_pszAppName = krv::ApplicationName().c_str();
  app->m_hInstance = instance;
  app->m_lpCmdLine = commandLine;
  app->m_nCmdShow = showCommand;
  int exitCode = 0;
  if (app->InitInstance()) {
    exitCode = app->Run();
  } else {
    if (app->m_pMainWnd) app->m_pMainWnd->DestroyWindow();
    exitCode = app->ExitInstance();
  }
  app->EndRun();
  return exitCode;
}

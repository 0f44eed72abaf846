// CWinApp: the application object. A program defines one static object of a class derived
// from it; the framework's WinMain (app_entry.cpp) runs InitInstance, then Run (the message
// loop) when it succeeded, then ExitInstance in every case, whose result is the exit code.
// Constructing the object needs no window, so one may also live in a shared library.
#pragma once

#include <memory>
#include <vector>

#include "platform/framework/doc_view.h"

class CCommandLineInfo {
 public:
  enum Shell { FileNew, FileNothing };
  Shell m_nShellCommand = FileNew;
  virtual ~CCommandLineInfo() = default;
};

class CWinApp : public CCmdTarget {
 public:
  // `appName` null: the program's name (the caption of the framework's message boxes).
  explicit CWinApp(LPCTSTR appName = nullptr);
  ~CWinApp() override;
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual BOOL InitInstance();
  // Runs the message loop; at the quit message returns ExitInstance().
  virtual int Run();
  // The quit message's exit code (0 when there was none).
  virtual int ExitInstance();

  // Keeps the key name; nothing is stored under it.
  void SetRegistryKey(LPCTSTR key);
  void AddDocTemplate(CDocTemplate* docTemplate);  // owned from now on
  void ParseCommandLine(CCommandLineInfo& info);
  BOOL ProcessShellCommand(CCommandLineInfo& info);
  // Opens a new document with the first template.
  virtual void OnFileNew();

  // Commands no window handled come here last.
  BOOL OnCmdMsg(UINT id, int code) override;

  CWnd* m_pMainWnd = nullptr;
  HINSTANCE m_hInstance = nullptr;
  LPTSTR m_lpCmdLine = nullptr;
  int m_nCmdShow = SW_SHOW;
  CString m_pszAppName;
  CString m_pszRegistryKey;

  // The end of a run (the framework's WinMain): the last picture is kept (FinalScreen), then
  // the main window and the templates with their documents go, so the next run in the same
  // process starts afresh.
  void EndRun();

 protected:
  MSG m_msgCur{};
  std::vector<std::unique_ptr<CDocTemplate>> m_templates;
};

CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
// InitInstance, Run or ExitInstance of the application object; the exit code.
int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPTSTR commandLine, int showCommand);

inline constexpr UINT ID_APP_ABOUT = 0xE140;

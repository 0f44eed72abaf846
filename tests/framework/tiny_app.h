// A tiny single-document program on the framework, written the way the application's code is:
// an application object, a document, a frame with a menu, a form view and a modal dialog whose
// owner-drawn buttons are bound with DDX_Control. The tests drive it through the test driver.
#pragma once

#include <string>
#include <vector>

#include "platform/framework/framework.h"

namespace tiny {

enum : UINT {
  kTemplate = 128,
  kMenu = 128,
  kFormTemplate = 101,
  kDialogTemplate = 200,
  kExitCommand = 32771,
  kViewCommand = 5000,
  kDocumentCommand = 5001,
  kOpenButton = 1005,
  kLabel = 1002,
  kButtonA = 1000,
  kButtonB = 1001,
};

inline constexpr COLORREF kViewBackground = RGB(230, 230, 230);
inline constexpr COLORREF kLabelBackground = RGB(200, 220, 255);
inline constexpr COLORREF kButtonFace = RGB(0, 0, 160);
inline constexpr COLORREF kButtonPressed = RGB(255, 128, 0);

// What the program did, for the tests to read.
struct Record {
  std::vector<std::string> events;
  int ticks = 0;
  int viewCommands = 0;
  int documentCommands = 0;
  int aboutCommands = 0;
  int clicksOnA = 0;
  std::vector<UINT> drawActions;  // DrawItem requests of button A
  INT_PTR dialogResult = 0;
  POINT dialogTap{-1, -1};
  UINT dialogKeyUp = 0;
  UINT_PTR dialogNotifyFrom = 0;
  bool buttonsDetachedAfterDialog = false;
  bool failInitInstance = false;
};
Record& TheRecord();

class CTinyDoc : public CDocument {
  DECLARE_DYNCREATE(CTinyDoc)

 public:
  BOOL OnNewDocument() override;
  int m_value = 0;

 protected:
  CTinyDoc();
  DECLARE_MESSAGE_MAP()
  afx_msg void OnDocumentCommand();
};

class CTinyFrame : public CFrameWnd {
  DECLARE_DYNCREATE(CTinyFrame)

 protected:
  CTinyFrame();
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  CCommandBar m_wndCommandBar;

  DECLARE_MESSAGE_MAP()
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnExit();
};

class CLabelButton : public CButton {
 public:
  void DrawItem(LPDRAWITEMSTRUCT item) override;
};

class CTinyDlg : public CDialog {
 public:
  explicit CTinyDlg(CWnd* parent) : CDialog(kDialogTemplate, parent) {}
  CLabelButton m_buttonA;
  CLabelButton m_buttonB;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  DECLARE_MESSAGE_MAP()
  afx_msg void OnA();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnKeyUp(UINT key, UINT repeat, UINT flags);
};

class CTinyView : public CFormView {
  DECLARE_DYNCREATE(CTinyView)

 public:
  CTinyDoc* GetDocument() const { return static_cast<CTinyDoc*>(m_pDocument); }
  void OnInitialUpdate() override;
  void OnDraw(CDC* dc) override;

 protected:
  CTinyView();
  ~CTinyView() override;
  CBrush m_labelBrush;

  DECLARE_MESSAGE_MAP()
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg void OnOpen();
  afx_msg void OnViewCommand();
};

class CTinyApp : public CWinApp {
 public:
  BOOL InitInstance() override;
  int ExitInstance() override;

 protected:
  DECLARE_MESSAGE_MAP()
  afx_msg void OnAppAbout();
};

}  // namespace tiny

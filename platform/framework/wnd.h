// CWnd: a C++ object attached to a window. Creating it through the framework, or subclassing
// a template's control (DDX_Control), routes the window's messages to the object's message map;
// what no entry handles goes on to the window's own procedure (Default()).
//
// Behaviour a reader might not guess:
// - FromHandle gives the permanent object of a window, or else a temporary one of the class
//   that matches the window (CButton, CStatic, CComboBox or CWnd); temporaries go when their
//   window does.
// - WM_DRAWITEM is passed on to the C++ object of the control that asks (CButton::DrawItem).
// - When the application's main window is destroyed, the quit message is posted.
#pragma once

#include <vector>

#include "platform/framework/cstring.h"
#include "platform/framework/message_map.h"
#include "platform/gfx/gdi_classes.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"

class CDataExchange;
class CFont;

class CWnd : public CCmdTarget {
  DECLARE_DYNAMIC(CWnd)

 public:
  CWnd() = default;
  // A window still attached is destroyed with its object.
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = nullptr;
  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }

  static CWnd* FromHandle(HWND hwnd);
  static CWnd* FromHandlePermanent(HWND hwnd);
  BOOL Attach(HWND hwnd);
  HWND Detach();
  // Routes the window's messages through this object; its own procedure becomes Default().
  BOOL SubclassWindow(HWND hwnd);
  HWND UnsubclassWindow();

  // Creation: the object receives WM_CREATE and every later message.
  virtual BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect,
                      CWnd* parent, UINT id, void* context = nullptr);
  BOOL CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y,
                int width, int height, HWND parent, HMENU idOrMenu, LPVOID param = nullptr);
  virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
  virtual BOOL DestroyWindow();
  // Called after the window is gone; frames and views delete themselves here.
  virtual void PostNcDestroy();

  // Messages.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The window's own procedure (the one subclassing replaced), or ::DefWindowProc.
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The default handling of the message being handled now.
  LRESULT Default();
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

  // The tree.
  CWnd* GetParent() const;
  CWnd* GetDlgItem(int id) const;
  int GetDlgCtrlID() const;
  int SetDlgCtrlID(int id);

  // Geometry and state.
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
  BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
  void GetWindowRect(LPRECT rect) const;
  void GetClientRect(LPRECT rect) const;
  void ClientToScreen(LPPOINT point) const;
  void ClientToScreen(LPRECT rect) const;
  void ScreenToClient(LPPOINT point) const;
  void ScreenToClient(LPRECT rect) const;
  // Centres on the owner (or `alternateOwner`), or on the work area without one.
  void CenterWindow(CWnd* alternateOwner = nullptr);
  BOOL ShowWindow(int command);
  void UpdateWindow();
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowVisible() const;
  DWORD GetStyle() const;
  BOOL IsWindowEnabled() const;
  void SetWindowText(LPCTSTR text);
  int GetWindowText(LPTSTR buffer, int bufferMax) const;
  void GetWindowText(CString& text) const;
  int GetWindowTextLength() const;
  void SetDlgItemText(int id, LPCTSTR text);
  int GetDlgItemText(int id, CString& text) const;
  void SetFont(CFont* font, BOOL redraw = TRUE);
  CFont* GetFont() const;
  void CheckDlgButton(int id, UINT check);
  UINT IsDlgButtonChecked(int id) const;
  void CheckRadioButton(int firstId, int lastId, int checkId);

  // Painting.
  void Invalidate(BOOL erase = TRUE);
  void InvalidateRect(LPCRECT rect, BOOL erase = TRUE);
  CDC* GetDC();
  int ReleaseDC(CDC* dc);

  // Input.
  CWnd* SetFocus();
  static CWnd* GetFocus();
  BOOL SetForegroundWindow();
  CWnd* SetCapture();
  static CWnd* GetCapture();

  UINT_PTR SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC proc = nullptr);
  BOOL KillTimer(UINT_PTR id);

  int MessageBox(LPCTSTR text, LPCTSTR caption = nullptr, UINT type = MB_OK);

  // Data exchange: DoDataExchange with the direction given (FALSE: to the controls).
  BOOL UpdateData(BOOL saveAndValidate = TRUE);

  // Pseudo windows for SetWindowPos's first argument.
  static const CWnd wndTop;
  static const CWnd wndBottom;
  static const CWnd wndTopMost;
  static const CWnd wndNoTopMost;

 protected:
  virtual void DoDataExchange(CDataExchange* dx);
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  // A message the control sent its parent about itself (WM_DRAWITEM); TRUE when handled.
  virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

  // The default handlers (each does Default()).
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnDestroy();
  afx_msg void OnClose();
  afx_msg void OnPaint();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg void OnKeyUp(UINT key, UINT repeat, UINT flags);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);

  DECLARE_MESSAGE_MAP()

  WNDPROC m_pfnSuper = nullptr;

 private:
  friend LRESULT AfxWndProc(HWND, UINT, WPARAM, LPARAM);
  explicit CWnd(HWND pseudo) : m_hWnd(pseudo) {}
};

// The window procedure of every window with a framework object.
LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// A paint context for the duration of a WM_PAINT handler.
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;
  PAINTSTRUCT m_ps{};

 private:
  HWND m_hWnd;
};

// A context on a window's client area, released when it goes.
class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* wnd);
  ~CClientDC() override;

 private:
  HWND m_hWnd;
};

namespace krv {

template <auto F>
LRESULT InvokeMouse(CCmdTarget* t, UINT, WPARAM wParam, LPARAM lParam) {
  static_assert(std::is_same_v<decltype(F), void (OwnerOf<F>::*)(UINT, CPoint)>,
                "mouse handlers are void (UINT nFlags, CPoint point)");
  (Target<F>(t)->*F)(static_cast<UINT>(wParam), CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
  return 0;
}

template <auto F>
LRESULT InvokeCtlColor(CCmdTarget* t, UINT message, WPARAM wParam, LPARAM lParam) {
  static_assert(std::is_same_v<decltype(F), HBRUSH (OwnerOf<F>::*)(CDC*, CWnd*, UINT)>,
                "OnCtlColor is HBRUSH (CDC*, CWnd*, UINT nCtlColor)");
  HBRUSH brush = (Target<F>(t)->*F)(CDC::FromHandle(reinterpret_cast<HDC>(wParam)),
                                    CWnd::FromHandle(reinterpret_cast<HWND>(lParam)),
                                    message - WM_CTLCOLORMSGBOX);
  return reinterpret_cast<LRESULT>(brush);
}

}  // namespace krv

// Windows: classes, creation and destruction, the tree, geometry, visibility, text, input state,
// message sending and dispatching, painting and timers. One user-interface thread.
//
// Behaviour a reader might not guess:
// - The screen is 240 x 320 with the navigation bar on top (krv::ui::kNavBarHeight); a
//   top-level window given CW_USEDEFAULT fills the work area below it.
// - A top-level window with a caption shows it in the navigation bar and draws no title bar of
//   its own; WS_BORDER elsewhere is a one-pixel black frame outside the client area.
// - Parents do not clip their children: invalidating a window invalidates the children under
//   the area too, and children always paint after their parent.
// - Mouse input is addressed when the program takes it from the queue (to the capture window,
//   else the deepest visible, enabled window under the point), so a capture taken on the press
//   gets the release; a tap on a disabled control goes to its parent.
#pragma once

#include <string>

#include "platform/ui/messages.h"

// Class styles (kept for the program's sake; every window redraws as a whole here).
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr UINT CS_DBLCLKS = 0x0008;

// Window styles.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_CAPTION = WS_BORDER | WS_DLGFRAME;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;

inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

// ShowWindow
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_SHOWNA = 8;

// SetWindowPos
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(std::intptr_t{1});
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(std::intptr_t{-1});
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(std::intptr_t{-2});

// GetWindowLongPtr / SetWindowLongPtr
inline constexpr int GWLP_WNDPROC = -4;
inline constexpr int GWLP_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_USERDATA = -21;
inline constexpr int DWLP_MSGRESULT = 0;
inline constexpr int DWLP_USER = 8;

// Integer resource names.
inline LPCWSTR MAKEINTRESOURCE(UINT id) {
  return reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(id & 0xFFFF));
}
inline bool IS_INTRESOURCE(const void* name) {
  return (reinterpret_cast<std::uintptr_t>(name) >> 16) == 0;
}
// Pre-defined cursors and icons: accepted, never drawn (a stylus has no cursor).
inline const LPCWSTR IDC_ARROW = MAKEINTRESOURCE(32512);
inline const LPCWSTR IDI_APPLICATION = MAKEINTRESOURCE(32512);
HCURSOR LoadCursor(HINSTANCE instance, LPCWSTR name);
HICON LoadIcon(HINSTANCE instance, LPCWSTR name);

struct WNDCLASS {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;  // a brush, or (HBRUSH)(COLOR_xxx + 1) for a system colour
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};
// The desktop's narrow form (UTF-8 names).
struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};

// A class atom, 0 on failure (a class of that name exists already).
WORD RegisterClass(const WNDCLASS* wc);
WORD RegisterClass(const WNDCLASSA* wc);

// NULL when the class is unknown or WM_CREATE returned -1 (the window is then destroyed).
HWND CreateWindowEx(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menuOrId, HINSTANCE instance,
                    LPVOID param);
HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menuOrId, HINSTANCE instance,
                    LPVOID param);
inline HWND CreateWindow(LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width,
                         int height, HWND parent, HMENU menuOrId, HINSTANCE instance,
                         LPVOID param) {
  return CreateWindowEx(0, className, title, style, x, y, width, height, parent, menuOrId, instance,
                        param);
}
inline HWND CreateWindow(LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width,
                         int height, HWND parent, HMENU menuOrId, HINSTANCE instance,
                         LPVOID param) {
  return CreateWindowEx(0, className, title, style, x, y, width, height, parent, menuOrId, instance,
                        param);
}
// Destroys the window's owned windows and children too (WM_DESTROY parent first, WM_NCDESTROY
// children first).
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
// The name of the window's class; the characters copied.
int GetClassName(HWND hwnd, LPWSTR buffer, int bufferMax);

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Calls the window procedure at once, also from inside another handler.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DispatchMessage(const MSG* msg);
// Posts WM_CHAR for a key press that makes a character.
BOOL TranslateMessage(const MSG* msg);

LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);  // the previous value
inline LONG GetWindowLong(HWND hwnd, int index) {
  return static_cast<LONG>(GetWindowLongPtr(hwnd, index));
}
inline LONG SetWindowLong(HWND hwnd, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtr(hwnd, index, value));
}

// The tree.
HWND GetParent(HWND hwnd);  // the parent of a child, the owner of a pop-up
HWND GetWindow(HWND hwnd, UINT relation);
inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;
BOOL IsChild(HWND parent, HWND hwnd);
HWND GetDlgItem(HWND parent, int id);
int GetDlgCtrlID(HWND hwnd);

// Geometry. Window rectangles are in screen pixels; client rectangles start at (0, 0).
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL GetWindowRect(HWND hwnd, LPRECT rect);
BOOL GetClientRect(HWND hwnd, LPRECT rect);
BOOL ClientToScreen(HWND hwnd, LPPOINT point);
BOOL ScreenToClient(HWND hwnd, LPPOINT point);
// The deepest visible, enabled window under a screen point (NULL over nothing).
HWND WindowFromPoint(POINT point);

// State.
BOOL ShowWindow(HWND hwnd, int command);    // whether it was visible before
BOOL IsWindowVisible(HWND hwnd);            // it and all its ancestors are shown
BOOL EnableWindow(HWND hwnd, BOOL enable);  // whether it was disabled before
BOOL IsWindowEnabled(HWND hwnd);
BOOL SetWindowText(HWND hwnd, LPCWSTR text);
BOOL SetWindowText(HWND hwnd, LPCSTR text);
int GetWindowText(HWND hwnd, LPWSTR buffer, int bufferMax);
int GetWindowTextLength(HWND hwnd);

// Focus, activation and the mouse capture.
HWND SetFocus(HWND hwnd);  // the previous focus
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hwnd);  // brings the top-level window to the top and activates it
HWND GetForegroundWindow();
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();

// Painting. Contexts draw on the one screen surface, clipped to the window's client area.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);  // NULL rect: the whole client
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL UpdateWindow(HWND hwnd);  // paints it and its children now if they need it
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
HDC GetDC(HWND hwnd);  // NULL: the whole screen
int ReleaseDC(HWND hwnd, HDC dc);

// Timers on krv::CurrentClock(). With a window, the timer's identifier is `id` and is
// returned; without one a new identifier is made. Setting an existing timer again restarts it.
// WM_TIMER comes only when nothing else is waiting, at most once per period.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

DWORD GetTickCount();  // milliseconds on krv::CurrentClock()

namespace krv::ui {

// The program's module handle (resources are looked up globally).
HINSTANCE ProgramInstance();

// Calls `hook` with the next window created, before the window receives any message, so a
// framework can attach its object to it. One hook at a time; it is used once.
using CreationHook = void (*)(HWND hwnd, void* context);
void HookNextWindowCreation(CreationHook hook, void* context);

// A pointer a framework keeps with a window (its C++ object); null when none.
void SetWindowObject(HWND hwnd, void* object);
void* GetWindowObject(HWND hwnd);

}  // namespace krv::ui

/*
 * Ties window objects to window handles and routes the windows' messages to them. Attaching stores
 * the object on the window; subclassing also installs AfxWndProc and keeps the previous procedure
 * in m_pfnSuper. A message then runs from AfxWndProc through WindowProc to OnWndMsg, which tries
 * command, notification and owner-draw routing or the message map; what nobody takes goes to
 * DefWindowProc and the saved procedure. A stack of the messages being handled lets a handler ask
 * for the default handling without passing the raw parameters. WM_NCDESTROY ends the tie, after
 * which the object may delete itself.
 */
#include "platform/framework/wnd.h"

#include <cwchar>
#include <memory>
#include <unordered_map>

#include "platform/core/msgbox.h"
#include "platform/framework/app.h"
#include "platform/framework/controls.h"
#include "platform/framework/internal.h"
#include "platform/ui/runtime.h"

namespace {

constexpr wchar_t kFrameworkClass[] = L"KrvAfxWnd";

// What the framework keeps beside the user interface's state. The window objects themselves
// hang on the windows (ui::SetWindowObject); the application object is the program's own.
struct FrameworkState {
  std::vector<MSG> handling;  // the messages being handled, the innermost last; each pops its own
  std::unordered_map<HWND, std::unique_ptr<CWnd>> temporaries;  // emptied with every run
};

FrameworkState& State() {
  static FrameworkState state;
  // The static flag registers the reset once, however often State() is called. The reset leaves
  // the handling stack alone, since AfxWndProc pops its own entries.
  static const bool resetWithEachRun = [] {
    krv::ui::AddRunReset([] { State().temporaries.clear(); });
    return true;
  }();
  (void)resetWithEachRun;
  return state;
}

void EnsureFrameworkClass() {
  static bool registered = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = ::DefWindowProc;
    wc.lpszClassName = kFrameworkClass;
    // A class brush may be a system colour index plus one, cast to a handle; the one keeps index 0
    // from reading as no brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(COLOR_WINDOW + 1));
    return RegisterClass(&wc) != 0;
  }();
  (void)registered;
}

// A temporary object of the class that fits the window, so casting it is sound.
std::unique_ptr<CWnd> TemporaryFor(HWND hwnd) {
  wchar_t name[32] = {};
  GetClassName(hwnd, name, 32);
  auto is = [&](const wchar_t* cls) { return wcscasecmp(name, cls) == 0; };
  if (is(WC_BUTTON)) return std::make_unique<CButton>();
  if (is(WC_STATIC)) return std::make_unique<CStatic>();
  if (is(WC_COMBOBOX)) return std::make_unique<CComboBox>();
  // A window of any other class comes back as a plain CWnd, so it must not be cast to a more
  // specific control type.
  return std::make_unique<CWnd>();
}

}  // namespace

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

const CWnd CWnd::wndTop{HWND_TOP};
const CWnd CWnd::wndBottom{HWND_BOTTOM};
const CWnd CWnd::wndTopMost{HWND_TOPMOST};
const CWnd CWnd::wndNoTopMost{HWND_NOTOPMOST};

LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
  if (!wnd) return ::DefWindowProc(hwnd, message, wParam, lParam);
  // Pushed before the dispatch so that Default() can find it. A message sent from inside a handler
  // stacks on top, and its pop makes the outer message current again.
  State().handling.push_back(MSG{hwnd, message, wParam, lParam, 0, {}});
  LRESULT result = wnd->WindowProc(message, wParam, lParam);
  State().handling.pop_back();
  if (message == WM_NCDESTROY) {
    // The window is gone: the object lets go of it and may delete itself.
    if (CWnd::FromHandlePermanent(hwnd) == wnd) krv::ui::SetWindowObject(hwnd, nullptr);
    // The handle is cleared before PostNcDestroy so that a destructor run from there finds no
    // window to destroy. PostNcDestroy comes last because `wnd` may no longer exist after it.
    wnd->m_hWnd = nullptr;
    krv::framework::MainWindowDestroyed(wnd);
    wnd->PostNcDestroy();
  }
  return result;
}

CWnd::~CWnd() {
  // Only a window's permanent object destroys it; temporaries and constants such as wndTop hold a
  // handle they do not own.
  if (m_hWnd && FromHandlePermanent(m_hWnd) == this) {
    // Putting the old procedure back first keeps the destruction messages away from this object,
    // whose derived parts are already gone.
    HWND hwnd = UnsubclassWindow();
    ::DestroyWindow(hwnd);
  }
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  return static_cast<CWnd*>(krv::ui::GetWindowObject(hwnd));
}

// The result may be a temporary, which lasts only until its window is gone, another object is
// attached to it or the run is reset, so callers should use it at once and not keep it.
CWnd* CWnd::FromHandle(HWND hwnd) {
  if (!hwnd || !IsWindow(hwnd)) return nullptr;
  if (CWnd* permanent = FromHandlePermanent(hwnd)) return permanent;
  auto& temporaries = State().temporaries;
  std::erase_if(temporaries, [](const auto& entry) { return !IsWindow(entry.first); });
  auto& slot = temporaries[hwnd];
  if (!slot) {
    slot = TemporaryFor(hwnd);
    // Set directly, because Attach would make the temporary the window's permanent object.
    slot->m_hWnd = hwnd;
  }
  return slot.get();
}

BOOL CWnd::Attach(HWND hwnd) {
  // Keeps the tie one to one: an object has at most one window, and a window at most one permanent
  // object.
  if (m_hWnd || !IsWindow(hwnd) || FromHandlePermanent(hwnd)) return FALSE;
  m_hWnd = hwnd;
  krv::ui::SetWindowObject(hwnd, this);
  // Pointers to the temporary that FromHandle gave out earlier are invalid from here on.
  State().temporaries.erase(hwnd);
  return TRUE;
}

HWND CWnd::Detach() {
  HWND hwnd = m_hWnd;
  if (hwnd && FromHandlePermanent(hwnd) == this) krv::ui::SetWindowObject(hwnd, nullptr);
  m_hWnd = nullptr;
  return hwnd;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
  // The object must be on the window before the procedure changes, since AfxWndProc looks it up
  // for each message.
  if (!Attach(hwnd)) return FALSE;
  m_pfnSuper = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
  return TRUE;
}

// Restores the procedure while m_hWnd is still set, then detaches. After Detach alone, AfxWndProc
// would stay installed and send everything to the system default, bypassing the saved procedure.
HWND CWnd::UnsubclassWindow() {
  if (m_pfnSuper && m_hWnd) {
    SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  }
  m_pfnSuper = nullptr;
  return Detach();
}

BOOL CWnd::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect,
                  CWnd* parent, UINT id, void* context) {
  // With WS_CHILD forced, the menu argument carries the control id. A rect of (10, 20, 110, 50)
  // becomes position 10, 20 and size 100 x 30.
  return CreateEx(0, className, windowName, style | WS_CHILD, rect.left, rect.top,
                  rect.right - rect.left, rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), context);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU idOrMenu, LPVOID param) {
  EnsureFrameworkClass();
  // The initializers follow the member order of CREATESTRUCT, which has height before width and y
  // before x.
  CREATESTRUCT cs{param,
                  AfxGetInstanceHandle(),
                  idOrMenu,
                  parent,
                  height,
                  width,
                  y,
                  x,
                  static_cast<LONG>(style),
                  windowName,
                  className ? className : kFrameworkClass,
                  exStyle};
  // An override may change the fields of `cs`, because the window is made from them and not from
  // the arguments. A refusal also ends in PostNcDestroy, so an object that deletes itself there is
  // gone when FALSE comes back.
  if (!PreCreateWindow(cs)) {
    PostNcDestroy();
    return FALSE;
  }
  bool attached = false;
  HWND hwnd = krv::framework::CreateAttached(
      this,
      [&] {
        return ::CreateWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName,
                                static_cast<DWORD>(cs.style), cs.x, cs.y, cs.cx, cs.cy,
                                cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
      },
      attached);
  // From here on the object may already have deleted itself, so only locals are read. If a window
  // was attached, WM_NCDESTROY has run PostNcDestroy, which must not run twice.
  if (hwnd) return TRUE;
  // No window was ever made (an unknown class): nothing else tells the object it is over.
  if (!attached) PostNcDestroy();
  return FALSE;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }

BOOL CWnd::DestroyWindow() { return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE; }

void CWnd::PostNcDestroy() {}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // For a subclassed control this is the control's own procedure, so messages the object leaves
  // alone keep their usual effect.
  if (m_pfnSuper) return CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

// Repeats the innermost message with its original parameters, so changes a handler made to its own
// arguments have no effect here. Outside message handling it does nothing and returns 0.
LRESULT CWnd::Default() {
  const auto& handling = State().handling;
  if (handling.empty()) return 0;
  const MSG& msg = handling.back();
  return DefWindowProc(msg.message, msg.wParam, msg.lParam);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case WM_COMMAND:
      // An untaken command goes straight to the default handling; OnCmdMsg has already searched
      // the message map with the id and code.
      if (!OnCommand(wParam, lParam)) return FALSE;
      *result = 0;
      return TRUE;
    case WM_NOTIFY: {
      LRESULT notifyResult = 0;
      if (!OnNotify(wParam, lParam, &notifyResult)) return FALSE;
      *result = notifyResult;
      return TRUE;
    }
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      // The draw request reaches the parent, which offers it to the control's permanent object
      // first. If that declines, the parent's own message map gets its turn.
      CWnd* control = item ? FromHandlePermanent(item->hwndItem) : nullptr;
      if (control && control->OnChildNotify(message, wParam, lParam, result)) return TRUE;
      break;
    }
    default:
      break;
  }
  // Id and code can be 0 because only WM_COMMAND entries compare them, and that message has
  // returned above.
  const ::krv::MessageMapEntry* entry = ::krv::FindMessageEntry(GetMessageMap(), message, 0, 0);
  if (!entry) return FALSE;
  *result = entry->invoke(this, message, wParam, lParam);
  return TRUE;
}

// The low word is the id and the high word the notification code: 0x00010406 gives id 1030 and
// code 1. Menu commands carry code 0, which ON_COMMAND entries expect.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) { return OnCmdMsg(LOWORD(wParam), HIWORD(wParam)); }

BOOL CWnd::OnNotify(WPARAM, LPARAM, LRESULT*) { return FALSE; }

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) { return FALSE; }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::PostMessage(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) const {
  return ::SendDlgItemMessage(m_hWnd, id, message, wParam, lParam);
}

CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }

// A control without an attached object comes back as a temporary; an id no control has gives null.
CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }

int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }

int CWnd::SetDlgCtrlID(int id) { return static_cast<int>(SetWindowLongPtr(m_hWnd, GWLP_ID, id)); }

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
  ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}

void CWnd::MoveWindow(LPCRECT rect, BOOL repaint) {
  ::MoveWindow(m_hWnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
               repaint);
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
  // A null `insertAfter` passes the same value as HWND_TOP, so the window is raised unless the
  // flags hold SWP_NOZORDER.
  return ::SetWindowPos(m_hWnd, insertAfter ? insertAfter->m_hWnd : nullptr, x, y, cx, cy, flags);
}

void CWnd::GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }

void CWnd::GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }

void CWnd::ClientToScreen(LPPOINT point) const { ::ClientToScreen(m_hWnd, point); }

void CWnd::ClientToScreen(LPRECT rect) const {
  // Maps the client origin and shifts the rect by it, keeping its size: with the origin at (0,
  // 26), (5, 5, 50, 20) becomes (5, 31, 50, 46).
  POINT origin{0, 0};
  ::ClientToScreen(m_hWnd, &origin);
  OffsetRect(rect, origin.x, origin.y);
}

void CWnd::ScreenToClient(LPPOINT point) const { ::ScreenToClient(m_hWnd, point); }

void CWnd::ScreenToClient(LPRECT rect) const {
  POINT origin{0, 0};
  ::ClientToScreen(m_hWnd, &origin);
  OffsetRect(rect, -origin.x, -origin.y);
}

void CWnd::CenterWindow(CWnd* alternateOwner) {
  RECT self{};
  ::GetWindowRect(m_hWnd, &self);
  bool child = (::GetWindowLong(m_hWnd, GWL_STYLE) & WS_CHILD) != 0;
  HWND around = alternateOwner ? alternateOwner->m_hWnd : ::GetParent(m_hWnd);
  // The work area serves only when there is neither an alternate owner nor a parent.
  RECT area = krv::ui::WorkArea();
  if (around) ::GetWindowRect(around, &area);
  int width = self.right - self.left;
  int height = self.bottom - self.top;
  // A 200 x 100 window in the area (0, 26, 240, 294) goes to x = (0 + 240 - 200) / 2 = 20 and y =
  // (26 + 294 - 100) / 2 = 110.
  POINT at{(area.left + area.right - width) / 2, (area.top + area.bottom - height) / 2};
  // The position so far is in screen coordinates, but a child is placed relative to its parent's
  // client area.
  if (child) ::ScreenToClient(::GetParent(m_hWnd), &at);
  ::SetWindowPos(m_hWnd, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }

void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }

BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }

BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }

DWORD CWnd::GetStyle() const { return static_cast<DWORD>(::GetWindowLong(m_hWnd, GWL_STYLE)); }

BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }

void CWnd::SetWindowText(LPCTSTR text) { ::SetWindowText(m_hWnd, text); }

int CWnd::GetWindowText(LPTSTR buffer, int bufferMax) const {
  return ::GetWindowText(m_hWnd, buffer, bufferMax);
}

void CWnd::GetWindowText(CString& text) const {
  int length = ::GetWindowTextLength(m_hWnd);
  // The length leaves out the terminating null, so the buffer and the call below both get one
  // more.
  LPWSTR buffer = text.GetBuffer(length + 1);
  ::GetWindowText(m_hWnd, buffer, length + 1);
  text.ReleaseBuffer();
}

int CWnd::GetWindowTextLength() const { return ::GetWindowTextLength(m_hWnd); }

void CWnd::SetDlgItemText(int id, LPCTSTR text) { ::SetDlgItemText(m_hWnd, id, text); }

int CWnd::GetDlgItemText(int id, CString& text) const {
  // Emptied first, so a missing control gives an empty text and 0 instead of the caller's old
  // text.
  text.Empty();
  if (CWnd* item = GetDlgItem(id)) item->GetWindowText(text);
  return text.GetLength();
}

void CWnd::SetFont(CFont* font, BOOL redraw) {
  // A null font sends a null handle, which asks the control to use the system font.
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr),
              MAKELPARAM(static_cast<WORD>(redraw != FALSE), 0));
}

CFont* CWnd::GetFont() const {
  return CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
}

void CWnd::CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }

UINT CWnd::IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }

void CWnd::CheckRadioButton(int firstId, int lastId, int checkId) {
  ::CheckRadioButton(m_hWnd, firstId, lastId, checkId);
}

void CWnd::Invalidate(BOOL erase) { ::InvalidateRect(m_hWnd, nullptr, erase); }

void CWnd::InvalidateRect(LPCRECT rect, BOOL erase) { ::InvalidateRect(m_hWnd, rect, erase); }

// Each DC obtained here has to go back through ReleaseDC on the same window.
CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }

int CWnd::ReleaseDC(CDC* dc) { return dc ? ::ReleaseDC(m_hWnd, dc->m_hDC) : 0; }

CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }

CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }

BOOL CWnd::SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }

CWnd* CWnd::SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }

CWnd* CWnd::GetCapture() { return FromHandle(::GetCapture()); }

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  return ::SetTimer(m_hWnd, id, elapseMs, proc);
}

BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }

int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type) {
  // Kept in a local so that the pointer from c_str() stays valid while the box is open.
  std::wstring fallback = krv::ApplicationName();
  return ::MessageBox(m_hWnd, text, caption ? caption : fallback.c_str(), type);
}

// DoDataExchange does the moving, in the direction `dx` carries: TRUE from the controls to the
// members, FALSE back. The result is TRUE whatever happens there.
BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  return TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

// These base handlers ignore their arguments and forward the current message, so an override that
// calls its base gets the default handling.
int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT) { return reinterpret_cast<HBRUSH>(Default()); }

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) {
  // BeginPaint also validates the update region; without it WM_PAINT would keep coming.
  Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC() {
  // The base object lets go of the DC before EndPaint gives it back.
  Detach();
  ::EndPaint(m_hWnd, &m_ps);
}

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { Attach(::GetDC(m_hWnd)); }

// Detach hands over the handle for release and leaves the base object without it.
CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }

// Window classes, creation and destruction, the tree and its z-order, geometry, visibility,
// focus, activation, capture, and the sending and dispatching of messages.
#include <algorithm>
#include <cwctype>

#include "platform/core/clock.h"
#include "platform/core/text.h"
#include "platform/ui/internal.h"
#include "platform/ui/runtime.h"

namespace krv::ui {
namespace {

struct Desktop {
  std::unordered_map<std::uintptr_t, std::unique_ptr<Window>> windows;
  std::vector<std::unique_ptr<WindowClass>> classes;
  std::vector<Window*> topLevels;
  std::uintptr_t nextHandle = 0x10010;
  HWND focus = nullptr;
  HWND capture = nullptr;
  HWND active = nullptr;
  CreationHook hook = nullptr;
  void* hookContext = nullptr;
};

Desktop& TheDesktop() {
  static Desktop desktop;
  return desktop;
}

const WindowClass* FindClass(const std::wstring& name) {
  for (auto& c : TheDesktop().classes) {
    if (ClassNameEquals(c->name, name)) return c.get();
  }
  return nullptr;
}

bool IsTopmost(const Window& w) { return (w.exStyle & WS_EX_TOPMOST) != 0; }

bool CanActivate(const Window& w) {
  return !w.IsChild() && (w.exStyle & WS_EX_TOOLWINDOW) == 0 && w.IsShown() && w.IsEnabledSelf() &&
         !w.destroying;
}

// Puts a top-level window at the top of its band (topmost windows stay above the others),
// then its owned windows above it, so a dialog never falls behind its owner.
void BringToTop(Window& w) {
  auto& tops = TheDesktop().topLevels;
  std::erase(tops, &w);
  auto pos = tops.begin();
  if (!IsTopmost(w)) {
    pos = std::find_if(tops.begin(), tops.end(), [](Window* t) { return !IsTopmost(*t); });
  }
  tops.insert(pos, &w);
  std::vector<Window*> owned;
  for (Window* t : tops) {
    if (t->owner == w.handle) owned.push_back(t);
  }
  for (auto it = owned.rbegin(); it != owned.rend(); ++it) BringToTop(**it);
}

bool IsInside(HWND inner, const Window& outer) {
  for (Window* w = Find(inner); w; w = w->parent) {
    if (w == &outer) return true;
  }
  return false;
}

// Takes focus and capture away from a window (and its children) that hides or goes away.
void DropInputState(Window& w) {
  Desktop& d = TheDesktop();
  if (d.capture && IsInside(d.capture, w)) ReleaseCapture();
  if (d.focus && IsInside(d.focus, w)) {
    HWND next = w.parent && w.parent->IsShown() ? w.parent->handle : nullptr;
    SetFocus(next);
  }
}

// Repaints what lies under a window that was visible at `rect` (the parent's coordinates).
void ExposeWindowArea(Window& w, const RECT& rect) {
  if (w.parent) {
    InvalidateRect(w.parent->handle, &rect, TRUE);
  } else {
    ExposeScreenArea(rect, nullptr);
  }
}

void HideAndExpose(Window& w) {
  bool visible = IsVisibleOnScreen(w);
  w.style &= ~WS_VISIBLE;
  if (visible) ExposeWindowArea(w, w.rect);
}

void DestroyTree(Window& w) {
  Desktop& d = TheDesktop();
  HWND h = w.handle;
  SendMessage(h, WM_DESTROY, 0, 0);
  // Children are destroyed after their parent heard WM_DESTROY, so its handler still finds them.
  for (;;) {
    Window* self = Find(h);
    if (!self || self->children.empty()) break;
    Window* child = self->children.front();
    child->destroying = true;
    DestroyTree(*child);
  }
  SendMessage(h, WM_NCDESTROY, 0, 0);
  Window* self = Find(h);
  if (!self) return;
  KillTimersOf(h);
  if (d.focus == h) d.focus = nullptr;
  if (d.capture == h) d.capture = nullptr;
  if (self->parent) {
    std::erase(self->parent->children, self);
  } else {
    std::erase(d.topLevels, self);
  }
  d.windows.erase(reinterpret_cast<std::uintptr_t>(h));
}

RECT DefaultTopLevelRect(int x, int y, int width, int height) {
  RECT work = WorkArea();
  RECT r{};
  r.left = x == CW_USEDEFAULT ? work.left : x;
  r.top = x == CW_USEDEFAULT ? work.top : y;
  int w = width == CW_USEDEFAULT ? work.right - r.left : width;
  int h = width == CW_USEDEFAULT ? work.bottom - r.top : height;
  r.right = r.left + std::max(w, 0);
  r.bottom = r.top + std::max(h, 0);
  return r;
}

}  // namespace

bool ClassNameEquals(const std::wstring& a, const std::wstring& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
    return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
  });
}

Window* Find(HWND hwnd) {
  auto& windows = TheDesktop().windows;
  auto it = windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
  return it == windows.end() ? nullptr : it->second.get();
}

std::vector<Window*>& TopLevels() { return TheDesktop().topLevels; }

std::vector<HWND> AllWindows() {
  std::vector<HWND> all;
  for (auto& [key, w] : TheDesktop().windows) all.push_back(w->handle);
  return all;
}

int BorderOf(const Window& w) {
  // A captioned top-level window shows its caption in the navigation bar and has no frame.
  if (!w.IsChild() && (w.style & WS_CAPTION) == WS_CAPTION) return 0;
  return (w.style & WS_BORDER) ? 1 : 0;
}

RECT ScreenRectOf(const Window& w) {
  if (!w.parent) return w.rect;
  POINT o = ClientOriginOf(*w.parent);
  return {w.rect.left + o.x, w.rect.top + o.y, w.rect.right + o.x, w.rect.bottom + o.y};
}

POINT ClientOriginOf(const Window& w) {
  RECT r = ScreenRectOf(w);
  int b = BorderOf(w);
  return {r.left + b, r.top + b};
}

RECT ClientRectOf(const Window& w) {
  int b = BorderOf(w);
  return {0, 0, std::max(w.Width() - 2 * b, 0), std::max(w.Height() - 2 * b, 0)};
}

Window* TopLevelOf(Window* w) {
  while (w && w->parent) w = w->parent;
  return w;
}

bool IsVisibleOnScreen(const Window& w) {
  for (const Window* p = &w; p; p = p->parent) {
    if (!p->IsShown()) return false;
  }
  return true;
}

bool AcceptsInput(const Window& w) {
  for (const Window* p = &w; p; p = p->parent) {
    if (!p->IsEnabledSelf()) return false;
  }
  return true;
}

void ActivateNextAfter(Window& leaving) {
  Desktop& d = TheDesktop();
  if (d.active != leaving.handle) return;
  Window* next = nullptr;
  if (Window* owner = Find(leaving.owner); owner && owner != &leaving && CanActivate(*owner)) {
    next = owner;
  } else {
    for (Window* t : d.topLevels) {
      if (t != &leaving && CanActivate(*t)) {
        next = t;
        break;
      }
    }
  }
  if (next) {
    SetActiveWindow(next->handle);
  } else {
    d.active = nullptr;
    ActiveCaptionChanged();
  }
}

HINSTANCE ProgramInstance() {
  static char module;
  return reinterpret_cast<HINSTANCE>(&module);
}

void HookNextWindowCreation(CreationHook hook, void* context) {
  TheDesktop().hook = hook;
  TheDesktop().hookContext = context;
}

void SetWindowObject(HWND hwnd, void* object) {
  if (Window* w = Find(hwnd)) w->object = object;
}

void* GetWindowObject(HWND hwnd) {
  Window* w = Find(hwnd);
  return w ? w->object : nullptr;
}

void DestroyAllWindows() {
  // Owners go first: destroying one takes its owned windows with it.
  while (!TheDesktop().topLevels.empty()) {
    Window* bottom = TheDesktop().topLevels.back();
    Window* root = bottom;
    while (Window* owner = Find(root->owner)) root = owner;
    DestroyWindow(root->handle);
  }
  Desktop& d = TheDesktop();
  d.focus = d.capture = d.active = nullptr;
  d.hook = nullptr;
  d.hookContext = nullptr;
}

}  // namespace krv::ui

using krv::ui::Find;
using krv::ui::Window;

HCURSOR LoadCursor(HINSTANCE, LPCWSTR) {
  static char cursor;
  return reinterpret_cast<HCURSOR>(&cursor);
}

HICON LoadIcon(HINSTANCE, LPCWSTR) {
  static char icon;
  return reinterpret_cast<HICON>(&icon);
}

WORD krv::ui::RegisterClassInternal(const WNDCLASS* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::wstring name = wc->lpszClassName;
  if (krv::ui::FindClass(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto c = std::make_unique<krv::ui::WindowClass>();
  c->name = name;
  c->proc = wc->lpfnWndProc;
  c->style = wc->style;
  c->background = wc->hbrBackground;
  auto& classes = krv::ui::TheDesktop().classes;
  classes.push_back(std::move(c));
  return static_cast<WORD>(0xC000 + classes.size());
}

WORD RegisterClass(const WNDCLASS* wc) {
  krv::ui::EnsureRuntime();
  return krv::ui::RegisterClassInternal(wc);
}

WORD RegisterClass(const WNDCLASSA* wc) {
  if (!wc || !wc->lpszClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::wstring name = krv::FromUtf8(wc->lpszClassName);
  WNDCLASS wide{wc->style, wc->lpfnWndProc, wc->cbClsExtra,    wc->cbWndExtra, wc->hInstance,
                wc->hIcon, wc->hCursor,     wc->hbrBackground, nullptr,        name.c_str()};
  return RegisterClass(&wide);
}

HWND CreateWindowEx(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menuOrId, HINSTANCE instance,
                    LPVOID param) {
  krv::ui::EnsureRuntime();
  auto& d = krv::ui::TheDesktop();
  const krv::ui::WindowClass* cls = className ? krv::ui::FindClass(className) : nullptr;
  if (!cls) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Window* parentWindow = nullptr;
  if (style & WS_CHILD) {
    parentWindow = Find(parent);
    if (!parentWindow) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
  }
  auto owned = std::make_unique<Window>();
  Window* w = owned.get();
  w->handle = reinterpret_cast<HWND>(d.nextHandle);
  d.nextHandle += 4;
  w->windowClass = cls;
  w->proc = cls->proc;
  w->style = style & ~WS_VISIBLE;  // shown after WM_CREATE, as the handheld does
  w->exStyle = exStyle;
  w->text = title ? title : L"";
  if (parentWindow) {
    w->parent = parentWindow;
    w->id = reinterpret_cast<UINT_PTR>(menuOrId);
    int cx = x == CW_USEDEFAULT ? 0 : x;
    int cy = x == CW_USEDEFAULT ? 0 : y;
    w->rect = {cx, cy, cx + std::max(width == CW_USEDEFAULT ? 0 : width, 0),
               cy + std::max(width == CW_USEDEFAULT ? 0 : height, 0)};
    parentWindow->children.push_back(w);  // later siblings lie lower
  } else {
    Window* ownerWindow = krv::ui::TopLevelOf(Find(parent));
    w->owner = ownerWindow ? ownerWindow->handle : nullptr;
    w->rect = krv::ui::DefaultTopLevelRect(x, y, width, height);
  }
  HWND h = w->handle;
  d.windows.emplace(reinterpret_cast<std::uintptr_t>(h), std::move(owned));
  if (!w->parent) krv::ui::BringToTop(*w);

  if (krv::ui::CreationHook hook = d.hook) {
    void* context = d.hookContext;
    d.hook = nullptr;
    d.hookContext = nullptr;
    hook(h, context);
  }

  CREATESTRUCT cs{param,
                  instance,
                  menuOrId,
                  parent,
                  w->Height(),
                  w->Width(),
                  static_cast<int>(w->rect.top),
                  static_cast<int>(w->rect.left),
                  static_cast<LONG>(style),
                  title,
                  className,
                  exStyle};
  if (SendMessage(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  w = Find(h);
  if (!w) return nullptr;
  RECT client = krv::ui::ClientRectOf(*w);
  SendMessage(h, WM_SIZE, SIZE_RESTORED,
              MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
  if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  return Find(h) ? h : nullptr;
}

HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menuOrId, HINSTANCE instance,
                    LPVOID param) {
  std::wstring wideClass = krv::FromUtf8(className ? className : "");
  std::wstring wideTitle = krv::FromUtf8(title ? title : "");
  return CreateWindowEx(exStyle, wideClass.c_str(), wideTitle.c_str(), style, x, y, width, height,
                        parent, menuOrId, instance, param);
}

BOOL DestroyWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w || w->destroying) return FALSE;
  w->destroying = true;
  auto& tops = krv::ui::TheDesktop().topLevels;
  for (;;) {
    auto it = std::find_if(tops.begin(), tops.end(),
                           [&](Window* t) { return t->owner == hwnd && !t->destroying; });
    if (it == tops.end()) break;
    DestroyWindow((*it)->handle);
  }
  w = Find(hwnd);
  if (!w) return TRUE;
  krv::ui::DropInputState(*w);
  krv::ui::HideAndExpose(*w);
  if (!w->parent) krv::ui::ActivateNextAfter(*w);
  krv::ui::DestroyTree(*w);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Find(hwnd) != nullptr; }

int GetClassName(HWND hwnd, LPWSTR buffer, int bufferMax) {
  Window* w = Find(hwnd);
  if (!w || !buffer || bufferMax <= 0) return 0;
  const std::wstring& name = w->windowClass->name;
  int n = std::min<int>(static_cast<int>(name.size()), bufferMax - 1);
  std::copy_n(name.begin(), n, buffer);
  buffer[n] = L'\0';
  return n;
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w || !w->proc) return 0;
  return w->proc(hwnd, message, wParam, lParam);
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || msg->message != WM_KEYDOWN) return FALSE;
  UINT vk = static_cast<UINT>(msg->wParam);
  wchar_t c = 0;
  if ((vk >= '0' && vk <= '9') || vk == VK_SPACE) c = static_cast<wchar_t>(vk);
  if (vk >= 'A' && vk <= 'Z') c = static_cast<wchar_t>(vk - 'A' + 'a');
  if (vk == VK_RETURN || vk == VK_BACK || vk == VK_TAB || vk == VK_ESCAPE) {
    c = static_cast<wchar_t>(vk);
  }
  if (!c) return FALSE;
  PostMessage(msg->hwnd, WM_CHAR, static_cast<WPARAM>(c), msg->lParam);
  return TRUE;
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_ID:
      return static_cast<LONG_PTR>(w->id);
    case GWL_STYLE:
      return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(w->exStyle);
    case GWLP_USERDATA:
      return w->userData;
    case DWLP_MSGRESULT:
      return w->dialogWords[0];
    case DWLP_USER:
      return w->dialogWords[1];
    default:
      return 0;
  }
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  LONG_PTR previous = GetWindowLongPtr(hwnd, index);
  switch (index) {
    case GWLP_WNDPROC:
      w->proc = reinterpret_cast<WNDPROC>(value);
      break;
    case GWLP_ID:
      w->id = static_cast<UINT_PTR>(value);
      break;
    case GWL_STYLE:
      w->style = static_cast<DWORD>(value);
      break;
    case GWL_EXSTYLE:
      w->exStyle = static_cast<DWORD>(value);
      break;
    case GWLP_USERDATA:
      w->userData = value;
      break;
    case DWLP_MSGRESULT:
      w->dialogWords[0] = value;
      break;
    case DWLP_USER:
      w->dialogWords[1] = value;
      break;
    default:
      return 0;
  }
  return previous;
}

HWND GetParent(HWND hwnd) {
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  return w->parent ? w->parent->handle : w->owner;
}

HWND GetWindow(HWND hwnd, UINT relation) {
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front()->handle;
  if (relation == GW_OWNER) return w->owner;
  const auto& siblings = w->parent ? w->parent->children : krv::ui::TopLevels();
  auto it = std::find(siblings.begin(), siblings.end(), w);
  switch (relation) {
    case GW_HWNDFIRST:
      return siblings.front()->handle;
    case GW_HWNDLAST:
      return siblings.back()->handle;
    case GW_HWNDNEXT:
      return it + 1 == siblings.end() ? nullptr : (*(it + 1))->handle;
    case GW_HWNDPREV:
      return it == siblings.begin() ? nullptr : (*(it - 1))->handle;
    default:
      return nullptr;
  }
}

BOOL IsChild(HWND parent, HWND hwnd) {
  Window* p = Find(parent);
  Window* w = Find(hwnd);
  if (!p || !w) return FALSE;
  for (Window* a = w->parent; a; a = a->parent) {
    if (a == p) return TRUE;
  }
  return FALSE;
}

HWND GetDlgItem(HWND parent, int id) {
  Window* p = Find(parent);
  if (!p) return nullptr;
  for (Window* c : p->children) {
    if (static_cast<int>(c->id) == id) return c->handle;
  }
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && w->parent ? static_cast<int>(w->id) : 0;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  WINDOWPOS pos{hwnd, insertAfter, x, y, width, height, flags};
  if (flags & SWP_NOMOVE) {
    pos.x = w->rect.left;
    pos.y = w->rect.top;
  }
  if (flags & SWP_NOSIZE) {
    pos.cx = w->Width();
    pos.cy = w->Height();
  }
  pos.cx = std::max(pos.cx, 0);
  pos.cy = std::max(pos.cy, 0);
  SendMessage(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  w = Find(hwnd);
  if (!w) return FALSE;

  RECT newRect{pos.x, pos.y, pos.x + pos.cx, pos.y + pos.cy};
  bool moved = newRect.left != w->rect.left || newRect.top != w->rect.top;
  bool sized = pos.cx != w->Width() || pos.cy != w->Height();
  bool redraw = (flags & SWP_NOREDRAW) == 0;
  bool raised = false;
  if (!(flags & SWP_NOZORDER)) {
    auto& siblings = w->parent ? w->parent->children : krv::ui::TopLevels();
    auto before = siblings;
    if (!w->parent) {
      if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
      if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
    }
    std::erase(siblings, w);
    if (insertAfter == HWND_BOTTOM) {
      siblings.push_back(w);
    } else if (Window* after = Find(insertAfter);
               after && std::find(siblings.begin(), siblings.end(), after) != siblings.end()) {
      siblings.insert(std::find(siblings.begin(), siblings.end(), after) + 1, w);
    } else {
      siblings.insert(siblings.begin(), w);
      if (!w->parent) krv::ui::BringToTop(*w);
    }
    raised = siblings != before;
  }
  RECT oldRect = w->rect;
  w->rect = newRect;
  if ((moved || sized) && redraw && krv::ui::IsVisibleOnScreen(*w)) {
    krv::ui::ExposeWindowArea(*w, oldRect);
  }
  if (redraw && (moved || sized || raised)) InvalidateRect(hwnd, nullptr, TRUE);
  if (sized) {
    RECT client = krv::ui::ClientRectOf(*w);
    SendMessage(hwnd, WM_SIZE, SIZE_RESTORED,
                MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
  }
  if (moved && Find(hwnd)) {
    POINT o = krv::ui::ClientOriginOf(*Find(hwnd));
    SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(o.x), static_cast<WORD>(o.y)));
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW);
  if (!SetWindowPos(hwnd, nullptr, x, y, width, height, flags)) return FALSE;
  // A move repaints the window even where it lands on its old place.
  if (repaint) InvalidateRect(hwnd, nullptr, TRUE);
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  Window* w = Find(hwnd);
  if (!w || !rect) return FALSE;
  *rect = krv::ui::ScreenRectOf(*w);
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  Window* w = Find(hwnd);
  if (!w || !rect) return FALSE;
  *rect = krv::ui::ClientRectOf(*w);
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  Window* w = Find(hwnd);
  if (!w || !point) return FALSE;
  POINT o = krv::ui::ClientOriginOf(*w);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  Window* w = Find(hwnd);
  if (!w || !point) return FALSE;
  POINT o = krv::ui::ClientOriginOf(*w);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

namespace {

bool Transparent(Window& w) { return SendMessage(w.handle, WM_NCHITTEST, 0, 0) == HTTRANSPARENT; }

bool Contains(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace

HWND WindowFromPoint(POINT point) {
  for (Window* top : krv::ui::TopLevels()) {
    if (!top->IsShown() || !Contains(top->rect, point) || Transparent(*top)) continue;
    if (!top->IsEnabledSelf()) return nullptr;
    Window* hit = top;
    for (bool descended = true; descended;) {
      descended = false;
      POINT o = krv::ui::ClientOriginOf(*hit);
      POINT local{point.x - o.x, point.y - o.y};
      if (!Contains(krv::ui::ClientRectOf(*hit), local)) break;
      for (Window* c : hit->children) {
        if (!c->IsShown() || !Contains(c->rect, local) || Transparent(*c)) continue;
        if (!c->IsEnabledSelf()) return hit->handle;  // a disabled control leaves it to its parent
        hit = c;
        descended = true;
        break;
      }
    }
    return hit->handle;
  }
  return nullptr;
}

BOOL ShowWindow(HWND hwnd, int command) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  bool wasVisible = w->IsShown();
  if (command == SW_HIDE) {
    if (!wasVisible) return FALSE;
    SendMessage(hwnd, WM_SHOWWINDOW, FALSE, 0);
    w = Find(hwnd);
    if (!w) return TRUE;
    krv::ui::DropInputState(*w);
    krv::ui::HideAndExpose(*w);
    if (!w->parent) krv::ui::ActivateNextAfter(*w);
    return TRUE;
  }
  if (!wasVisible) {
    SendMessage(hwnd, WM_SHOWWINDOW, TRUE, 0);
    w = Find(hwnd);
    if (!w) return FALSE;
    w->style |= WS_VISIBLE;
    InvalidateRect(hwnd, nullptr, TRUE);
  }
  if (!w->parent && command != SW_SHOWNA && krv::ui::CanActivate(*w)) SetActiveWindow(hwnd);
  return wasVisible;
}

BOOL IsWindowVisible(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && krv::ui::IsVisibleOnScreen(*w);
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = Find(hwnd);
  if (!w) return FALSE;
  bool wasDisabled = !w->IsEnabledSelf();
  if (wasDisabled == !enable) return wasDisabled;
  if (enable) {
    w->style &= ~WS_DISABLED;
  } else {
    w->style |= WS_DISABLED;
    krv::ui::DropInputState(*w);
  }
  SendMessage(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  InvalidateRect(hwnd, nullptr, TRUE);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && w->IsEnabledSelf();
}

BOOL SetWindowText(HWND hwnd, LPCWSTR text) {
  if (!Find(hwnd)) return FALSE;
  return static_cast<BOOL>(
      SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : L"")));
}

BOOL SetWindowText(HWND hwnd, LPCSTR text) {
  std::wstring wide = krv::FromUtf8(text ? text : "");
  return SetWindowText(hwnd, wide.c_str());
}

int GetWindowText(HWND hwnd, LPWSTR buffer, int bufferMax) {
  if (!buffer || bufferMax <= 0) return 0;
  buffer[0] = L'\0';
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(bufferMax),
                                      reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) {
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

HWND SetFocus(HWND hwnd) {
  auto& d = krv::ui::TheDesktop();
  Window* w = Find(hwnd);
  if (hwnd && (!w || !krv::ui::AcceptsInput(*w))) return nullptr;
  HWND old = d.focus;
  if (old == hwnd) return old;
  d.focus = hwnd;
  if (Find(old)) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (d.focus == hwnd && Find(hwnd)) {
    SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  }
  return old;
}

HWND GetFocus() { return krv::ui::TheDesktop().focus; }

HWND SetActiveWindow(HWND hwnd) {
  auto& d = krv::ui::TheDesktop();
  Window* w = krv::ui::TopLevelOf(Find(hwnd));
  if (!w) return nullptr;
  HWND old = d.active;
  if (old == w->handle) return old;
  d.active = w->handle;
  if (Find(old)) SendMessage(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(w->handle));
  if (d.active == w->handle) {
    SendMessage(w->handle, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
  }
  krv::ui::ActiveCaptionChanged();
  return old;
}

HWND GetActiveWindow() { return krv::ui::TheDesktop().active; }

BOOL SetForegroundWindow(HWND hwnd) {
  Window* w = krv::ui::TopLevelOf(Find(hwnd));
  if (!w) return FALSE;
  auto before = krv::ui::TopLevels();
  krv::ui::BringToTop(*w);
  if (before != krv::ui::TopLevels()) InvalidateRect(w->handle, nullptr, TRUE);
  if (krv::ui::CanActivate(*w)) SetActiveWindow(w->handle);
  return TRUE;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

HWND SetCapture(HWND hwnd) {
  auto& d = krv::ui::TheDesktop();
  if (!Find(hwnd)) return nullptr;
  HWND old = d.capture;
  d.capture = hwnd;
  if (old && old != hwnd && Find(old)) {
    SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  }
  return old;
}

BOOL ReleaseCapture() {
  auto& d = krv::ui::TheDesktop();
  HWND old = d.capture;
  d.capture = nullptr;
  if (old && Find(old)) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return krv::ui::TheDesktop().capture; }

DWORD GetTickCount() { return static_cast<DWORD>(krv::CurrentClock().Now()); }

namespace {

LRESULT DefaultColours(HDC dc, UINT message) {
  int background = message == WM_CTLCOLORBTN ? COLOR_BTNFACE : COLOR_WINDOW;
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(background));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(background));
}

HBRUSH ClassBrush(HBRUSH background) {
  auto value = reinterpret_cast<std::uintptr_t>(background);
  // (HBRUSH)(COLOR_xxx + 1) names a system colour.
  if (value > 0 && value <= 64) return GetSysColorBrush(static_cast<int>(value - 1));
  return background;
}

}  // namespace

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = ClassBrush(w->windowClass->background);
      if (!brush) return 0;
      RECT client = krv::ui::ClientRectOf(*w);
      FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
      return 1;
    }
    case WM_SETTEXT:
      w->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"";
      if (!w->parent) krv::ui::ActiveCaptionChanged();
      return TRUE;
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<LPWSTR>(lParam);
      int max = static_cast<int>(wParam);
      if (!buffer || max <= 0) return 0;
      int n = std::min<int>(static_cast<int>(w->text.size()), max - 1);
      std::copy_n(w->text.begin(), n, buffer);
      buffer[n] = L'\0';
      return n;
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(static_cast<std::uintptr_t>(lParam))) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w->font);
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      return DefaultColours(reinterpret_cast<HDC>(wParam), message);
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) {
        HWND focus = GetFocus();
        if (!focus || !IsChild(hwnd, focus)) SetFocus(hwnd);
      }
      return 0;
    case WM_NCHITTEST:
      return HTCLIENT;
    default:
      return 0;
  }
}

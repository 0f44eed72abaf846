// Window classes, creation and destruction, the window table and tree, and what a window
// keeps: its words, its text, its C++ object.
#include <algorithm>
#include <cwctype>

#include "platform/core/text.h"
#include "platform/ui/internal.h"
#include "platform/ui/ui_state.h"
#include "platform/ui/runtime.h"

namespace krv::ui {

// Holds the window table and tree and the Win32-shaped calls that work on them. CreateWindowEx
// finds the class, enters the window in the table and the tree, then sends WM_CREATE and WM_SIZE;
// DestroyWindow takes the owned windows first and leaves the rest to DestroyTree. Handles are keys
// into the table, which owns the windows. A message handler may destroy windows, so after sending
// one the code looks the handle up again instead of trusting an earlier pointer.
Desktop& TheDesktop() { return TheUi().desktop; }

namespace {

const WindowClass* FindClass(const std::wstring& name) {
  for (auto& c : TheDesktop().classes) {
    // The pointer stays good as the list grows, because each class has its own allocation; windows
    // keep it in windowClass.
    if (ClassNameEquals(c->name, name)) return c.get();
  }
  return nullptr;
}

// WM_DESTROY goes out on the way down and WM_NCDESTROY on the way up, so a window's children are
// gone when it hears the latter.
void DestroyTree(Window& w) {
  Desktop& d = TheDesktop();
  HWND h = w.handle;
  SendMessage(h, WM_DESTROY, 0, 0);
  // Children are destroyed after their parent heard WM_DESTROY, so its handler still finds them.
  for (;;) {
    // Looked up on each round, as the handlers run by the last one may have removed this window or
    // changed its children.
    Window* self = Find(h);
    if (!self || self->children.empty()) break;
    Window* child = self->children.front();
    // Makes a DestroyWindow call from the child's own handlers return FALSE instead of starting a
    // second teardown.
    child->destroying = true;
    DestroyTree(*child);
  }
  SendMessage(h, WM_NCDESTROY, 0, 0);
  Window* self = Find(h);
  if (!self) return;
  KillTimersOf(h);
  if (d.focus == h) d.focus = nullptr;
  if (d.capture == h) d.capture = nullptr;
  // The links go before the table entry: erasing the entry frees the Window that self points to.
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
  // A default x also decides the top, and a default width the height, whatever y and height say.
  // With a work area ending at 240,320, x 10, y 20 and a default width give 230 by 300.
  r.left = x == CW_USEDEFAULT ? work.left : x;
  r.top = x == CW_USEDEFAULT ? work.top : y;
  int w = width == CW_USEDEFAULT ? work.right - r.left : width;
  int h = width == CW_USEDEFAULT ? work.bottom - r.top : height;
  // A negative size becomes zero, so the rectangle is never inside out.
  r.right = r.left + std::max(w, 0);
  r.bottom = r.top + std::max(h, 0);
  return r;
}

}  // namespace

bool ClassNameEquals(const std::wstring& a, const std::wstring& b) {
  // With both ends given, the lengths must match too: "Edit" equals "EDIT" but not "Edit2".
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
    return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
  });
}

// The pointer is good only until the window is destroyed; keep the handle across anything that
// sends messages.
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

HINSTANCE ProgramInstance() {
  // Only the address counts: it is not null and stays the same for the whole process.
  static char module;
  return reinterpret_cast<HINSTANCE>(&module);
}

// Serves one creation: CreateWindowEx calls the hook once the window is in the table and before
// WM_CREATE.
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
    // Climbs to the outermost owner, as an owned window may itself own others.
    Window* root = bottom;
    while (Window* owner = Find(root->owner)) root = owner;
    DestroyWindow(root->handle);
  }
  Desktop& d = TheDesktop();
  d.focus = d.capture = d.active = nullptr;
  // A hook set for a creation that never came must not fire for a later window.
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
  // Names are compared without case, so "edit" cannot be registered beside "EDIT".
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
  // Counted after the insertion: the first class gets 0xC001, the second 0xC002. Zero is kept for
  // failure.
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
  // Must live until the call below returns, since wide only points at its characters.
  std::wstring name = krv::FromUtf8(wc->lpszClassName);
  WNDCLASS wide{.style = wc->style,
                .lpfnWndProc = wc->lpfnWndProc,
                .cbClsExtra = wc->cbClsExtra,
                .cbWndExtra = wc->cbWndExtra,
                .hInstance = wc->hInstance,
                .hIcon = wc->hIcon,
                .hCursor = wc->hCursor,
                .hbrBackground = wc->hbrBackground,
                .lpszMenuName = nullptr,
                .lpszClassName = name.c_str()};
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
  // A child needs a living parent; for other windows the parent only serves to find an owner and
  // may be null.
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
  // A destroyed window's number is not handed back here, so an old handle finds nothing instead of
  // a newer window.
  d.nextHandle += 4;
  w->windowClass = cls;
  // Each window has its own copy, so GWLP_WNDPROC can replace the procedure of one window and
  // leave its class alone.
  w->proc = cls->proc;
  w->style = style & ~WS_VISIBLE;  // shown after WM_CREATE, as the handheld does
  w->exStyle = exStyle;
  w->text = title ? title : L"";
  if (parentWindow) {
    w->parent = parentWindow;
    w->id = reinterpret_cast<UINT_PTR>(menuOrId);
    // For a child, defaults mean position 0,0 and an empty size; a default x or width covers y or
    // height as well.
    int cx = x == CW_USEDEFAULT ? 0 : x;
    int cy = x == CW_USEDEFAULT ? 0 : y;
    w->rect = {cx, cy, cx + std::max(width == CW_USEDEFAULT ? 0 : width, 0),
               cy + std::max(width == CW_USEDEFAULT ? 0 : height, 0)};
    parentWindow->children.push_back(w);  // later siblings lie lower
  } else {
    Window* ownerWindow = krv::ui::TopLevelOf(Find(parent));
    // Kept as a handle, so looking up an owner that has gone yields null, not a dangling pointer.
    w->owner = ownerWindow ? ownerWindow->handle : nullptr;
    w->rect = krv::ui::DefaultTopLevelRect(x, y, width, height);
  }
  HWND h = w->handle;
  // The table takes over ownership; w still points to the same object.
  d.windows.emplace(reinterpret_cast<std::uintptr_t>(h), std::move(owned));
  if (!w->parent) krv::ui::BringToTop(*w);

  if (krv::ui::CreationHook hook = d.hook) {
    void* context = d.hookContext;
    // Cleared before the call, so windows the hook itself creates do not run it again.
    d.hook = nullptr;
    d.hookContext = nullptr;
    hook(h, context);
  }

  // Carries the style as requested, WS_VISIBLE included, although the window itself does not have
  // that bit yet.
  CREATESTRUCT cs{.lpCreateParams = param,
                  .hInstance = instance,
                  .hMenu = menuOrId,
                  .hwndParent = parent,
                  .cy = w->Height(),
                  .cx = w->Width(),
                  .y = static_cast<int>(w->rect.top),
                  .x = static_cast<int>(w->rect.left),
                  .style = static_cast<LONG>(style),
                  .lpszName = title,
                  .lpszClass = className,
                  .dwExStyle = exStyle};
  // A handler refuses the window by answering -1.
  if (SendMessage(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  // The WM_CREATE handler may have destroyed the window, and w with it.
  w = Find(h);
  if (!w) return nullptr;
  RECT client = krv::ui::ClientRectOf(*w);
  SendMessage(h, WM_SIZE, SIZE_RESTORED,
              MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
  if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  // The size and show handlers may destroy it as well; the caller then gets null, not a dead
  // handle.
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
  // Set before anything is sent, so a nested call for the same window stops at the check above.
  w->destroying = true;
  auto& tops = krv::ui::TheDesktop().topLevels;
  for (;;) {
    // Searched from the start each time, because destroying an owned window changes the list and
    // would spoil a kept iterator.
    auto it = std::find_if(tops.begin(), tops.end(),
                           [&](Window* t) { return t->owner == hwnd && !t->destroying; });
    if (it == tops.end()) break;
    DestroyWindow((*it)->handle);
  }
  w = Find(hwnd);
  // A handler run by the loop may have finished the job already, which counts as success.
  if (!w) return TRUE;
  // Input, visibility and activation are settled while the window is still in the table;
  // DestroyTree frees it.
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
  // Leaves room for the null: "Button" in a buffer of 4 gives "But" and returns 3.
  int n = std::min<int>(static_cast<int>(name.size()), bufferMax - 1);
  std::copy_n(name.begin(), n, buffer);
  buffer[n] = L'\0';
  return n;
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
  // Read before the switch overwrites it. A result of 0 can be a true old value as well as an
  // unknown index or window.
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
      // Only the stored word changes; no message is sent and nothing is repainted.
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
  // A child answers its parent, a top-level window its owner, which may be null.
  return w->parent ? w->parent->handle : w->owner;
}

HWND GetWindow(HWND hwnd, UINT relation) {
  Window* w = Find(hwnd);
  if (!w) return nullptr;
  if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front()->handle;
  if (relation == GW_OWNER) return w->owner;
  const auto& siblings = w->parent ? w->parent->children : krv::ui::TopLevels();
  // The neighbour cases rely on w being in this list, where creation put it and DestroyTree
  // removes it.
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
  // Starts at the parent, so a window is not its own child; owners do not count.
  for (Window* a = w->parent; a; a = a->parent) {
    if (a == p) return TRUE;
  }
  return FALSE;
}

HWND GetDlgItem(HWND parent, int id) {
  Window* p = Find(parent);
  if (!p) return nullptr;
  for (Window* c : p->children) {
    // Direct children only, the first match winning. Compared as int, so an id of -1, kept as a
    // large unsigned number, still matches.
    if (static_cast<int>(c->id) == id) return c->handle;
  }
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  Window* w = Find(hwnd);
  // Top-level windows answer 0, even if GWLP_ID was set on them.
  return w && w->parent ? static_cast<int>(w->id) : 0;
}

BOOL SetWindowText(HWND hwnd, LPCWSTR text) {
  if (!Find(hwnd)) return FALSE;
  // Goes through the window's procedure, so a class can react to the change, as STATIC does by
  // repainting. Null is sent as empty text.
  return static_cast<BOOL>(
      SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : L"")));
}

BOOL SetWindowText(HWND hwnd, LPCSTR text) {
  std::wstring wide = krv::FromUtf8(text ? text : "");
  return SetWindowText(hwnd, wide.c_str());
}

int GetWindowText(HWND hwnd, LPWSTR buffer, int bufferMax) {
  if (!buffer || bufferMax <= 0) return 0;
  // Ended first, so the buffer holds a valid empty string even if the procedure writes nothing.
  buffer[0] = L'\0';
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(bufferMax),
                                      reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) {
  // The count leaves out the terminating null, so a buffer for the text needs one place more.
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

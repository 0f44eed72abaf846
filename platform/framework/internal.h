// What the framework's source files share and programs never see.
#pragma once

#include "platform/framework/wnd.h"

namespace krv::framework {

// Makes a window with `make` and attaches the first window it creates to `wnd` before that
// window receives any message. `attached` tells whether a window was made at all: when it was
// but creation failed, the object has already heard WM_NCDESTROY.
template <class Make>
HWND CreateAttached(CWnd* wnd, Make make, bool& attached) {
  struct Creation {
    CWnd* wnd;
    bool* attached;
  } creation{wnd, &attached};
  attached = false;
  ui::HookNextWindowCreation(
      [](HWND hwnd, void* context) {
        auto* c = static_cast<Creation*>(context);
        *c->attached = c->wnd->SubclassWindow(hwnd) != FALSE;
      },
      &creation);
  HWND hwnd = make();
  if (!attached) ui::HookNextWindowCreation(nullptr, nullptr);
  return hwnd;
}

// The application forgets a main window that is gone and ends the message loop (app.cpp).
void MainWindowDestroyed(CWnd* wnd);

}  // namespace krv::framework

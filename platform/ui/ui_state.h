// The user interface's process-wide state in one object: the message queue, the window table
// with focus, activation and capture, the runtime (screen, display, input, observer), timers,
// the open paint contexts, the dialog and menu templates, the navigation bar, and the resets
// layers above add to every run. Every Win32-shaped function of the runtime works on it;
// ScopedUi (runtime.h) sets it up for a program's run and clears it after. Internal to the
// runtime.
#pragma once

#include <unordered_map>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/internal.h"
#include "platform/ui/message_queue_state.h"
#include "platform/ui/runtime_source.h"
#include "platform/ui/shell.h"

namespace krv::ui {

struct UiState {
  MessageQueue queue;  // first: the runtime, its source, goes before it
  Desktop desktop;
  Runtime runtime;
  Timers timers;
  std::unordered_map<HDC, OpenContext> paintContexts;
  TemplatesById<DialogTemplate> dialogs;
  TemplatesById<MenuTemplate> menus;
  HWND navBar = nullptr;
  std::vector<void (*)()> runResets;  // AddRunReset (runtime.h); kept across runs
};

// Inline, so that each access is the state's address and no call. krv_ui is a static library:
// a program holds one state; KRVCom, linking it privately, holds its own, as before.
inline UiState& TheUi() {
  static UiState state;
  return state;
}

}  // namespace krv::ui

// Helpers for the runtime's tests: a window class that logs the messages it gets, and programs
// small enough to write inline.
#pragma once

#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"

namespace krv::test {

struct LoggedMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  Millis time;  // on the current clock
};

// One log per test process (each test case runs in its own process).
std::vector<LoggedMessage>& MessageLog();
// The logged messages numbered `message`, in order.
std::vector<LoggedMessage> Logged(UINT message);

inline constexpr wchar_t kLoggingClass[] = L"KrvTestLogging";
// Registers kLoggingClass (once): its procedure logs every message and then does what
// `handler` says, or DefWindowProc when the handler returns false.
using Handler = bool (*)(HWND, UINT, WPARAM, LPARAM, LRESULT&);
void RegisterLoggingClass(Handler handler = nullptr);

// The usual message loop; returns the quit message's exit code.
int RunMessageLoop();

// A dialog procedure that ends the dialog on IDOK and IDCANCEL and logs every message.
INT_PTR LoggingDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace krv::test

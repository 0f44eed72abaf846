/*
 * Records what windows and dialogs receive, so that tests can check the order and time of messages
 * afterwards. Both procedures log a message before acting on it, so a handler that reads the log
 * finds its own message there. Window messages then go to the one current handler, and to
 * DefWindowProc if it declines them.
 */
#include "tests/ui/ui_test_support.h"

namespace krv::test {
namespace {

Handler g_handler = nullptr;

void Log(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MessageLog().push_back({hwnd, message, wParam, lParam, CurrentClock().Now()});
}

LRESULT LoggingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Log(hwnd, message, wParam, lParam);
  LRESULT result = 0;
  if (g_handler && g_handler(hwnd, message, wParam, lParam, result)) return result;
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

std::vector<LoggedMessage>& MessageLog() {
  static std::vector<LoggedMessage> log;
  return log;
}

std::vector<LoggedMessage> Logged(UINT message) {
  std::vector<LoggedMessage> found;
  for (const LoggedMessage& m : MessageLog()) {
    if (m.message == message) found.push_back(m);
  }
  return found;
}

void RegisterLoggingClass(Handler handler) {
  // The handler is replaced on every call, even when the class already exists, and it then serves
  // all windows of the class.
  g_handler = handler;
  WNDCLASS wc{};
  wc.lpfnWndProc = LoggingProc;
  wc.lpszClassName = kLoggingClass;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(COLOR_WINDOW + 1));
  RegisterClass(&wc);  // a second registration in the same process fails harmlessly
}

int RunMessageLoop() {
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  // The loop ends on WM_QUIT, whose wParam holds the exit code.
  return static_cast<int>(msg.wParam);
}

INT_PTR LoggingDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Log(hwnd, message, wParam, lParam);
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(hwnd, LOWORD(wParam));
    return TRUE;
  }
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

}  // namespace krv::test

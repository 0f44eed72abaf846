// A program on the runtime for the entry point's tests: a captioned dialog with a green static,
// one message box, and the command line it was given printed on standard output. Given the
// argument "quit", it ends once the box is answered; otherwise it runs until told to end.
// Given "button" instead, it shows no box but a push button, prints "button at X,Y" (the
// button's middle on the screen), and ends with "clicked" once the button is tapped.
#include <cstdio>
#include <cstring>

#include "platform/backend/program.h"
#include "platform/core/msgbox.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

namespace {

HBRUSH g_green = nullptr;  // for the whole run: the last picture is painted after WinMain
bool g_quitAfterBox = false;
bool g_button = false;
constexpr int kButton = 11;

INT_PTR DemoProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      if (!g_button) PostMessage(hwnd, WM_USER, 0, 0);
      return TRUE;
    case WM_USER:
      MessageBox(hwnd, L"デモ", L"Demo", MB_OK | MB_ICONINFORMATION);
      if (g_quitAfterBox) PostQuitMessage(0);
      return TRUE;
    case WM_CTLCOLORSTATIC:
      return reinterpret_cast<INT_PTR>(g_green);
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) EndDialog(hwnd, IDOK);
      if (LOWORD(wParam) == kButton && HIWORD(wParam) == BN_CLICKED) {
        std::printf("clicked\n");
        std::fflush(stdout);
        PostQuitMessage(0);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

const krv::ProgramDescription krv::kProgramDescription = {
    .name = "ui_demo",
    .summary = "A program on the runtime for the entry point's tests.",
    .details = "",
    .takesArguments = true,
};

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  std::printf("command line: [%s]\n", commandLine);
  std::fflush(stdout);
  g_quitAfterBox = std::strstr(commandLine, "quit") != nullptr;
  g_button = std::strstr(commandLine, "button") != nullptr;
  g_green = CreateSolidBrush(RGB(0, 200, 0));
  krv::RegisterDialogTemplate({
      .id = 300,
      .caption = L"Demo",
      .style = WS_POPUP | WS_CAPTION | WS_VISIBLE,
      .rect = {0, 0, 106, 132},
      .items = {{.id = 10,
                 .className = WC_STATIC,
                 .text = L"",
                 .style = WS_VISIBLE,
                 .rect = {0, 0, 106, 100}},
                {.id = kButton,
                 .className = WC_BUTTON,
                 .text = L"Quit",
                 .style = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                 .rect = {30, 104, 46, 20}}},
  });
  // The dialog stays to the end: the runtime's last picture shows it.
  HWND dialog = CreateDialog(instance, MAKEINTRESOURCE(300), nullptr, DemoProc);
  if (g_button) {
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, kButton), &r);
    std::printf("button at %ld,%ld\n", static_cast<long>((r.left + r.right) / 2),
                static_cast<long>((r.top + r.bottom) / 2));
    std::fflush(stdout);
  }
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return static_cast<int>(msg.wParam);
}

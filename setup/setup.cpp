// The desktop installer's program: a main window that is never shown, the installation, and a
// message loop that only serves to end the program. It reads no command line (the runtime's
// own options are taken off before WinMain, anything else is refused before anything is copied)
// and ends with exit code 0 in every case, a refused command line included.
#include "platform/backend/program.h"
#include "platform/core/resources.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/window.h"
#include "setup/installer.h"
#include "setup/resource.h"
#include "setup/strings.h"

namespace {

constexpr int kMaxLoadString = 100;

LRESULT WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

WORD RegisterMainClass(HINSTANCE instance, const char* className) {
  WNDCLASSA wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = WndProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIcon(instance, MAKEINTRESOURCE(IDI_SETUP));
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::intptr_t>(COLOR_WINDOW + 1));
  wc.lpszClassName = className;
  return RegisterClass(&wc);
}

}  // namespace

const krv::ProgramDescription krv::kProgramDescription = {
    .name = "setup",
    .summary =
        "Installs the handheld application KRVMX10 through the desktop synchronisation software.\n"
        "It reads the software's folder from the registry value InstalledDir of\n"
        "HKLM\\SOFTWARE\\Microsoft\\Windows CE Services, copies SetupMX.ini and KRVMX10.CAB into\n"
        "its Velmor subfolder and runs the software's application manager CEAppMgr.exe on the\n"
        "copied ini file until it exits. Without the registry key it ends quietly; a failure is\n"
        "shown in a message box (printed on standard error when headless).",
    .details =
        "Exit status: 0 in every case, whatever the installation's outcome, a refused option\n"
        "included.\n"
        "\n"
        "Environment:\n"
        "  KRV_ROOT  the emulated system's state (the registry database);\n"
        "            default ${XDG_STATE_HOME:-$HOME/.local/state}/krv",
    .badCommandLineStatus = 0,
};

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  RegisterSetupStrings();
  char title[kMaxLoadString];
  char className[kMaxLoadString];
  LoadString(instance, IDS_APP_TITLE, title, kMaxLoadString);
  LoadString(instance, IDC_SETUP, className, kMaxLoadString);
  RegisterMainClass(instance, className);
  HWND hwnd = CreateWindow(className, title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, CW_USEDEFAULT,
                           0, nullptr, nullptr, instance, nullptr);
  if (!hwnd) return 0;

  if (!Install(hwnd)) return 0;

  PostMessage(hwnd, WM_CLOSE, 0, 0);
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return 0;
}

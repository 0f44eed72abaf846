// The WinMain of programs built on an application object (target krv_framework_main, so that a
// program with a WinMain of its own, or a library, never gets it).
#include "platform/core/entry.h"
#include "platform/core/text.h"
#include "platform/framework/app.h"

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand) {
  std::wstring wide = krv::FromUtf8(commandLine ? commandLine : "");
  return AfxWinMain(instance, previous, wide.data(), showCommand);
}

// The program's entry point: defined by the program, or by the framework for programs built on
// an application object, and called by the runtime's main(). The command line is UTF-8.
#pragma once

#include "platform/core/types.h"

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

// The entry point of every program on the runtime. main() takes the runtime's own options off
// the command line, sets up the display, the shell and message boxes, and calls the program's
// WinMain with the rest of the command line; a program that reads no command line (the
// installer) never sees them.
//
//   --headless             no window (also when neither DISPLAY nor WAYLAND_DISPLAY is set)
//   --screenshot FILE      write the screen as PNG when the program ends
//   --exit-after SECONDS   post the quit message after that long
//   --scale N              window scale, 1 to 8 (default 2)
//   --bpp 8                the drawing layer's 8-bit mode (24 is the default)
//
// In headless runs every message box is printed on standard error as "message box: TEXT" and
// answered with its first button.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/entry.h"
#include "platform/core/types.h"

namespace krv {

struct ProgramOptions {
  bool headless = false;
  std::optional<std::filesystem::path> screenshot;
  std::optional<double> exitAfterSeconds;
  int scale = 2;
  int bitsPerPixel = 24;
};

struct ParsedCommandLine {
  ProgramOptions options;
  std::vector<std::string> programArguments;  // what the program sees, in order
  std::string error;                          // empty when the options were good
};

ParsedCommandLine ParseProgramOptions(const std::vector<std::string>& arguments);

// The arguments as one command line, quoting those that hold blanks or quotes.
std::string JoinCommandLine(const std::vector<std::string>& arguments);

using WinMainFunction = int (*)(HINSTANCE, HINSTANCE, LPSTR, int);

// What main() does: returns the program's exit code, or 2 for bad options.
int RunProgram(int argc, char** argv, WinMainFunction winMain);

}  // namespace krv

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
//   --web [ADDR:]PORT      serve the screen to browsers on ADDR (default 127.0.0.1) and PORT
//                          (0: any free one), without a window unless --window is given; the
//                          address to open, with its token, is printed on standard output
//   --web-token TOKEN      the token the browsers must show (default: a new random one)
//   --window               with --web: the window too, mirrored in the browsers
//
// In headless runs without --web every message box is printed on standard error as
// "message box: TEXT" and answered with its first button.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/types.h"

// The program's entry point: defined by the program, or by the framework for programs built on
// an application object. The command line is UTF-8.
int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

namespace krv {

struct WebListen {
  std::string address = "127.0.0.1";
  std::uint16_t port = 0;
};

struct ProgramOptions {
  bool headless = false;
  std::optional<std::filesystem::path> screenshot;
  std::optional<double> exitAfterSeconds;
  int scale = 2;
  int bitsPerPixel = 24;
  std::optional<WebListen> web;
  std::string webToken;  // empty: a new one
  bool window = false;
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

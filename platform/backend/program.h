// The entry point of every program on the runtime. main() takes the runtime's own options off
// the command line (the table in program.cpp, which --help lists: --headless, --screenshot,
// --exit-after, --scale, --bpp, --web, --web-token, --web-origin, --window, --help, --version),
// sets up the display, the shell and message boxes, and calls the program's WinMain with the
// rest of the command line. A program that reads no command line (the application, the
// installer) has anything else refused.
//
// --web serves the screen to browsers (platform/backend/web_server.h) and prints the address to
// open, token included, on standard output. In headless runs without --web every message box
// is printed on standard error as "message box: TEXT" and answered with its first button.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/entry.h"
#include "platform/core/error_or.h"
#include "platform/core/types.h"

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
  std::string webOrigin;  // with web: a reverse proxy's origin, let in as well
  bool window = false;   // with web: the window too
  bool help = false;     // print the help and end
  bool version = false;  // print the version and end
};

struct ParsedCommandLine {
  ProgramOptions options;
  std::vector<std::string> programArguments;  // what the program sees, in order
};

// The runtime's options taken out of `arguments`, or what is wrong with them.
ErrorOr<ParsedCommandLine> ParseProgramOptions(const std::vector<std::string>& arguments);

// The arguments as one command line, quoting those that hold blanks or quotes.
std::string JoinCommandLine(const std::vector<std::string>& arguments);

// What --help and --version say about a program, and whether its WinMain reads arguments.
struct ProgramDescription {
  const char* name;         // as in "NAME (KRV adapter system) VERSION"
  const char* summary;      // --help's text above the options
  const char* details;      // --help's text below them: files, environment, exit status
  bool takesArguments = false;
  int badCommandLineStatus = 2;  // the exit status after a bad or unknown option
  // Without a display and without --headless or --web, says so and how to run without one,
  // and ends with 1, rather than running unseen; otherwise such a start runs headless.
  bool headlessOnlyWhenAsked = false;
};

// Every program that links krv_main defines its own.
extern const ProgramDescription kProgramDescription;

// "Usage: NAME [OPTION]...", and the --help text: usage, summary, the runtime's options, details.
std::string ProgramUsage(const ProgramDescription& program);
std::string ProgramHelp(const ProgramDescription& program);

using WinMainFunction = int (*)(HINSTANCE, HINSTANCE, LPSTR, int);

// What main() does: returns the program's exit code, 0 after --help or --version, or the
// program's badCommandLineStatus for a bad or unknown option (with the usage on standard error).
int RunProgram(int argc, char** argv, WinMainFunction winMain,
               const ProgramDescription& program);

}  // namespace krv

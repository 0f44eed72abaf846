// The exit status (exit_codes.h) as the programs' command lines and help texts give it.
#pragma once

#include <CLI/CLI.hpp>
#include <ostream>

#include "tools/cli/exit_codes.h"

namespace krv::cli {

// For the end of each program's --help.
inline constexpr const char* kExitStatusHelp =
    "Exit status: 0 success, 1 failure, 2 usage error (a command line that makes no sense).";

// Prints what CLI11 prints for a parse error (the help text for --help) and returns the exit
// status: 0 for help, kExitUsage for everything else CLI11 refused.
inline int ParseErrorExit(const CLI::App& app, const CLI::ParseError& error, std::ostream& out,
                          std::ostream& err) {
  return app.exit(error, out, err) == 0 ? kExitSucceeded : kExitUsage;
}

}  // namespace krv::cli

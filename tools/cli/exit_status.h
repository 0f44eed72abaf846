// The exit status every command-line program of the system keeps to (krvctl, krvsim, krvreg),
// so scripts can tell a mistyped command line from a command that failed at its work.
#pragma once

#include <CLI/CLI.hpp>
#include <ostream>

namespace krv::cli {

inline constexpr int kExitSucceeded = 0;
inline constexpr int kExitFailed = 1;  // the command could not do its work
inline constexpr int kExitUsage = 2;   // the command line makes no sense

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

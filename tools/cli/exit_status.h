// The exit status (exit_codes.h) as the programs' command lines and help texts give it.
#pragma once

#include <CLI/CLI.hpp>
#include <ostream>

#include "tools/cli/exit_codes.h"

namespace krv::cli {

// For the end of each program's --help.
inline constexpr const char* kExitStatusHelp =
    "Exit status: 0 success, 1 failure, 2 usage error (a command line that makes no sense).";

// For --help and --version, prints what CLI11 prints and returns kExitSucceeded. For anything
// else CLI11 refused, prints one line that names the mistake ("krvctl: unknown command
// 'bogus'", "krvctl: unknown option '--bogus'", ...) and where to read more, on `err`, and
// returns kExitUsage.
int ParseErrorExit(const CLI::App& app, const CLI::ParseError& error, std::ostream& out,
                   std::ostream& err);

}  // namespace krv::cli

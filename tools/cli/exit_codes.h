// The exit status every command-line program of the system keeps to (krvctl, krvsim, krvreg),
// so scripts can tell a mistyped command line from a command that failed at its work. Apart
// from exit_status.h so code that parses no command line can return them too.
#pragma once

namespace krv::cli {

inline constexpr int kExitSucceeded = 0;
inline constexpr int kExitFailed = 1;  // the command could not do its work
inline constexpr int kExitUsage = 2;   // the command line makes no sense

}  // namespace krv::cli

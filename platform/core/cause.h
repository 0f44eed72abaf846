// One English line naming why something failed, for the person beside the system's own message
// box (which stays as it is). Written on standard error as "PROGRAM: TEXT" unless the program
// installs its own reporter (krvctl prints it as its own failure; tests record it).
//
// A third way beside ErrorOr and FALSE/NULL with the last error, kept on purpose: it says, it
// does not fail. The link's start-up and the network port are Win32-shaped (BOOL, the last
// error, the system's message box with the system's own words), and those carry no English
// reason; the line is told where the reason is known, deep below, and no caller branches on
// it. Whether something failed is still only what its return value says.
#pragma once

#include <functional>
#include <string>

namespace krv {

using CauseReporter = std::function<void(const std::string& text)>;

// An empty reporter restores the default.
void SetCauseReporter(CauseReporter reporter);
void ReportCause(const std::string& text);

}  // namespace krv

// One English line naming why something failed, for the person beside the system's own message
// box (which stays as it is). Written on standard error as "PROGRAM: TEXT" unless the program
// installs its own reporter (krvctl prints it as its own failure; tests record it).
#pragma once

#include <functional>
#include <string>

namespace krv {

using CauseReporter = std::function<void(const std::string& text)>;

// An empty reporter restores the default.
void SetCauseReporter(CauseReporter reporter);
void ReportCause(const std::string& text);

}  // namespace krv

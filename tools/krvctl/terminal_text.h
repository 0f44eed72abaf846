// Text from a file made safe to print on a terminal: control characters (C0, DEL and the C1
// range) and bytes that are not UTF-8 are written out as \xNN, so a file cannot retitle, clear
// or reprogram the terminal it is shown on. Other UTF-8 (Japanese model names) stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace krv::krvctl {

std::string TerminalText(std::string_view text);

}  // namespace krv::krvctl

// Conversions between the system's wide strings and the UTF-8 that Linux speaks
// (UTF-8 also serves as the desktop's ANSI code page).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace krv {

std::string ToUtf8(std::wstring_view text);
// Invalid sequences become U+FFFD, so outside bytes can never make a conversion fail.
std::wstring FromUtf8(std::string_view text);
// For text that must arrive unchanged: nullopt when any sequence is not valid UTF-8.
std::optional<std::wstring> FromValidUtf8(std::string_view text);

}  // namespace krv

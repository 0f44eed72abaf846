// The web display's server for the fuzz targets: started once on the loopback address with a
// frame to show, and one exchange per input over a connection of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace krv::fuzz {

inline constexpr char kWebToken[] = "fuzz-token-0123456789";

// The port the server listens on, starting it on first use.
std::uint16_t WebServerPort();

// Sends `bytes` on a new connection, ends the sending half and returns all the server answered
// before it closed the connection; nullopt when it did not close it within a generous time.
std::optional<std::string> ExchangeWithWebServer(std::string_view bytes);

}  // namespace krv::fuzz

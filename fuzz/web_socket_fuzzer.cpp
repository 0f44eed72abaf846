// The web display's WebSocket on any bytes a viewer sends, in the same packet as a good upgrade
// request: frame parsing, control frames, close, and the input messages.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/web_exchange.h"

namespace {

std::string Upgrade() {
  const std::string port = std::to_string(krv::fuzz::WebServerPort());
  return std::string("GET /ws?token=") + krv::fuzz::kWebToken + " HTTP/1.1\r\n" +
         "Host: 127.0.0.1:" + port + "\r\nOrigin: http://127.0.0.1:" + port + "\r\n" +
         "Upgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string upgrade = Upgrade();
  const std::optional<std::string> answer = krv::fuzz::ExchangeWithWebServer(
      upgrade + std::string(reinterpret_cast<const char*>(data), size));
  if (!answer) __builtin_trap();  // the server kept a finished connection open
  // Whatever follows it, a good upgrade is taken.
  if (!answer->starts_with("HTTP/1.1 101")) __builtin_trap();
  return 0;
}

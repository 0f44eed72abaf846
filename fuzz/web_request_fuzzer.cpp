// The web display's server on any bytes as the start of a connection: the HTTP request parser,
// the token and Origin checks, the page and the upgrade.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/web_exchange.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view request(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> answer = krv::fuzz::ExchangeWithWebServer(request);
  if (!answer) __builtin_trap();  // the server kept a finished connection open
  // Answers are HTTP, in the request's version; without the token nothing but a refusal.
  if (!answer->empty() && !answer->starts_with("HTTP/1.")) __builtin_trap();
  const std::string_view status = std::string_view(*answer).substr(0, 12);
  const bool served = status.ends_with(" 200") || status.ends_with(" 101");
  if (served && request.find(krv::fuzz::kWebToken) == std::string_view::npos) __builtin_trap();
  return 0;
}

/*
 * Recognises and takes apart the text address of a network serial line. ParseNetworkUrl matches
 * the scheme, splits the rest into host and port, checks both character by character, and rebuilds
 * a normalised URL from the checked parts. IsNetworkUrl uses the same scheme table but looks at
 * the prefix alone, so text it accepts can still fail to parse. Nothing here resolves a name or
 * opens a connection.
 */
#include "platform/core/network_address.h"

#include <cctype>
#include <utility>

namespace krv {
namespace {

// Prefixes must be lower case, since StartsWithNoCase lowers only the text, and must end in "://",
// which ParseNetworkUrl cuts off by length.
constexpr std::pair<std::string_view, NetworkAddress::Protocol> kSchemes[] = {
    {"rfc2217://", NetworkAddress::Protocol::kRfc2217},
    {"tcp://", NetworkAddress::Protocol::kTcp},
};

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

bool HostCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

}  // namespace

bool IsNetworkUrl(std::string_view text) {
  for (auto [scheme, protocol] : kSchemes) {
    if (StartsWithNoCase(text, scheme)) return true;
  }
  return false;
}

ErrorOr<NetworkAddress> ParseNetworkUrl(std::string_view text) {
  const std::string given(text);
  const std::string form = " (the form is rfc2217://HOST:PORT or tcp://HOST:PORT)";
  NetworkAddress address;
  std::string_view scheme;
  for (auto [s, protocol] : kSchemes) {
    if (StartsWithNoCase(text, s)) {
      scheme = s;
      address.protocol = protocol;
    }
  }
  if (scheme.empty()) return Error("'" + given + "' is no network address" + form);
  std::string_view rest = text.substr(scheme.size());
  // One slash is dropped; a second stays in the port and fails the digit check.
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);

  std::string_view host;
  std::string_view port;
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
      return Error("'" + given + "' has no port after its bracketed address" + form);
    }
    // For "[::1]:7777" the bracket closes at 4, so the host is "::1" and the port starts at 6.
    host = rest.substr(1, close - 1);
    port = rest.substr(close + 2);
    for (char c : host) {
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') {
        return Error("'" + given + "' has no IPv6 address in its brackets");
      }
    }
  } else {
    // An IPv6 address without brackets splits at its last colon, and the colons left in the host
    // are then refused.
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) return Error("'" + given + "' has no port" + form);
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    for (char c : host) {
      if (!HostCharacter(c)) return Error("'" + given + "' has no valid host name" + form);
    }
  }
  if (host.empty()) return Error("'" + given + "' names no host" + form);
  // Five digits at most keep the sum below within 99999, so the int cannot overflow.
  if (port.empty() || port.size() > 5) return Error("'" + given + "' has no valid port" + form);
  int number = 0;
  for (char c : port) {
    if (!std::isdigit(static_cast<unsigned char>(c))) {
      return Error("'" + given + "' has no valid port" + form);
    }
    number = number * 10 + (c - '0');
  }
  if (number < 1 || number > 65535) {
    return Error("'" + given + "' has a port outside 1 to 65535");
  }
  address.host = std::string(host);
  address.port = number;
  const bool bracketed = address.host.find(':') != std::string::npos;
  address.url = std::string(scheme.substr(0, scheme.size() - 3)) + "://" +
                (bracketed ? "[" + address.host + "]" : address.host) + ":" +
                std::to_string(number);
  return address;
}

std::string DescribeNetworkAddress(const NetworkAddress& address) {
  return address.host + " port " + std::to_string(address.port) + " (" + address.url + ")";
}

}  // namespace krv

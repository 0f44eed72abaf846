// The address of a serial line served over the network: rfc2217://HOST:PORT (Telnet with the
// COM-PORT option, RFC 2217, as ser2net's telnet(rfc2217) accepter serves it) or tcp://HOST:PORT
// (the line's bytes as they are, for a raw accepter). HOST is a name, an IPv4 address or an
// IPv6 address in brackets.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/error_or.h"

namespace krv {

struct NetworkAddress {
  enum class Protocol { kRfc2217, kTcp };
  Protocol protocol = Protocol::kRfc2217;
  std::string host;  // without brackets
  int port = 0;
  // The address as it is kept and shown: the scheme in lower case, no trailing slash.
  std::string url;
};

// Whether `text` is meant as a network address (it starts with one of the schemes), so that
// it is never taken for a file.
bool IsNetworkUrl(std::string_view text);

// The address `text` names; an error that says what is wrong with it otherwise.
ErrorOr<NetworkAddress> ParseNetworkUrl(std::string_view text);

// "127.0.0.1 port 7777 (rfc2217://127.0.0.1:7777)": the address in words, for a cause.
std::string DescribeNetworkAddress(const NetworkAddress& address);

}  // namespace krv

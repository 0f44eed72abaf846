/*
 * Gets a port by letting the kernel choose one, and probes a port by connecting to it. Both
 * functions take their address from Loopback and close their sockets before they return, so
 * FreePort does not reserve what it hands out.
 */
#include "tests/support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

namespace krv::test {
namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  return a;
}

}  // namespace

int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 asks bind for any free port, and getsockname then tells which one it was; if either
  // fails, the result stays 0.
  sockaddr_in a = Loopback(0);
  socklen_t size = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), size) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0) {
    port = ntohs(a.sin_port);
  }
  close(fd);
  return port;
}

bool Accepts(int port, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  const sockaddr_in a = Loopback(port);
  do {
    // Each try needs a new socket, as the state of one whose connect failed is unspecified. The
    // loop tests its deadline last, so even a time-out of 0 makes one try.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    if (connected) return true;
    poll(nullptr, 0, 10);  // a server just started binds within milliseconds
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

}  // namespace krv::test

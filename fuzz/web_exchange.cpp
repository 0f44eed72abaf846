/*
 * Runs a web server inside the fuzz process and carries one input at a time to it over real
 * loopback TCP. WebServerPort starts the server on its first call and keeps it for the rest of the
 * process, so state the server holds carries over between inputs. ExchangeWithWebServer gets the
 * port from it, connects, sends, half-closes and collects the answer until end of stream or
 * deadline. Failing to start or connect aborts; an answer that does not end in time becomes
 * nullopt.
 */
#include "fuzz/web_exchange.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/backend/web_server.h"
#include "platform/gfx/surface.h"
#include "platform/ui/runtime.h"

namespace krv::fuzz {
namespace {

constexpr auto kAnswerTime = std::chrono::seconds(10);

// A connect that libFuzzer's timer interrupts goes on by itself: wait for it to finish.
bool Connect(int fd, const sockaddr_in& address) {
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
  if (errno != EINTR) return false;
  pollfd writable{fd, POLLOUT, 0};
  while (poll(&writable, 1, -1) < 0) {
    if (errno != EINTR) return false;
  }
  // Writable means the connect has ended, not that it succeeded. SO_ERROR holds the outcome,
  // copied to errno for the caller's perror.
  int error = 0;
  socklen_t size = sizeof error;
  getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
  errno = error;
  return error == 0;
}

}  // namespace

std::uint16_t WebServerPort() {
  static const std::unique_ptr<WebServer> server = [] {
    auto started = WebServer::Start({.token = kWebToken, .frameIntervalMs = 0});
    if (!started) {
      std::fprintf(stderr, "cannot start the web server: %s\n", started.error().message().c_str());
      std::abort();
    }
    std::unique_ptr<WebServer> running = started.ReleaseValue();
    running->Submit(Surface(ui::kScreenWidth, ui::kScreenHeight, 0x336699));
    return running;
  }();
  return server->Port();
}

std::optional<std::string> ExchangeWithWebServer(std::string_view bytes) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(WebServerPort());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || !Connect(fd, address)) {
    std::perror("cannot connect to the web server");
    std::abort();
  }
  // The server may close before it has read everything: what it answered still counts.
  while (!bytes.empty()) {
    // Without MSG_NOSIGNAL, a server that closed early would kill the process with SIGPIPE.
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  shutdown(fd, SHUT_WR);
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + kAnswerTime;
  for (;;) {
    // Recomputed on each pass, so a slow trickle of bytes or repeated interruptions cannot stretch
    // the total wait beyond kAnswerTime.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd readable{fd, POLLIN, 0};
    // libFuzzer's timer for -timeout interrupts the wait now and then.
    const int ready = left.count() > 0 ? poll(&readable, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      close(fd);
      return std::nullopt;
    }
    char chunk[4096];
    const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // closed, or reset with unread input behind it
    answer.append(chunk, static_cast<std::size_t>(got));
  }
  close(fd);
  return answer;
}

}  // namespace krv::fuzz

/*
 * Opens a TCP connection by resolving the host and trying the resulting addresses in order until
 * one accepts. Sockets are non-blocking, so a pending connect is waited for in WaitForSocket,
 * which polls the socket together with the abort descriptor. One absolute deadline covers the
 * waits for all addresses, not one apiece. The caller owns the descriptor that ConnectTo returns;
 * those of failed attempts are closed here.
 */
#include "platform/core/network_connect.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "platform/core/serial.h"
#include "platform/core/serial_port.h"

namespace krv {
namespace {

// Converts an absolute deadline to poll's argument: -1 waits without limit, 0 only looks. A wait
// cut to INT_MAX is resumed by the caller's loop.
int PollTimeout(Clock& clock, std::optional<Millis> deadline) {
  if (!deadline) return -1;
  const Millis left = *deadline - clock.Now();
  if (left <= 0) return 0;
  return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

std::string WhyNot(int error) {
  switch (error) {
    case ECONNREFUSED:
      return "connection refused: nothing listens there (is ser2net running, on that port?)";
    case ETIMEDOUT: return "no answer to the connection request";
    default: return std::strerror(error);
  }
}

// Frees the resolver's list on every return path of ConnectTo.
struct AddressList {
  ~AddressList() {
    if (list) freeaddrinfo(list);
  }
  addrinfo* list = nullptr;
};

}  // namespace

SocketWait WaitForSocket(int fd, short events, Clock& clock, std::optional<Millis> deadline) {
  for (;;) {
    if (TransfersAborted()) return SocketWait::kAborted;
    pollfd fds[2] = {{fd, events, 0}, {TransferAbortDescriptor(), POLLIN, 0}};
    const int r = poll(fds, 2, PollTimeout(clock, deadline));
    if (r < 0) {
      // A signal handler may have requested the abort, so the loop checks again and recomputes the
      // time left.
      if (errno == EINTR) continue;
      return SocketWait::kFailed;
    }
    // Tested before the socket, so an abort wins when both are ready.
    if (fds[1].revents & POLLIN) return SocketWait::kAborted;
    if (fds[0].revents != 0) return SocketWait::kReady;
    // The given clock decides, not poll's return; if it has not reached the deadline, the loop
    // polls again.
    if (deadline && clock.Now() >= *deadline) return SocketWait::kTimedOut;
  }
}

ErrorOr<int> ConnectTo(const NetworkAddress& address, Clock& clock, Millis deadline) {
  const std::string where = "cannot connect to " + DescribeNetworkAddress(address) + ": ";
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  AddressList found;
  const int lookup = getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(),
                                 &hints, &found.list);
  if (lookup == EAI_NONAME || lookup == EAI_NODATA) return Error(where + "no such host");
  if (lookup == EAI_SYSTEM) return Error(where + std::strerror(errno), errno);
  if (lookup != 0) return Error(where + gai_strerror(lookup));

  std::string last = "no address to connect to";
  for (const addrinfo* a = found.list; a; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          a->ai_protocol);
    if (fd < 0) {
      last = std::strerror(errno);
      continue;
    }
    int error = connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
    if (error == EINPROGRESS) {
      switch (WaitForSocket(fd, POLLOUT, clock, deadline)) {
        case SocketWait::kReady: {
          // Writable means only that the attempt has ended; SO_ERROR holds its outcome, 0 for
          // success.
          socklen_t size = sizeof error;
          if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
          break;
        }
        case SocketWait::kTimedOut: error = ETIMEDOUT; break;
        // An abort ends the whole call, while other failures move on to the next address.
        case SocketWait::kAborted:
          close(fd);
          SetLastError(ERROR_OPERATION_ABORTED);
          return Error(where + "interrupted");
        case SocketWait::kFailed: error = errno; break;
      }
    }
    if (error == 0) {
      const int on = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      return fd;
    }
    close(fd);
    // Each failure replaces the one before, so the final message gives the last address's cause.
    last = WhyNot(error);
  }
  return Error(where + last);
}

}  // namespace krv

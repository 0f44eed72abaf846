// A TCP connection to a network serial line, made within a deadline that Ctrl-C and SIGTERM
// cut short (krv::AbortTransfers), with the failure told as a cause: host, port and what
// happened.
#pragma once

#include <optional>

#include "platform/core/clock.h"
#include "platform/core/error_or.h"
#include "platform/core/network_address.h"

namespace krv {

// The result of waiting on a socket.
enum class SocketWait { kReady, kTimedOut, kAborted, kFailed };

// Waits until `fd` has one of `events` (or an error or hang-up), `deadline` passes on `clock`
// (nullopt: no limit), or the transfers are aborted.
SocketWait WaitForSocket(int fd, short events, Clock& clock, std::optional<Millis> deadline);

// A connected, non-blocking socket with TCP_NODELAY (commands are a few bytes and wait for
// their answer), or why there is none.
ErrorOr<int> ConnectTo(const NetworkAddress& address, Clock& clock, Millis deadline);

}  // namespace krv

/*
 * Finds out whether an adapter answers on a tty. Probe passes network addresses to ProbeRemote; a
 * local tty it opens and locks if no process holds it, saves its settings, switches it to the
 * adapter's line, lets Ask hold the exchange and restores what it saved. Ask sends the question
 * and gathers the answer under one shared deadline, and since the descriptor is non-blocking it
 * waits in WaitFor, where a signal can end it.
 */
#include "tools/krvctl/probe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/core/device_diagnosis.h"
#include "platform/core/device_holders.h"
#include "platform/core/network_address.h"
#include "platform/core/serial.h"
#include "platform/core/serial_port.h"
#include "platform/core/text.h"

namespace krv::krvctl {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Stops at 0 because poll takes a negative time-out as "wait for ever"; with 0 it just looks once
// and returns.
int MillisLeft(SteadyClock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The adapter's line, as the link sets it: raw 115200 8N1 with RTS/CTS.
void AdapterLine(termios& t) {
  cfmakeraw(&t);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
  t.c_cflag |= CS8 | CREAD | CLOCAL | CRTSCTS;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, B115200);
  cfsetospeed(&t, B115200);
}

enum class Waited { kReady, kTimedOut, kInterrupted };

// Waits for `events` on `fd` until `deadline`; a signal that aborted the transfers (see
// Interrupts) ends the wait at once, also when it came just before it began.
Waited WaitFor(int fd, short events, SteadyClock::time_point deadline) {
  for (;;) {
    pollfd fds[2] = {{fd, events, 0}, {TransferAbortDescriptor(), POLLIN, 0}};
    const int ready = poll(fds, 2, MillisLeft(deadline));
    // Asked before poll's result is looked at: the aborting signal can itself make poll fail with
    // EINTR, and the next line would then start another wait. Any other signal does go round
    // again, with only the time left until the same deadline.
    if (TransfersAborted()) return Waited::kInterrupted;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return Waited::kTimedOut;
    return Waited::kReady;
  }
}

ProbeResult Interrupted() {
  ProbeResult result;
  result.outcome = ProbeResult::Outcome::kInterrupted;
  result.cause = "interrupted";
  return result;
}

ProbeResult Ask(int fd, const std::filesystem::path& tty, int timeoutMs) {
  ProbeResult result;
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
  // Drops input that arrived before the question, so that it is not taken for the answer.
  tcflush(fd, TCIFLUSH);
  const char command[] = "QU\r";
  std::size_t written = 0;
  // A non-blocking write may take only some of the three bytes, or none. The loop goes on behind
  // those already taken, e.g. after 1 it offers the other 2, and waits for room when nothing was
  // accepted.
  while (written < 3) {
    ssize_t n = write(fd, command + written, 3 - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      // The outcome stays at its default, kFailed; only a question that ran out of time counts as
      // silence.
      result.cause = "cannot write \"QU\" to " + tty.string() + ": " + std::strerror(errno);
      return result;
    }
    switch (WaitFor(fd, POLLOUT, deadline)) {
      case Waited::kReady: break;
      case Waited::kInterrupted: return Interrupted();
      case Waited::kTimedOut:
        result.outcome = ProbeResult::Outcome::kSilent;
        result.cause = "\"QU\" could not be sent on " + tty.string() + " within " +
                       std::to_string(timeoutMs) + " ms at " + kAdapterLineText +
                       " (CTS held off?)";
        return result;
    }
  }
  std::string answer;
  // No end mark is looked for: reading goes on to 40 bytes, the deadline or the end of input, so a
  // shorter answer is judged when the time is up. A time-out is therefore no error here, and
  // whatever has come by then is searched for a model.
  while (answer.size() < 40) {
    const Waited waited = WaitFor(fd, POLLIN, deadline);
    if (waited == Waited::kInterrupted) return Interrupted();
    if (waited == Waited::kTimedOut) break;
    char buffer[40];
    ssize_t n = read(fd, buffer, 40 - answer.size());
    if (n > 0) {
      answer.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      break;
    }
  }
  result.model = ModelNamedIn(answer);
  if (result.model >= 0) {
    result.outcome = ProbeResult::Outcome::kAnswered;
    return result;
  }
  result.outcome = ProbeResult::Outcome::kSilent;
  result.cause = answer.empty() ? "nothing on " + tty.string() + " answers \"QU\" within " +
                                      std::to_string(timeoutMs) + " ms at " + kAdapterLineText
                                : "the answer to \"QU\" on " + tty.string() +
                                      " names no KRV adapter";
  return result;
}

}  // namespace

ProbeResult Probe(const std::filesystem::path& tty, int timeoutMs) {
  // An abort lasts until the Interrupts object goes, so after a signal each further probe ends
  // here without opening its tty.
  if (TransfersAborted()) return Interrupted();
  if (IsNetworkUrl(tty.string())) return ProbeRemote(tty.string(), timeoutMs);
  ProbeResult result;
  if (!ProcessesHolding(tty).empty()) {
    result.outcome = ProbeResult::Outcome::kHeld;
    result.cause = DescribeTtyFailure(tty, EBUSY);
    return result;
  }
  // O_NONBLOCK keeps the open from waiting for a carrier and makes Ask's reads and writes return
  // at once; O_NOCTTY keeps the tty from becoming krvctl's controlling terminal.
  const int fd = open(tty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    result.outcome = error == EBUSY ? ProbeResult::Outcome::kHeld : ProbeResult::Outcome::kFailed;
    result.cause = DescribeTtyFailure(tty, error);
    return result;
  }
  termios saved{};
  if (!isatty(fd) || tcgetattr(fd, &saved) != 0) {
    close(fd);
    result.cause = DescribeTtyFailure(tty, ENOTTY);
    return result;
  }
  // The lock is advisory, so it is noticed by programs that use flock as well. Closing the
  // descriptor releases it, which is why the settings are restored before the close.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    result.outcome = ProbeResult::Outcome::kHeld;
    result.cause = DescribeTtyFailure(tty, EWOULDBLOCK);
    return result;
  }
  termios line = saved;
  AdapterLine(line);
  if (tcsetattr(fd, TCSANOW, &line) != 0) {
    result.cause = tty.string() + " refuses " + kAdapterLineText;
  } else {
    result = Ask(fd, tty, timeoutMs);
  }
  // What did not go out (a "QU" that CTS held back) must not leave at the old settings, nor
  // make the close wait for it.
  tcflush(fd, TCIOFLUSH);
  tcsetattr(fd, TCSANOW, &saved);
  close(fd);
  return result;
}

}  // namespace krv::krvctl

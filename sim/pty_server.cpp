#include "sim/pty_server.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

namespace krv::sim {
namespace {

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// A streaming block goes to the pseudo-terminal a millisecond's worth at a time (each write
// the kernel hands across asynchronously, and a reset's flush can miss one in flight); the last
// bytes of an answer go the moment they are due.
constexpr Micros kBatchUs = 1000;

Micros NowUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::uint32_t BaudOf(speed_t speed) {
  struct Rate {
    speed_t code;
    std::uint32_t baud;
  };
  static constexpr Rate kRates[] = {
      {B0, 0},           {B300, 300},       {B1200, 1200},     {B2400, 2400},   {B4800, 4800},
      {B9600, 9600},     {B19200, 19200},   {B38400, 38400},   {B57600, 57600}, {B115200, 115200},
      {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
  };
  for (const Rate& r : kRates) {
    if (r.code == speed) return r.baud;
  }
  return 1;  // something no adapter speaks
}

}  // namespace

std::string DescribeLine(const LineSettings& line) {
  static constexpr char kParity[] = {'N', 'O', 'E'};
  std::string text = std::to_string(line.baudRate) + " " + std::to_string(line.byteSize) +
                     kParity[std::min<int>(line.parity, 2)] + (line.stopBits == 2 ? "2" : "1");
  return line.ctsFlow ? text + " rtscts" : text;
}

ErrorOr<std::unique_ptr<PtyServer>> PtyServer::Open() {
  std::unique_ptr<PtyServer> server(new PtyServer);
  if (pipe2(server->m_wake, O_CLOEXEC | O_NONBLOCK) != 0) return Error(Errno("pipe"));
  TRY(server->OpenPair());
  return server;
}

ErrorOr<std::unique_ptr<PtyServer>> PtyServer::OpenTty(const std::string& path) {
  std::unique_ptr<PtyServer> server(new PtyServer);
  if (pipe2(server->m_wake, O_CLOEXEC | O_NONBLOCK) != 0) return Error(Errno("pipe"));
  TRY(server->OpenExisting(path));
  return server;
}

PtyServer::~PtyServer() {
  ClosePair();
  for (int fd : m_wake) {
    if (fd >= 0) close(fd);
  }
}

ErrorOr<void> PtyServer::OpenPair() {
  m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (m_master < 0) return CloseFailing("posix_openpt");
  if (grantpt(m_master) != 0 || unlockpt(m_master) != 0) return CloseFailing("unlockpt");
  char name[128];
  if (ptsname_r(m_master, name, sizeof name) != 0) return CloseFailing("ptsname");
  m_slavePath = name;
  m_slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m_slave < 0) return CloseFailing("open slave");
  TRY(SetAdapterLine(m_slave, "tcgetattr", "tcsetattr"));
  m_openedLine = Line();
  return {};
}

ErrorOr<void> PtyServer::OpenExisting(const std::string& path) {
  m_existingTty = true;
  m_slavePath = path;
  m_master = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (m_master < 0) return CloseFailing(path);
  TRY(SetAdapterLine(m_master, path + " is no tty", "tcsetattr " + path));
  tcflush(m_master, TCIOFLUSH);
  m_openedLine = Line();
  return {};
}

ErrorOr<void> PtyServer::SetAdapterLine(int fd, const std::string& getFailed,
                                        const std::string& setFailed) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return CloseFailing(getFailed);
  cfmakeraw(&t);
  cfsetispeed(&t, B115200);
  cfsetospeed(&t, B115200);
  t.c_cflag |= CLOCAL | CREAD;
  if (tcsetattr(fd, TCSANOW, &t) != 0) return CloseFailing(setFailed);
  return {};
}

Error PtyServer::CloseFailing(const std::string& what) {
  Error error(Errno(what));  // before closing, which may change errno
  ClosePair();
  return error;
}

void PtyServer::ClosePair() {
  if (m_slave >= 0) close(m_slave);
  if (m_master >= 0) close(m_master);
  m_slave = m_master = -1;
}

LineSettings PtyServer::Line() const { return LineOf(m_existingTty ? m_master : m_slave); }

LineSettings PtyServer::LineOf(int fd) {
  LineSettings line;
  termios t{};
  if (fd < 0 || tcgetattr(fd, &t) != 0) return line;
  line.baudRate = BaudOf(cfgetospeed(&t));
  switch (t.c_cflag & CSIZE) {
    case CS5:
      line.byteSize = 5;
      break;
    case CS6:
      line.byteSize = 6;
      break;
    case CS7:
      line.byteSize = 7;
      break;
    default:
      line.byteSize = 8;
      break;
  }
  line.parity = (t.c_cflag & PARENB) ? ((t.c_cflag & PARODD) ? 1 : 2) : 0;
  line.stopBits = (t.c_cflag & CSTOPB) ? 2 : 0;
  line.ctsFlow = (t.c_cflag & CRTSCTS) != 0;
  return line;
}

void PtyServer::DrainToProgram() {
  // What reached the line before it closed is the program's: give it a moment to read it,
  // as a closing pair would throw it away. Bytes written to the master land in the slave's
  // queue a little later, and there is no event for "read": look every millisecond, first
  // for the bytes to land (or the program to have taken them already), then for them to go.
  auto queued = [this] {
    int count = 0;
    return ioctl(m_slave, FIONREAD, &count) == 0 ? count : 0;
  };
  int waited = 0;
  while (queued() == 0 && waited < 50) {
    usleep(1000);
    ++waited;
  }
  for (waited = 0; queued() > 0 && waited < 2000; ++waited) usleep(1000);
}

void PtyServer::Stop() {
  char byte = 1;
  [[maybe_unused]] ssize_t ignored = write(m_wake[1], &byte, 1);
}

ErrorOr<void> PtyServer::Serve(Simulator& sim,
                               const std::function<void(const std::string&)>& replugged,
                               const Log& log) {
  std::vector<std::uint8_t> pending;
  std::size_t sent = 0;
  std::uint8_t input[4096];
  LineSettings line = m_openedLine;
  // What the program sent, handed to the adapter; an error when the line failed.
  auto takeInput = [&]() -> ErrorOr<void> {
    ssize_t n = read(m_master, input, sizeof input);
    // With VMIN 1 an empty queue gives EAGAIN, so a read of nothing is the end of the line; a
    // pseudo-terminal whose other side is closing says EIO first. (A hung-up tty polls readable
    // for ever: taking either for "nothing yet" would spin.)
    if (m_existingTty && (n == 0 || (n < 0 && errno == EIO))) {
      return Error(m_slavePath + ": the line hung up");
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return Error(Errno("read"));
    if (n <= 0) return {};
    LineSettings current = Line();
    if (log && !(current.baudRate == line.baudRate && current.byteSize == line.byteSize &&
                 current.parity == line.parity && current.stopBits == line.stopBits &&
                 current.ctsFlow == line.ctsFlow)) {
      log("line set to " + DescribeLine(current));
    }
    line = current;
    std::span<const std::uint8_t> bytes(input, static_cast<std::size_t>(n));
    if (AdapterUnderstands(line)) {
      std::uint64_t resets = sim.resets();
      sim.ReceiveUs(bytes, NowUs());
      if (sim.resets() != resets) {
        // A program starts with "RS". What an earlier one left unread on the line (a port
        // opened afresh on the handheld starts empty) would be taken for its answers. On a
        // tty that exists the far end's queue is out of reach: drop what is still ours.
        int unread = 0;
        int queue = m_existingTty ? m_master : m_slave;
        ioctl(queue, m_existingTty ? TIOCOUTQ : FIONREAD, &unread);
        tcflush(queue, m_existingTty ? TCOFLUSH : TCIFLUSH);
        pending.clear();
        sent = 0;
        if (log && unread > 0) log("reset: " + std::to_string(unread) + " unread bytes dropped");
      }
    } else if (log) {
      log("ignored " + std::to_string(n) + " bytes: at " + DescribeLine(line) +
          " the adapter hears only noise");
    }
    return {};
  };
  for (;;) {
    // The program first: after a stall (a loaded machine) a reset that came meanwhile must
    // stop the bytes that fell due since, not follow them onto the line.
    TRY(takeInput());
    Micros now = NowUs();
    sim.AdvanceToUs(now);

    // Write what has come due; keep what the pseudo-terminal cannot take yet.
    for (;;) {
      if (sent == pending.size()) {
        pending.resize(sizeof input);
        pending.resize(sim.ReadUs(pending, now));
        sent = 0;
        if (pending.empty()) break;
      }
      ssize_t n = write(m_master, pending.data() + sent, pending.size() - sent);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
    bool blocked = sent < pending.size();

    if (sim.HungUp() && !blocked && m_existingTty) {
      // A tty that exists stays: the adapter is reset, the far end sees no hang-up.
      sim.Replug();
      if (log) log("hang-up: the adapter is reset; " + m_slavePath + " stays open");
      continue;
    }
    if (sim.HungUp() && !blocked) {
      DrainToProgram();
      ClosePair();
      TRY(OpenPair());
      sim.Replug();
      line = m_openedLine;
      // The device name points at the new line before anyone is told it is there.
      if (replugged) replugged(m_slavePath);
      if (log) log("line closed; the adapter is plugged in again on " + m_slavePath);
      continue;
    }

    // Wake when the next byte is due, or a batch of them.
    timespec wait{};
    timespec* timeout = nullptr;
    if (!blocked) {
      if (auto next = sim.NextArrivalUs()) {
        Micros wake = *next;
        auto end = sim.LastByteUs();
        if (end && sim.NextByteUs() == next) wake = std::min(*end, std::max(*next, now + kBatchUs));
        Micros left = std::max<Micros>(wake - now, 0);
        wait.tv_sec = static_cast<time_t>(left / 1'000'000);
        wait.tv_nsec = static_cast<long>(left % 1'000'000) * 1000;
        timeout = &wait;
      }
    }
    pollfd fds[2] = {{m_master, static_cast<short>(POLLIN | (blocked ? POLLOUT : 0)), 0},
                     {m_wake[0], POLLIN, 0}};
    if (ppoll(fds, 2, timeout, nullptr) < 0) {
      if (errno == EINTR) continue;
      return Error(Errno("poll"));
    }
    if (fds[1].revents & POLLIN) return {};
    // Whatever the line has (bytes, a hang-up, an error), the read at the top of the loop takes.
  }
}

}  // namespace krv::sim

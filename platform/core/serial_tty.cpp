// Linux serial lines through termios (libserialport refuses pseudo-terminals, so we speak
// termios directly). Pseudo-terminals have no modem lines: the modem ioctls fail with ENOTTY,
// so there the lines count as not held and raising or dropping them does nothing. Linux has
// no DSR output flow, DSR sensitivity or error-character replacement: those DCB flags are
// kept and reported back but change nothing on the line.
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <utility>

#include "platform/core/serial_line.h"
#include "platform/core/serial_transports.h"

namespace krv {
namespace {

constexpr std::array<std::pair<DWORD, speed_t>, 30> kSpeeds = {{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
}};

speed_t SpeedOf(DWORD rate) {
  for (auto [r, speed] : kSpeeds) {
    if (r == rate) return speed;
  }
  return B0;
}

DWORD RateOf(speed_t speed) {
  for (auto [rate, s] : kSpeeds) {
    if (s == speed) return rate;
  }
  return 0;
}

constexpr tcflag_t kFramingBits = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;

bool ModemLinesMissing(int error) { return error == ENOTTY || error == EINVAL; }

// The other end is gone: a pseudo-terminal whose master closed, an adapter unplugged.
bool HungUp(int error) { return error == EIO || error == ENODEV || error == ENXIO; }

// Milliseconds left until `deadline` as a poll time-out; -1 waits without limit.
int PollTimeout(Clock& clock, std::optional<Millis> deadline) {
  if (!deadline) return -1;
  Millis left = *deadline - clock.Now();
  if (left <= 0) return 0;
  return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

class TtyPort final : public SerialPort {
 public:
  TtyPort(int fd, DWORD access) : SerialPort(access), m_fd(fd), m_dcb(DefaultDcb()) {
    ErrorBits();  // errors from before the open are not this handle's
  }
  ~TtyPort() override { ::close(m_fd); }

  bool GetState(DCB& dcb) override {
    termios t{};
    if (tcgetattr(m_fd, &t) != 0) return Failed();
    dcb = m_dcb;
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = RateOf(cfgetospeed(&t));
    switch (t.c_cflag & CSIZE) {
      case CS5: dcb.ByteSize = 5; break;
      case CS6: dcb.ByteSize = 6; break;
      case CS7: dcb.ByteSize = 7; break;
      default: dcb.ByteSize = 8; break;
    }
    if (!(t.c_cflag & PARENB)) {
      dcb.Parity = NOPARITY;
    } else if (t.c_cflag & CMSPAR) {
      dcb.Parity = (t.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
    } else {
      dcb.Parity = (t.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
    }
    // With 5-bit bytes the UART sends one and a half stop bits where it would send two.
    dcb.StopBits = !(t.c_cflag & CSTOPB) ? ONESTOPBIT
                   : dcb.ByteSize == 5   ? ONE5STOPBITS
                                         : TWOSTOPBITS;
    dcb.fOutxCtsFlow = (t.c_cflag & CRTSCTS) ? 1 : 0;
    dcb.fParity = (t.c_iflag & INPCK) ? 1 : 0;
    dcb.fOutX = (t.c_iflag & IXON) ? 1 : 0;
    dcb.fInX = (t.c_iflag & IXOFF) ? 1 : 0;
    dcb.XonChar = static_cast<char>(t.c_cc[VSTART]);
    dcb.XoffChar = static_cast<char>(t.c_cc[VSTOP]);
    return true;
  }

  bool SetState(const DCB& dcb, const LineSettings& line) override {
    termios old{};
    if (tcgetattr(m_fd, &old) != 0) return Failed();
    termios t = old;
    cfmakeraw(&t);
    t.c_cflag &= ~kFramingBits;
    t.c_cflag |= CREAD | CLOCAL;
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    t.c_cflag |= kSizes[line.byteSize - 5];
    switch (line.parity) {
      case ODDPARITY: t.c_cflag |= PARENB | PARODD; break;
      case EVENPARITY: t.c_cflag |= PARENB; break;
      case MARKPARITY: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
      case SPACEPARITY: t.c_cflag |= PARENB | CMSPAR; break;
      default: break;
    }
    if (line.stopBits != ONESTOPBIT) t.c_cflag |= CSTOPB;
    // CRTSCTS is both directions at once: CTS holds our output, RTS tells the other side.
    if (line.ctsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) t.c_cflag |= CRTSCTS;
    t.c_iflag &= ~(INPCK | IXON | IXOFF | IXANY);
    if (dcb.fParity) t.c_iflag |= INPCK;
    if (dcb.fOutX) t.c_iflag |= IXON;
    if (dcb.fInX) t.c_iflag |= IXOFF;
    t.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
    t.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
    // With one byte as the minimum a non-blocking read of an empty queue fails with EAGAIN,
    // so a read of nothing can only mean a hang-up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    const speed_t speed = SpeedOf(line.baudRate);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    if (tcsetattr(m_fd, TCSANOW, &t) != 0) return Failed(ERROR_INVALID_PARAMETER);
    // tcsetattr succeeds when any part was taken: a driver that dropped the speed or the
    // framing has refused the setting.
    termios now{};
    if (tcgetattr(m_fd, &now) != 0 || cfgetospeed(&now) != speed ||
        (now.c_cflag & kFramingBits) != (t.c_cflag & kFramingBits)) {
      tcsetattr(m_fd, TCSANOW, &old);
      return Failed(ERROR_INVALID_PARAMETER);
    }
    m_dcb = dcb;
    m_dcb.DCBlength = sizeof(DCB);
    if (!SetLine(TIOCM_DTR, dcb.fDtrControl == DTR_CONTROL_ENABLE)) return false;
    return SetLine(TIOCM_RTS, dcb.fRtsControl != RTS_CONTROL_DISABLE);
  }

  bool GetStatus(DWORD& errors, COMSTAT& status) override {
    termios t{};
    if (tcgetattr(m_fd, &t) != 0) return Failed();
    errors = ErrorBits();
    status = COMSTAT{};
    int lines = 0;
    const bool haveLines = ioctl(m_fd, TIOCMGET, &lines) == 0;
    status.fCtsHold = (t.c_cflag & CRTSCTS) && haveLines && !(lines & TIOCM_CTS);
    int count = 0;
    if (ioctl(m_fd, FIONREAD, &count) == 0 && count > 0) status.cbInQue = static_cast<DWORD>(count);
    count = 0;
    if (ioctl(m_fd, TIOCOUTQ, &count) == 0 && count > 0) status.cbOutQue = static_cast<DWORD>(count);
    return true;
  }

  bool SetModemLine(DWORD function) override {
    switch (function) {
      case SETRTS: return SetLine(TIOCM_RTS, true);
      case CLRRTS: return SetLine(TIOCM_RTS, false);
      case SETDTR: return SetLine(TIOCM_DTR, true);
      case CLRDTR: return SetLine(TIOCM_DTR, false);
      default: return Failed(ERROR_INVALID_PARAMETER);
    }
  }

 protected:
  // A tty is real hardware (or a real process behind a pseudo-terminal): always real time.
  Clock& TransferClock() override { return m_clock; }

  bool ReadNow(std::span<std::uint8_t> out, std::size_t& moved) override {
    moved = 0;
    for (;;) {
      ssize_t n = ::read(m_fd, out.data(), out.size());
      // With VMIN 1 an empty queue gives EAGAIN, so a read of nothing is the end of the line.
      if (n == 0 && !out.empty()) return Failed(ERROR_DEVICE_NOT_CONNECTED);
      if (n >= 0) {
        moved = static_cast<std::size_t>(n);
        return true;
      }
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
      return Failed(HungUp(errno) ? ERROR_DEVICE_NOT_CONNECTED : ERROR_GEN_FAILURE);
    }
  }

  bool WriteNow(std::span<const std::uint8_t> in, std::size_t& moved) override {
    moved = 0;
    for (;;) {
      ssize_t n = ::write(m_fd, in.data(), in.size());
      if (n >= 0) {
        moved = static_cast<std::size_t>(n);
        return true;
      }
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
      return Failed(HungUp(errno) ? ERROR_DEVICE_NOT_CONNECTED : ERROR_GEN_FAILURE);
    }
  }

  Wait WaitReadable(std::optional<Millis> deadline) override { return PollFor(POLLIN, deadline); }
  Wait WaitWritable(std::optional<Millis> deadline) override { return PollFor(POLLOUT, deadline); }

  std::size_t DrainOutput(std::optional<Millis> deadline) override {
    for (;;) {
      int queued = 0;
      if (ioctl(m_fd, TIOCOUTQ, &queued) != 0 || queued <= 0) return 0;
      if ((deadline && m_clock.Now() >= *deadline) || TransfersAborted()) {
        tcflush(m_fd, TCOFLUSH);
        return static_cast<std::size_t>(queued);
      }
      // The kernel tells no one when its queue empties: look again soon. A byte takes 87 us
      // at 115200 baud, so a whole millisecond would make every short command slower than
      // the line.
      const timespec pause{0, 50'000};
      nanosleep(&pause, nullptr);
    }
  }

 private:
  Wait PollFor(short events, std::optional<Millis> deadline) {
    for (;;) {
      pollfd fds[2] = {{m_fd, events, 0}, {TransferAbortDescriptor(), POLLIN, 0}};
      const pollfd& p = fds[0];
      int r = poll(fds, 2, PollTimeout(m_clock, deadline));
      if (r < 0) {
        // A signal: the transfer looks again, and ends if the signal aborted it.
        if (errno == EINTR) return Wait::kAgain;
        Failed();
        return Wait::kFailed;
      }
      // Aborted (the transfer sees it when it looks again), timed out, or ready.
      if (r == 0 || (fds[1].revents & POLLIN) || (p.revents & events)) return Wait::kAgain;
      // Hung up (the other end of a pseudo-terminal closed) or gone.
      SetLastError((p.revents & POLLNVAL) ? ERROR_GEN_FAILURE : ERROR_DEVICE_NOT_CONNECTED);
      return Wait::kFailed;
    }
  }

  bool SetLine(int line, bool raised) {
    if (ioctl(m_fd, raised ? TIOCMBIS : TIOCMBIC, &line) == 0) return true;
    return ModemLinesMissing(errno) ? true : Failed();
  }

  // The line errors counted since the last look; zero where the driver counts none.
  DWORD ErrorBits() {
    serial_icounter_struct counts{};
    if (ioctl(m_fd, TIOCGICOUNT, &counts) != 0) return 0;
    DWORD errors = 0;
    if (counts.buf_overrun != m_counts.buf_overrun) errors |= CE_RXOVER;
    if (counts.overrun != m_counts.overrun) errors |= CE_OVERRUN;
    if (counts.parity != m_counts.parity) errors |= CE_RXPARITY;
    if (counts.frame != m_counts.frame) errors |= CE_FRAME;
    if (counts.brk != m_counts.brk) errors |= CE_BREAK;
    m_counts = counts;
    return errors;
  }

  static bool Failed(DWORD error = ERROR_GEN_FAILURE) {
    SetLastError(error);
    return false;
  }

  int m_fd;
  DCB m_dcb;
  serial_icounter_struct m_counts{};
  MonotonicClock m_clock;
};

}  // namespace

std::shared_ptr<SerialPort> OpenTtyPort(const std::filesystem::path& path, DWORD access) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    switch (errno) {
      case EACCES:
      case EPERM:
      case EBUSY: SetLastError(ERROR_ACCESS_DENIED); break;
      case ENOENT:
      case ENOTDIR:
      case ENXIO:
      case ELOOP: SetLastError(ERROR_FILE_NOT_FOUND); break;
      default: SetLastError(ERROR_GEN_FAILURE); break;
    }
    return nullptr;
  }
  if (!isatty(fd)) {
    ::close(fd);
    SetLastError(ERROR_FILE_NOT_FOUND);  // a name under dev/ that is no serial line
    return nullptr;
  }
  // One open at a time, across processes too. flock holds even for root, where TIOCEXCL
  // does not.
  int locked;
  do {
    locked = flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    SetLastError(busy ? ERROR_ACCESS_DENIED : ERROR_GEN_FAILURE);
    return nullptr;
  }
  // A freshly opened port starts with an empty receive queue, as the handheld's driver does:
  // bytes a previous program left unread must not pass for answers to this one's commands.
  tcflush(fd, TCIFLUSH);
  return std::make_shared<TtyPort>(fd, access);
}

}  // namespace krv

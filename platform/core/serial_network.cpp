// Serial lines served over the network (network_address.h). rfc2217:// speaks Telnet with the
// COM-PORT option: the line settings go to the server as RFC 2217 requests and the data has
// IAC doubled; tcp:// moves the line's bytes as they are, and the server's own configuration
// sets the line. A connection the server closes is a line that hung up.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "platform/core/cause.h"
#include "platform/core/network_connect.h"
#include "platform/core/serial_line.h"
#include "platform/core/serial_transports.h"
#include "platform/core/telnet.h"

namespace krv {
namespace {

// Connecting and the Telnet negotiation may each take this long.
constexpr Millis kNegotiationMs = 3000;
// How long a line setting's acknowledgement is waited for. ser2net answers at once, except
// for modem-line settings on a line that has none (a pseudo-terminal), which it never answers.
constexpr Millis kAcknowledgeMs = 300;
// Bytes read ahead of the program, at most.
constexpr std::size_t kReadAhead = 64 * 1024;
// Replies to the server's option requests that may wait for it to read them.
constexpr std::size_t kMostUnsentReplies = 4096;

std::mutex g_failureMutex;
std::map<std::string, std::string> g_failures;  // by address: why the last open failed
std::set<std::string> g_toldUnacknowledged;     // addresses whose silence was said

void NoteFailure(const std::string& url, const std::string& why) {
  std::lock_guard lock(g_failureMutex);
  g_failures[url] = why;
}

// True the first time for `url` in this process.
bool FirstSilence(const std::string& url) {
  std::lock_guard lock(g_failureMutex);
  return g_toldUnacknowledged.insert(url).second;
}

// "HTTP/1.1 400 Bad Request": the first line of what a peer said, printable and short.
std::string FirstLine(const std::vector<std::uint8_t>& bytes) {
  std::string line;
  for (std::uint8_t b : bytes) {
    if (b == '\r' || b == '\n' || line.size() == 60) break;
    line += (b >= 0x20 && b < 0x7f) ? static_cast<char>(b) : '?';
  }
  return line;
}

std::uint8_t ParityCode(std::uint8_t parity) {
  switch (parity) {
    case ODDPARITY: return 2;
    case EVENPARITY: return 3;
    case MARKPARITY: return 4;
    case SPACEPARITY: return 5;
    default: return 1;
  }
}

std::uint8_t StopSizeCode(std::uint8_t stopBits) {
  switch (stopBits) {
    case TWOSTOPBITS: return 2;
    case ONE5STOPBITS: return 3;
    default: return 1;
  }
}

// One line setting as it is sent, and what its answer must carry: the command, and for
// SET-CONTROL (one command for several settings) the value too.
struct Setting {
  std::uint8_t command;
  std::vector<std::uint8_t> value;
  const char* name;

  bool AnsweredBy(const telnet::Acknowledgement& ack) const {
    if (ack.command != command) return false;
    return command != telnet::kSetControl || (!ack.value.empty() && ack.value[0] == value[0]);
  }
};

class NetworkPort final : public SerialPort {
 public:
  NetworkPort(int fd, NetworkAddress address, DWORD access)
      : SerialPort(access), m_fd(fd), m_address(std::move(address)), m_dcb(DefaultDcb()) {}
  ~NetworkPort() override { ::close(m_fd); }

  bool Telnet() const { return m_address.protocol == NetworkAddress::Protocol::kRfc2217; }

  // Agrees on binary data and the COM-PORT option with the server.
  ErrorOr<void> Negotiate(Millis deadline) {
    const std::string who = DescribeNetworkAddress(m_address);
    Queue(telnet::OpeningRequests());
    while (!m_reader.ComPortAccepted()) {
      if (!Pump()) return Error("the connection to " + who + " failed: " + FailureText());
      if (m_reader.ComPortRefused()) {
        return Error(who + " refuses RFC 2217 (the Telnet COM-PORT option): is its ser2net "
                           "accepter telnet(rfc2217)?");
      }
      if (!m_reader.SawCommand() && !m_data.empty()) {
        return Error(who + " is not an RFC 2217 server: it answered \"" + FirstLine(m_data) +
                     "\"");
      }
      if (m_data.size() >= kReadAhead) {
        return Error(who + " sends data but does not complete the RFC 2217 negotiation");
      }
      if (m_closed) {
        return Error(who + " closed the connection during the RFC 2217 negotiation" +
                     (m_data.empty() ? std::string() : ", saying \"" + FirstLine(m_data) + "\""));
      }
      if (m_reader.ComPortAccepted()) break;
      switch (WaitForSocket(m_fd, POLLIN, m_clock, deadline)) {
        case SocketWait::kReady: break;
        case SocketWait::kTimedOut:
          return Error(who + " does not complete the RFC 2217 negotiation within " +
                       std::to_string(kNegotiationMs / 1000) +
                       " s: is it ser2net with a telnet(rfc2217) accepter?");
        case SocketWait::kAborted:
          SetLastError(ERROR_OPERATION_ABORTED);
          return Error("connecting to " + who + " was interrupted");
        case SocketWait::kFailed: return Error("the connection to " + who + " failed");
      }
    }
    return {};
  }

  bool GetState(DCB& dcb) override {
    dcb = m_dcb;
    dcb.DCBlength = sizeof(DCB);
    return true;
  }

  bool SetState(const DCB& dcb, const LineSettings& line) override {
    if (Telnet() && !SendLineSettings(dcb, line)) return false;
    m_dcb = dcb;
    m_dcb.DCBlength = sizeof(DCB);
    return true;
  }

  bool GetStatus(DWORD& errors, COMSTAT& status) override {
    errors = 0;
    status = COMSTAT{};
    int count = 0;
    status.cbInQue = static_cast<DWORD>(m_data.size());
    if (ioctl(m_fd, FIONREAD, &count) == 0 && count > 0) status.cbInQue += static_cast<DWORD>(count);
    count = 0;
    status.cbOutQue = static_cast<DWORD>(m_outgoing.size());
    if (ioctl(m_fd, TIOCOUTQ, &count) == 0 && count > 0) status.cbOutQue += static_cast<DWORD>(count);
    return true;
  }

  bool SetModemLine(DWORD function) override {
    std::uint8_t control = 0;
    switch (function) {
      case SETRTS: control = telnet::kControlRtsOn; break;
      case CLRRTS: control = telnet::kControlRtsOff; break;
      case SETDTR: control = telnet::kControlDtrOn; break;
      case CLRDTR: control = telnet::kControlDtrOff; break;
      default: return Failed(ERROR_INVALID_PARAMETER);
    }
    // A raw connection carries no modem lines.
    if (!Telnet()) return true;
    const std::uint8_t value[] = {control};
    Queue(telnet::ComPortRequest(telnet::kSetControl, value));
    return Flush();
  }

 protected:
  Clock& TransferClock() override { return m_clock; }

  bool ReadNow(std::span<std::uint8_t> out, std::size_t& moved) override {
    moved = 0;
    if (!Pump()) return false;
    moved = std::min(out.size(), m_data.size());
    std::copy_n(m_data.begin(), moved, out.begin());
    m_data.erase(m_data.begin(), m_data.begin() + static_cast<std::ptrdiff_t>(moved));
    if (moved == 0 && m_closed && !out.empty()) return Failed(ERROR_DEVICE_NOT_CONNECTED);
    return true;
  }

  bool WriteNow(std::span<const std::uint8_t> in, std::size_t& moved) override {
    moved = 0;
    if (m_closed) return Failed(ERROR_DEVICE_NOT_CONNECTED);
    if (!Flush()) return false;
    if (!m_outgoing.empty()) return true;  // the socket takes nothing now
    if (!Telnet()) return SendSome(in, moved);
    std::vector<std::uint8_t> escaped;
    telnet::AppendEscaped(in, escaped);
    std::size_t sent = 0;
    if (!SendSome(escaped, sent)) return false;
    // The data bytes whose escaped form went out whole; a doubled IAC cut in half goes out
    // with the next send.
    std::size_t wire = 0;
    while (moved < in.size() && wire < sent) {
      const std::size_t length = in[moved] == telnet::kIac ? 2 : 1;
      if (wire + length > sent) m_outgoing.push_back(telnet::kIac);
      wire += length;
      ++moved;
    }
    return true;
  }

  Wait WaitReadable(std::optional<Millis> deadline) override {
    if (!m_data.empty() || m_closed) return Wait::kAgain;
    return WaitOn(POLLIN, deadline);
  }

  Wait WaitWritable(std::optional<Millis> deadline) override {
    if (m_closed) {
      SetLastError(ERROR_DEVICE_NOT_CONNECTED);
      return Wait::kFailed;
    }
    return WaitOn(POLLOUT, deadline);
  }

  std::size_t DrainOutput(std::optional<Millis> /*deadline*/) override {
    // What the socket took is on its way; only half a doubled IAC may wait here.
    if (!Flush() || m_outgoing.empty()) return 0;
    m_outgoing.clear();
    return 1;
  }

 private:
  // Sends the RFC 2217 settings of `line` and waits a short while for the server to answer
  // them; a setting left unanswered is said once, and the line is used as the server has it.
  bool SendLineSettings(const DCB& dcb, const LineSettings& line) {
    const bool hardwareFlow = line.ctsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE;
    const bool dtr = dcb.fDtrControl == DTR_CONTROL_ENABLE;
    const std::uint32_t baud = line.baudRate;
    std::vector<Setting> settings = {
        {telnet::kSetBaudRate,
         {static_cast<std::uint8_t>(baud >> 24), static_cast<std::uint8_t>(baud >> 16),
          static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)},
         "baud rate"},
        {telnet::kSetDataSize, {line.byteSize}, "data size"},
        {telnet::kSetParity, {ParityCode(line.parity)}, "parity"},
        {telnet::kSetStopSize, {StopSizeCode(line.stopBits)}, "stop size"},
        {telnet::kSetControl,
         {hardwareFlow ? telnet::kControlHardwareFlow : telnet::kControlNoFlow},
         hardwareFlow ? "hardware flow control" : "no flow control"},
        {telnet::kSetControl, {dtr ? telnet::kControlDtrOn : telnet::kControlDtrOff},
         dtr ? "DTR on" : "DTR off"},
    };
    // With hardware flow control RTS is the flow control's.
    if (!hardwareFlow) {
      const bool rts = dcb.fRtsControl != RTS_CONTROL_DISABLE;
      settings.push_back({telnet::kSetControl,
                          {rts ? telnet::kControlRtsOn : telnet::kControlRtsOff},
                          rts ? "RTS on" : "RTS off"});
    }
    for (const Setting& s : settings) Queue(telnet::ComPortRequest(s.command, s.value));
    if (!Flush()) return false;

    const Millis deadline = m_clock.DeadlineAfter(kAcknowledgeMs);
    while (!settings.empty()) {
      if (!Pump()) return false;
      for (const telnet::Acknowledgement& ack : m_reader.TakeAcknowledgements()) {
        auto answered = std::find_if(settings.begin(), settings.end(),
                                     [&](const Setting& s) { return s.AnsweredBy(ack); });
        if (answered != settings.end()) settings.erase(answered);
      }
      if (settings.empty()) break;
      if (m_closed) return Failed(ERROR_DEVICE_NOT_CONNECTED);
      const SocketWait wait = WaitForSocket(m_fd, POLLIN, m_clock, deadline);
      if (wait == SocketWait::kAborted) return Failed(ERROR_OPERATION_ABORTED);
      if (wait != SocketWait::kReady) break;
    }
    if (!settings.empty() && FirstSilence(m_address.url)) {
      std::string names;
      for (const Setting& s : settings) names += (names.empty() ? "" : ", ") + std::string(s.name);
      ReportCause(m_address.url + " does not acknowledge " + names + " within " +
                  std::to_string(kAcknowledgeMs) + " ms; the line is used as the server has it");
    }
    return true;
  }

  // Reads what has arrived, up to the read-ahead; false when the connection failed (last
  // error set). The server closing it sets m_closed.
  bool Pump() {
    std::uint8_t buffer[4096];
    while (!m_closed && m_data.size() < kReadAhead) {
      const ssize_t n = recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n == 0) {
        m_closed = true;
        break;
      }
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        if (errno == ECONNRESET || errno == EPIPE || errno == ETIMEDOUT) {
          m_closed = true;
          break;
        }
        return Failed(ERROR_GEN_FAILURE);
      }
      AcknowledgeAtOnce();
      const std::span<const std::uint8_t> got(buffer, static_cast<std::size_t>(n));
      if (Telnet()) {
        std::vector<std::uint8_t> replies;
        m_reader.Read(got, m_data, replies);
        // A server that keeps asking and never reads the answers gets no more of them.
        if (m_outgoing.size() < kMostUnsentReplies) Queue(std::move(replies));
      } else {
        m_data.insert(m_data.end(), got.begin(), got.end());
      }
    }
    // A server that closed may refuse what was left to send: the close is what counts.
    return Flush() || m_closed;
  }

  // A server that sends an answer in small pieces (ser2net without its character delay) and
  // waits for each to be acknowledged (Nagle) would otherwise wait for the delayed
  // acknowledgement, tens of milliseconds each time. Linux forgets this after a while, so it
  // is said again after every read.
  void AcknowledgeAtOnce() {
    const int on = 1;
    setsockopt(m_fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
  }

  void Queue(std::vector<std::uint8_t> bytes) {
    m_outgoing.insert(m_outgoing.end(), bytes.begin(), bytes.end());
  }

  // Sends what waits in m_outgoing as far as the socket takes it now.
  bool Flush() {
    if (m_outgoing.empty()) return true;
    std::size_t sent = 0;
    if (!SendSome(m_outgoing, sent)) return false;
    m_outgoing.erase(m_outgoing.begin(), m_outgoing.begin() + static_cast<std::ptrdiff_t>(sent));
    return true;
  }

  bool SendSome(std::span<const std::uint8_t> bytes, std::size_t& sent) {
    sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = send(m_fd, bytes.data() + sent, bytes.size() - sent,
                             MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n >= 0) {
        sent += static_cast<std::size_t>(n);
        continue;
      }
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
      if (errno == EPIPE || errno == ECONNRESET) {
        m_closed = true;
        return Failed(ERROR_DEVICE_NOT_CONNECTED);
      }
      return Failed(ERROR_GEN_FAILURE);
    }
    return true;
  }

  Wait WaitOn(short events, std::optional<Millis> deadline) {
    // Aborted, timed out or ready alike: the transfer looks again and sees which.
    if (WaitForSocket(m_fd, events, m_clock, deadline) == SocketWait::kFailed) {
      SetLastError(ERROR_GEN_FAILURE);
      return Wait::kFailed;
    }
    return Wait::kAgain;
  }

  std::string FailureText() const {
    return GetLastError() == ERROR_DEVICE_NOT_CONNECTED ? "closed" : "a socket error";
  }

  static bool Failed(DWORD error) {
    SetLastError(error);
    return false;
  }

  int m_fd;
  NetworkAddress m_address;
  DCB m_dcb;
  telnet::ClientReader m_reader;
  std::vector<std::uint8_t> m_data;      // data bytes read ahead of the program
  std::vector<std::uint8_t> m_outgoing;  // bytes for the socket that it has not taken yet
  bool m_closed = false;
  MonotonicClock m_clock;
};

}  // namespace

std::shared_ptr<SerialPort> OpenNetworkPort(const std::string& url, DWORD access) {
  ErrorOr<NetworkAddress> address = ParseNetworkUrl(url);
  if (!address) {
    NoteFailure(url, address.error().message());
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  MonotonicClock clock;
  SetLastError(ERROR_GEN_FAILURE);
  ErrorOr<int> fd = ConnectTo(*address, clock, clock.DeadlineAfter(kNegotiationMs));
  if (!fd) {
    NoteFailure(url, fd.error().message());
    return nullptr;
  }
  auto port = std::make_shared<NetworkPort>(*fd, *address, access);
  if (port->Telnet()) {
    if (ErrorOr<void> agreed = port->Negotiate(clock.DeadlineAfter(kNegotiationMs)); !agreed) {
      NoteFailure(url, agreed.error().message());
      if (GetLastError() != ERROR_OPERATION_ABORTED) SetLastError(ERROR_GEN_FAILURE);
      return nullptr;
    }
  }
  {
    std::lock_guard lock(g_failureMutex);
    g_failures.erase(url);
  }
  return port;
}

std::optional<std::string> NetworkOpenFailure(const std::string& url) {
  std::lock_guard lock(g_failureMutex);
  auto it = g_failures.find(url);
  if (it == g_failures.end()) return std::nullopt;
  return it->second;
}

}  // namespace krv

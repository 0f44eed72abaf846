// The port API over the network transport, against small servers on 127.0.0.1 written here
// so that each shows one behaviour (the real ser2net is in tests/net). Real time, so few.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/cause.h"
#include "platform/core/serial.h"
#include "platform/core/serial_transports.h"
#include "platform/core/telnet.h"

namespace krv {
namespace {

using namespace telnet;
using Bytes = std::vector<std::uint8_t>;
using SteadyClock = std::chrono::steady_clock;

// Drives a port handle through CreateFile, ReadFile and WriteFile against a socket server in the
// same process. Server passes the accepted connection to a callback on its own thread;
// ComPortServer builds a callback that answers the client's line settings, then runs the test's
// script. The NetworkPort fixture maps the device name below to the server's address, opens it,
// sets the line up and collects the reported causes. Alias, cause reporter and abort state outlive
// a single test, so they are put back. Where a script waits for the client to close, the test
// closes its port before the server is destroyed.
constexpr const wchar_t* kDevice = L"NET:";

// A listening socket on a free port of 127.0.0.1; `serve` runs on its own thread with each
// connection accepted (none with `accept` false: the kernel's backlog completes the connection
// and nothing ever answers).
class Server {
 public:
  explicit Server(std::function<void(int)> serve, bool accept = true) {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    // The port in `a` is still 0, so bind lets the kernel pick a free one, and getsockname then
    // writes the chosen number back into `a`. The order matters: the port is known only after
    // bind.
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&a), size) != 0 || listen(m_fd, 4) != 0 ||
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
      ADD_FAILURE() << "no listening socket";
    }
    m_port = ntohs(a.sin_port);
    if (!accept) return;
    // The thread reads m_fd, so it starts only once the socket is listening. It holds its own copy
    // of `serve`, but whatever that callback refers to must outlive the Server.
    m_thread = std::thread([this, serve] {
      pollfd p{m_fd, POLLIN, 0};
      // Bounds the wait at 10 s, so a test whose client never connects cannot hold the thread
      // forever.
      if (poll(&p, 1, 10000) != 1) return;
      const int client = ::accept(m_fd, nullptr, nullptr);
      if (client < 0) return;
      serve(client);
      close(client);
    });
  }
  // The shutdown wakes a thread still polling for a connection, so the join need not wait out the
  // 10 s. The descriptor is closed only after the join, since its number could otherwise be reused
  // while the thread still uses it. A script in progress is not interrupted: the join waits for it
  // to return.
  ~Server() {
    shutdown(m_fd, SHUT_RDWR);
    if (m_thread.joinable()) m_thread.join();
    close(m_fd);
  }
  std::string Url(const char* scheme = "rfc2217") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(m_port);
  }
  int port() const { return m_port; }

 private:
  int m_fd = -1;
  int m_port = 0;
  std::thread m_thread;
};

// MSG_NOSIGNAL turns a write to a closed peer into a failed assertion instead of a SIGPIPE that
// would end the test program. The assertion leaves only this helper; the calling script goes on.
void Send(int fd, const Bytes& bytes) { ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size())); }

// Reads until `done` says the bytes so far are enough, or 5 s passed.
Bytes ReadUntil(int fd, const std::function<bool(const Bytes&)>& done) {
  Bytes got;
  const auto deadline = SteadyClock::now() + std::chrono::seconds(5);
  // `done` is asked before the first read too, so it must cope with an empty buffer. A condition
  // that is always false makes this wait for the peer to close, for 5 s at most.
  while (!done(got) && SteadyClock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    // Waiting in slices of 100 ms lets the loop look at the deadline again even when nothing
    // arrives.
    if (poll(&p, 1, 100) != 1) continue;
    std::uint8_t buffer[256];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    // Zero is the peer's close and a negative value an error; both end the wait early, and the
    // caller gets what came before.
    if (n <= 0) break;
    got.insert(got.end(), buffer, buffer + n);
  }
  return got;
}

// Overlapping matches count separately: three IACs in a row hold the pair IAC IAC twice. The bound
// adds to `i` rather than subtracting sizes, which are unsigned, so a pattern longer than the
// bytes gives 0.
std::size_t Count(const Bytes& bytes, const Bytes& what) {
  std::size_t n = 0;
  for (std::size_t i = 0; i + what.size() <= bytes.size(); ++i) {
    if (std::equal(what.begin(), what.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i))) ++n;
  }
  return n;
}

// A server that agrees to COM-PORT and answers every line setting but those of `silent`
// SET-CONTROL values (what it was asked is kept in `asked`), then runs `then`.
std::function<void(int)> ComPortServer(std::function<void(int)> then, Bytes silent = {},
                                       Bytes* asked = nullptr) {
  // Captures by value because the callback runs after this function has returned. `asked` is a
  // plain pointer, so its target must be declared before the Server that writes to it.
  return [then, silent, asked](int fd) {
    // Sent without waiting for the client's offers; the client takes these as the answers to its
    // own requests.
    Send(fd, {kIac, kDo, kComPort, kIac, kWill, kBinary});
    // Baud rate, data size, parity, stop size, flow control and DTR: six requests.
    Bytes requests = ReadUntil(fd, [](const Bytes& b) { return Count(b, {kIac, kSe}) >= 6; });
    if (asked) *asked = requests;
    for (std::size_t i = 0; i + 3 < requests.size(); ++i) {
      // Steps over the option commands mixed in with the requests, and over the bytes inside a
      // request already handled.
      if (requests[i] != kIac || requests[i + 1] != kSb || requests[i + 2] != kComPort) continue;
      const std::uint8_t command = requests[i + 3];
      const std::uint8_t value = requests[i + 4];
      // The command is checked as well as the value, because the same number may be the value of
      // another setting, which must still be answered.
      if (command == kSetControl && std::find(silent.begin(), silent.end(), value) != silent.end()) {
        continue;
      }
      // An acknowledgement carries the request's command plus the server offset, so a baud rate
      // request, command 1, is answered with 101.
      Bytes answer = {kIac, kSb, kComPort, static_cast<std::uint8_t>(command + kServerOffset)};
      // Echoes the value as it stood on the wire up to the closing IAC SE, which confirms exactly
      // what was asked.
      for (std::size_t j = i + 4; j + 1 < requests.size() && !(requests[j] == kIac && requests[j + 1] == kSe); ++j) {
        answer.push_back(requests[j]);
      }
      answer.insert(answer.end(), {kIac, kSe});
      Send(fd, answer);
    }
    then(fd);
  };
}

class NetworkPort : public testing::Test {
 protected:
  // Runs after a failed assertion as well, so a handle left open is still closed. The reporter
  // must go because it captures this fixture, which is about to be destroyed.
  void TearDown() override {
    if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
    SetDeviceAlias(kDevice, {});
    SetCauseReporter({});
  }
  // The alias has to be in place before CreateFile, which is given only the device name. If the
  // open works but the line setup fails, the result is false while `port` stays set, and TearDown
  // closes it.
  bool Open(const std::string& url, DWORD readTimeoutMs = 1000) {
    SetDeviceAlias(kDevice, url);
    SetCauseReporter([this](const std::string& text) { causes.push_back(text); });
    port = CreateFile(kDevice, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    return port != INVALID_HANDLE_VALUE &&
           SetUpAdapterLine(port, {.readTimeoutMs = readTimeoutMs, .writeTimeoutMs = 1000});
  }
  HANDLE port = INVALID_HANDLE_VALUE;
  std::vector<std::string> causes;
};

TEST_F(NetworkPort, DataCrossesWithIacDoubledOnTheWireAndNotificationsDropped) {
  // Declared before the server so that they outlive its thread, which writes to them and is joined
  // in the server's destructor.
  Bytes arrived, asked;
  Server server(ComPortServer([&](int fd) {
    arrived = ReadUntil(fd, [](const Bytes& b) { return Count(b, {'z'}) == 1; });
    // The doubled IAC stands for one data byte, and the subnegotiation with command 107 is a
    // notification. The client should therefore read four bytes: A, IAC, B and C.
    Send(fd, {'A', kIac, kIac, 'B', kIac, kSb, kComPort, 107, 0x10, kIac, kSe, 'C'});
    ReadUntil(fd, [](const Bytes&) { return false; });  // until the client closes
  }, {}, &asked));
  ASSERT_TRUE(Open(server.Url()));
  EXPECT_TRUE(causes.empty()) << causes[0];
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(port, "x\xffyz", 4, &done, nullptr));
  // The count is in the caller's bytes: 4, although 5 data bytes go out on the wire.
  EXPECT_EQ(done, 4u);
  char answer[3] = {};
  ASSERT_TRUE(ReadFile(port, answer, 3, &done, nullptr));
  ASSERT_EQ(done, 3u);
  EXPECT_EQ(Bytes(answer, answer + 3), (Bytes{'A', kIac, 'B'}));
  ASSERT_TRUE(ReadFile(port, answer, 1, &done, nullptr));
  EXPECT_EQ(answer[0], 'C');
  // Closing ends the script's last wait, so the server's destructor does not sit out the 5 s.
  CloseHandle(port);
  port = INVALID_HANDLE_VALUE;
  EXPECT_EQ(Count(arrived, {'x', kIac, kIac, 'y', 'z'}), 1u);
  EXPECT_EQ(Count(asked, {kIac, kSb, kComPort, kSetControl, kControlHardwareFlow, kIac, kSe}), 1u)
      << "the adapter's line has hardware flow control";
  // The rate goes out as four bytes, highest first: 115200 is 0x0001C200, hence 0, 1, 0xC2, 0.
  EXPECT_EQ(Count(asked, {kIac, kSb, kComPort, kSetBaudRate, 0, 1, 0xC2, 0, kIac, kSe}), 1u);
  EXPECT_EQ(Count(asked, {kIac, kSb, kComPort, kSetDataSize, 8, kIac, kSe}), 1u);
  EXPECT_EQ(Count(asked, {kIac, kSb, kComPort, kSetParity, 1, kIac, kSe}), 1u);
  EXPECT_EQ(Count(asked, {kIac, kSb, kComPort, kSetStopSize, 1, kIac, kSe}), 1u);
}

TEST_F(NetworkPort, AnUnansweredControlSettingIsSaidOnceAndTheLineUsedAsItIs) {
  for (int run = 0; run < 2; ++run) {
    Server server(ComPortServer([](int fd) {
      ReadUntil(fd, [](const Bytes& b) { return Count(b, {'Q', 'U', '\r'}) == 1; });
      Send(fd, {'o', 'k'});
      ReadUntil(fd, [](const Bytes&) { return false; });
    }, {kControlDtrOn}));
    // The same address each time would need the same port; a second one is told anew, so the
    // once is per address.
    const std::string url = server.Url();
    // The vector belongs to the fixture and spans both runs, so the first run's message must not
    // count in the second.
    causes.clear();
    const auto start = SteadyClock::now();
    ASSERT_TRUE(Open(url)) << run;
    EXPECT_LT(SteadyClock::now() - start, std::chrono::seconds(3));
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(port, "QU\r", 3, &done, nullptr));
    char answer[2];
    ASSERT_TRUE(ReadFile(port, answer, 2, &done, nullptr));
    EXPECT_EQ(done, 2u);
    ASSERT_EQ(causes.size(), 1u);
    EXPECT_EQ(causes[0], url + " does not acknowledge DTR on within 300 ms; the line is used as the "
                              "server has it");
    // Set up again on the same connection: not said again.
    ASSERT_TRUE(SetUpAdapterLine(port, {}));
    EXPECT_EQ(causes.size(), 1u);
    CloseHandle(port);
    port = INVALID_HANDLE_VALUE;
  }
}

TEST_F(NetworkPort, AServerThatClosesMidReadIsAHungUpLineAtOnceAndSilenceATimeOut) {
  Server server(ComPortServer([](int fd) {
    ReadUntil(fd, [](const Bytes& b) { return Count(b, {'B', 'B', '0', '\r'}) == 1; });
    Send(fd, {1, 2, 3});
  }));
  ASSERT_TRUE(Open(server.Url(), 500));
  DWORD done = 0;
  char buffer[8];
  auto start = SteadyClock::now();
  ASSERT_TRUE(ReadFile(port, buffer, 1, &done, nullptr)) << "silence is no failure";
  EXPECT_EQ(done, 0u);
  // Allows 10 ms of slack below the 500 ms time-out.
  EXPECT_GE(SteadyClock::now() - start, std::chrono::milliseconds(490));

  ASSERT_TRUE(WriteFile(port, "BB0\r", 4, &done, nullptr));  // answered in part, then closed
  start = SteadyClock::now();
  // Asks for 8 bytes and gets 3 before the close. The read reports failure and still sets the
  // count.
  EXPECT_FALSE(ReadFile(port, buffer, sizeof buffer, &done, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(done, 3u) << "what came before the close is kept";
  // The limit lies below the 500 ms read time-out, so a read that merely waited it out would fail
  // here.
  EXPECT_LT(SteadyClock::now() - start, std::chrono::milliseconds(400)) << "not the time-out";
  start = SteadyClock::now();
  EXPECT_FALSE(ReadFile(port, buffer, 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_FALSE(WriteFile(port, "x", 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  EXPECT_LT(SteadyClock::now() - start, std::chrono::milliseconds(100));
}

TEST_F(NetworkPort, ARawConnectionMovesEveryByteAsItIs) {
  Bytes arrived;
  Server server([&](int fd) {
    arrived = ReadUntil(fd, [](const Bytes& b) { return b.size() >= 3; });
    // Read as Telnet, this would be one data byte and the start of a subnegotiation; over tcp it
    // must arrive as four bytes.
    Send(fd, {kIac, kIac, kIac, kSb});
    ReadUntil(fd, [](const Bytes&) { return false; });
  });
  ASSERT_TRUE(Open(server.Url("tcp")));
  DWORD done = 0;
  // The literal is split because `a` is a hex digit and would otherwise be taken into the \xff
  // escape.
  ASSERT_TRUE(WriteFile(port, "\xff" "a\xff", 3, &done, nullptr));
  std::uint8_t answer[4];
  ASSERT_TRUE(ReadFile(port, answer, 4, &done, nullptr));
  EXPECT_EQ(Bytes(answer, answer + done), (Bytes{kIac, kIac, kIac, kSb}));
  CloseHandle(port);
  port = INVALID_HANDLE_VALUE;
  // With Telnet doubling, the three bytes would have arrived as five.
  EXPECT_EQ(arrived, (Bytes{kIac, 'a', kIac}));
}

TEST_F(NetworkPort, AnAbortEndsAWaitingRead) {
  Server server(ComPortServer([](int fd) { ReadUntil(fd, [](const Bytes&) { return false; }); }));
  ASSERT_TRUE(Open(server.Url(), 10000));
  // Whether it comes before the read waits or while it waits, the read ends.
  std::thread aborter([] { AbortTransfers(); });
  const auto start = SteadyClock::now();
  char buffer[1];
  DWORD done = 0;
  EXPECT_FALSE(ReadFile(port, buffer, 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
  // Half the 10 s read time-out, so only the abort can end the read in time.
  EXPECT_LT(SteadyClock::now() - start, std::chrono::seconds(5));
  aborter.join();
  // An abort lasts until it is resumed, so leaving it would fail the transfers of later tests. The
  // join comes first, so the abort cannot land after the resume.
  ResumeTransfers();
  CloseHandle(port);
  port = INVALID_HANDLE_VALUE;
}

// Each way an address may fail to give a line: the open fails within its bound, and the cause
// kept for it names the host, the port and what happened.
TEST(NetworkPortFaults, EachFailedOpenKeepsItsCause) {
  struct Case {
    const char* what;
    std::function<void(int)> serve;  // nullptr: nothing listens
    // With false the callback never runs, but it must still be set, since an empty one selects the
    // closed port.
    bool accept;
    std::string cause;  // after "127.0.0.1 port N (URL)"
    // The silent listener has to run into the 3 s negotiation limit, so it gets 10 s. The 2 s of
    // the others is below that limit, which shows that the fault was recognised and not waited
    // out.
    int boundMs;
  };
  const Case cases[] = {
      {"a closed port", nullptr, true,
       ": connection refused: nothing listens there (is ser2net running, on that port?)", 2000},
      {"a listener that never answers", [](int) {}, false,
       " does not complete the RFC 2217 negotiation within 3 s: is it ser2net with a "
       "telnet(rfc2217) accepter?", 10000},
      {"an HTTP server",
       [](int fd) {
         ReadUntil(fd, [](const Bytes& b) { return !b.empty(); });
         const std::string reply = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
         Send(fd, Bytes(reply.begin(), reply.end()));
       },
       true, " is not an RFC 2217 server: it answered \"HTTP/1.1 400 Bad Request\"", 2000},
      {"a Telnet server without COM-PORT",
       [](int fd) {
         // Refuses only after the client has offered the option, so the refusal answers a real
         // offer.
         ReadUntil(fd, [](const Bytes& b) { return Count(b, {kIac, kWill, kComPort}) == 1; });
         Send(fd, {kIac, kDont, kComPort});
         ReadUntil(fd, [](const Bytes&) { return false; });
       },
       true, " refuses RFC 2217 (the Telnet COM-PORT option): is its ser2net accepter "
             "telnet(rfc2217)?", 2000},
      {"a Telnet server that sends data instead of agreeing",
       [](int fd) {
         // Begins with a real Telnet command, unlike the HTTP reply, and is then filled with data
         // to 100 KiB in total. This peer speaks Telnet but never agrees to COM-PORT.
         Bytes flood = {kIac, kWill, kBinary};
         flood.resize(100 * 1024, 'x');
         Send(fd, flood);
         ReadUntil(fd, [](const Bytes&) { return false; });
       },
       true, " sends data but does not complete the RFC 2217 negotiation", 2000},
      {"a server that hangs up at once", [](int) {}, true,
       " closed the connection during the RFC 2217 negotiation", 2000},
  };
  for (const Case& c : cases) {
    int closedPort = 0;
    std::unique_ptr<Server> server;
    if (c.serve) {
      server = std::make_unique<Server>(c.serve, c.accept);
    } else {
      // Takes a free port and gives it up at the end of this block, which leaves a number where
      // nothing listens.
      Server gone([](int) {});
      closedPort = gone.port();
    }
    const int number = server ? server->port() : closedPort;
    const std::string url = "rfc2217://127.0.0.1:" + std::to_string(number);
    SetDeviceAlias(kDevice, url);
    const auto start = SteadyClock::now();
    HANDLE port = CreateFile(kDevice, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    const auto took = SteadyClock::now() - start;
    EXPECT_EQ(port, INVALID_HANDLE_VALUE) << c.what;
    if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
    EXPECT_LT(took, std::chrono::milliseconds(c.boundMs)) << c.what;
    const std::string where = "127.0.0.1 port " + std::to_string(number) + " (" + url + ")";
    const std::string expected = c.serve ? where + c.cause : "cannot connect to " + where + c.cause;
    EXPECT_EQ(NetworkOpenFailure(url).value_or("none"), expected) << c.what;
    SetDeviceAlias(kDevice, {});
  }
}

}  // namespace
}  // namespace krv

// The web server at its limits, on the loopback address: out of file descriptors (a server in a
// process of its own with a low limit), upgrades that arrive together, viewers past the idle
// time, frames in the same packet as the upgrade request, and an Origin that only the Host
// header vouches for. Each case is the hostile reproduction made small.
#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend/web_server.h"
#include "tests/support/child_process.h"
#include "tests/web/web_client.h"

namespace krv::test {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr char kToken[] = "test-token-0123456789";
const std::string kWebSocket = std::string("/ws?token=") + kToken;

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::seconds limit = 10s) {
  const auto deadline = SteadyClock::now() + limit;
  while (!condition()) {
    if (SteadyClock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

std::string Host(std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); }
std::string Origin(std::uint16_t port) { return "http://" + Host(port); }

std::unique_ptr<WebServer> StartServer(WebServerOptions options) {
  options.token = kToken;
  auto started = WebServer::Start(options);
  EXPECT_TRUE(started) << ErrorMessageOf(started);
  return started ? started.ReleaseValue() : nullptr;
}

// An upgrade of our own that the server answered with 101, or nullptr.
std::unique_ptr<RawConnection> Upgrade(std::uint16_t port) {
  auto connection = std::make_unique<RawConnection>(port);
  connection->Send(UpgradeRequest(kWebSocket, Host(port), Origin(port)));
  return connection->ReadStatus() == 101 ? std::move(connection) : nullptr;
}

// UndefinedBehaviorSanitizer opens a pipe to check an object's type, and with no descriptor
// left for it reports a fault where there is none: out of descriptors is tested in plain builds.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

bool SkippedUnderSanitizers() {
  if (kSanitized) std::printf("not run under the sanitizers: they need descriptors of their own\n");
  return kSanitized;
}

double CpuSeconds(const rusage& usage) {
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The server in a child with MAX_DESCRIPTORS; its CPU time once it has ended.
class LimitedServer {
 public:
  LimitedServer(int descriptors, int maxViewers)
      : m_child({KRV_WEB_SERVE_LIMITED, kToken, std::to_string(descriptors),
                 std::to_string(maxViewers)}) {
    getrusage(RUSAGE_CHILDREN, &m_before);
    const std::optional<std::string> line = m_child.WaitForOutput("port ");
    if (!line) return;
    m_port = static_cast<std::uint16_t>(std::stoi(line->substr(line->find(' ') + 1)));
  }

  // GET of the page with the token: the status, 0 when closed unanswered.
  int PageStatus() {
    RawConnection connection(m_port);
    connection.Send(std::string("GET /?token=") + kToken + " HTTP/1.1\r\nHost: " + Host(m_port) +
                    "\r\n\r\n");
    return connection.ReadStatus(10s);
  }
  std::uint16_t port() const { return m_port; }

  // Ends the server; the CPU seconds it used, negative when it did not end.
  double Stop() {
    m_child.Signal(SIGTERM);
    if (m_child.Wait() != 0) return -1;
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    return CpuSeconds(after) - CpuSeconds(m_before);
  }

 private:
  Child m_child;
  rusage m_before{};
  std::uint16_t m_port = 0;
};

// 120 connections that each send a piece of a request, no token, to a server that has 48
// descriptors: the viewer with the token is still served at once, not after the 30 s request
// time-out, and the server does not spin on the failing accept.
void PartialRequestsUseUpTheDescriptors() {
  if (SkippedUnderSanitizers()) return;
  LimitedServer server(48, 16);
  ASSERT_NE(server.port(), 0);
  std::vector<std::unique_ptr<RawConnection>> partial;
  for (int i = 0; i < 120; ++i) {
    partial.push_back(std::make_unique<RawConnection>(server.port()));
    partial.back()->Send("GET /?tok");
  }
  const auto start = SteadyClock::now();
  EXPECT_EQ(server.PageStatus(), 200);
  EXPECT_LT(SteadyClock::now() - start, 10s);
  const double cpu = server.Stop();
  EXPECT_GE(cpu, 0) << "the server ends on SIGTERM";
  EXPECT_LT(cpu, 5.0) << "seconds of CPU: a spinning accept loop burns them all";
}

// With every descriptor held by a viewer there is no one to shed: a newcomer is closed at once
// (not left waiting in the queue), and once a viewer leaves a new one gets in.
void ViewersHoldEveryDescriptor() {
  if (SkippedUnderSanitizers()) return;
  LimitedServer server(32, 100);
  ASSERT_NE(server.port(), 0);
  std::vector<std::unique_ptr<RawConnection>> viewers;
  int refusal = 101;
  while (viewers.size() < 32) {
    auto connection = std::make_unique<RawConnection>(server.port());
    connection->Send(UpgradeRequest(kWebSocket, Host(server.port()), Origin(server.port())));
    refusal = connection->ReadStatus(10s);
    if (refusal != 101) break;
    viewers.push_back(std::move(connection));
  }
  EXPECT_EQ(refusal, 0) << "closed, not answered nor left waiting";
  EXPECT_GT(viewers.size(), 10u);
  RawConnection another(server.port());
  EXPECT_EQ(another.ReadStatus(10s), 0) << "the next one too";
  viewers.pop_back();
  std::unique_ptr<RawConnection> next;
  EXPECT_TRUE(WaitFor([&] { return (next = Upgrade(server.port())) != nullptr; }))
      << "a place freed by a viewer that left";
  const double cpu = server.Stop();
  EXPECT_GE(cpu, 0);
  EXPECT_LT(cpu, 5.0);
}

// 120 upgrades sent together to a server that takes 4 viewers: 4 get 101, the others 503, and
// the place of one that leaves is free again.
void UpgradesThatArriveTogether() {
  std::unique_ptr<WebServer> server = StartServer({.maxViewers = 4});
  ASSERT_TRUE(server);
  const std::uint16_t port = server->Port();
  std::vector<std::unique_ptr<RawConnection>> connections;
  for (int i = 0; i < 120; ++i) connections.push_back(std::make_unique<RawConnection>(port));
  // All but the last byte first, so that the requests complete as close together as can be.
  const std::string request = UpgradeRequest(kWebSocket, Host(port), Origin(port));
  for (auto& connection : connections) connection->Send(request.substr(0, request.size() - 1));
  for (auto& connection : connections) connection->Send(request.substr(request.size() - 1));
  std::vector<std::unique_ptr<RawConnection>> viewers;
  int unavailable = 0;
  for (auto& connection : connections) {
    const int status = connection->ReadStatus();
    if (status == 101) viewers.push_back(std::move(connection));
    if (status == 503) ++unavailable;
  }
  EXPECT_EQ(viewers.size(), 4u);
  EXPECT_EQ(unavailable, 116);
  EXPECT_TRUE(WaitFor([&] { return server->Stats().viewers == 4; }));
  EXPECT_EQ(Upgrade(port), nullptr) << "still full";
  viewers.pop_back();
  std::unique_ptr<RawConnection> next;
  EXPECT_TRUE(WaitFor([&] { return (next = Upgrade(port)) != nullptr; }));
}

// With a 1 s idle time, a viewer that only watches frames for three times as long stays; one
// whose end reads nothing and answers no ping is dropped.
void ViewersPastTheIdleTime() {
  constexpr auto kIdle = 1s;
  std::unique_ptr<WebServer> server = StartServer({.frameIntervalMs = 0, .idleTimeout = kIdle});
  ASSERT_TRUE(server);
  const std::uint16_t port = server->Port();
  std::unique_ptr<RawConnection> silent = Upgrade(port);
  ASSERT_TRUE(silent);
  WebViewer watching(port, kWebSocket, Origin(port));
  ASSERT_TRUE(watching.Connected());
  Surface frame(240, 320, 0xFFFFFF);
  const auto until = SteadyClock::now() + 3 * kIdle;
  for (int i = 0; SteadyClock::now() < until; ++i) {
    frame.row(i % 320)[i % 240] ^= 0x00FF00;
    server->Submit(frame);
    ASSERT_TRUE(watching.ReadUntilShows(frame)) << "frame " << i;
  }
  EXPECT_TRUE(WaitFor([&] { return server->Stats().viewers == 1; })) << "the silent one goes";
  frame.row(0)[0] ^= 0xFF;
  server->Submit(frame);
  EXPECT_TRUE(watching.ReadUntilShows(frame)) << "the watching one stays";
}

// Frames a client sends in the same packet as its upgrade request become input.
void FramesInTheUpgradePacket() {
  std::unique_ptr<WebServer> server = StartServer({});
  ASSERT_TRUE(server);
  const std::uint16_t port = server->Port();
  RawConnection connection(port);
  connection.Send(UpgradeRequest(kWebSocket, Host(port), Origin(port)) +
                  MaskedTextFrame("keydown Enter") + MaskedTextFrame("keyup Enter"));
  EXPECT_EQ(connection.ReadStatus(), 101);
  EXPECT_TRUE(WaitFor([&] { return server->Stats().inputsQueued == 2; }))
      << server->Stats().inputsQueued;
}

// The Origin must name the address the server listens on (or localhost for a loopback one, or
// the reverse proxy's); the Host header does not vouch for it.
void OriginAgainstTheListeningAddress() {
  std::unique_ptr<WebServer> server = StartServer({.origin = "https://krv.example.org"});
  ASSERT_TRUE(server);
  const std::uint16_t port = server->Port();
  const std::string p = std::to_string(port);
  struct Case {
    std::string host, origin;
    int status;
  };
  const Case cases[] = {
      {"evil.example", "http://evil.example", 403},
      {"evil.example:" + p, "http://evil.example:" + p, 403},
      {Host(port), "http://evil.example:" + p, 403},
      {Host(port), "http://127.0.0.1:" + std::to_string(port + 1), 403},
      {Host(port), "http://[::1]:" + p, 403},
      {Host(port), "http://krv.example.org", 403},
      {Host(port), "https://krv.example.org.evil.example", 403},
      {Host(port), "", 403},
      {Host(port), Origin(port), 101},
      {"evil.example", Origin(port), 101},
      {Host(port), "http://localhost:" + p, 101},
      {Host(port), "https://krv.example.org", 101},
      {Host(port), "https://KRV.example.org", 101},
  };
  for (const Case& c : cases) {
    RawConnection connection(port);
    connection.Send(UpgradeRequest(kWebSocket, c.host, c.origin));
    EXPECT_EQ(connection.ReadStatus(), c.status) << "Host " << c.host << ", Origin " << c.origin;
  }
}

TEST(WebServerLimits, EachHostileCaseIsBounded) {
  struct Case {
    const char* what;
    std::function<void()> reproduce;
  };
  const Case cases[] = {
      {"partial requests use up the descriptors", PartialRequestsUseUpTheDescriptors},
      {"viewers hold every descriptor", ViewersHoldEveryDescriptor},
      {"upgrades that arrive together", UpgradesThatArriveTogether},
      {"viewers past the idle time", ViewersPastTheIdleTime},
      {"frames in the upgrade packet", FramesInTheUpgradePacket},
      {"the Origin against the listening address", OriginAgainstTheListeningAddress},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.reproduce();
  }
}

}  // namespace
}  // namespace krv::test

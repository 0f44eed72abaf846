// The programs on an adapter on another machine: krvsim behind the real ser2net on 127.0.0.1,
// reached as rfc2217:// (and tcp://), against the same adapter on a tty.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/res/resource.h"
#include "app/shell/krvmx10.h"
#include "platform/backend/test_driver.h"
#include "platform/core/clock.h"
#include "platform/core/msgbox.h"
#include "platform/core/text.h"
#include "tests/net/ser2net_line.h"
#include "tests/sim/socat_pair.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_root.h"

namespace krv::test {
namespace {

using SteadyClock = std::chrono::steady_clock;

Finished Krvctl(std::vector<std::string> args, int timeoutMs = 30000) {
  args.insert(args.begin(), KRVCTL_PATH);
  return RunToEnd(args, timeoutMs);
}

// What a pseudo-terminal's ser2net says once a run: it never answers the DTR setting there.
std::string DtrNote(const std::string& url) {
  return "krvctl: " + url +
         " does not acknowledge DTR on within 300 ms; the line is used as the server has it\n";
}

// The same simulated adapter on a tty of its own, for the runs to compare with.
class TtyLine {
 public:
  explicit TtyLine(std::vector<std::string> simArguments) {
    if (!m_pair.ok()) return;
    simArguments.insert(simArguments.begin(), {KRVSIM_PATH, "--tty", m_pair.first()});
    m_sim = std::make_unique<Child>(simArguments);
    m_ok = m_sim->WaitForOutput("unregistered").has_value();
  }
  bool ok() const { return m_ok; }
  const std::string& tty() const { return m_pair.second(); }

 private:
  SocatPair m_pair;
  std::unique_ptr<Child> m_sim;
  bool m_ok = false;
};

// A square wave clipped at both ends: samples of 0xFFFF (two IACs on the wire) by the
// thousand, and the same samples whenever the run starts (the simulator's signals run on the
// clock, and a 1 kHz wave repeats every millisecond). GPIO port D wired to port C's output.
// The square's edges are shifted by a degree: unshifted, one sample of a 16384-sample block
// falls exactly on an edge, where the block's start time decides by rounding which level it
// takes, so two runs could differ there.
const std::vector<std::string> kSimulator = {
    "--model", "KRV-MX10", "--wire", "fast", "--loop", "D=C",
    "--signal0", "square:freq=1000,amp=1.5,offset=1.225,phase=1"};

class Ser2net : public testing::Test {
 protected:
  TempRoot root;
};

TEST_F(Ser2net, KrvctlIdentifiesReadsSetsTheDaAndGpioAsOnTheTty) {
  const std::vector<std::string> commands = {"info", "da", "0", "1.2", "read", "gpio",
                                             "set", "C", "1", "get", "D", "voltage"};
  TtyLine tty(kSimulator);
  ASSERT_TRUE(tty.ok());
  std::vector<std::string> direct = {"--device", tty.tty()};
  direct.insert(direct.end(), commands.begin(), commands.end());
  Finished onTty = Krvctl(direct);
  ASSERT_EQ(onTty.status, 0) << onTty.err;

  Ser2netLine line(kSimulator);
  ASSERT_TRUE(line.ok()) << line.why();
  std::vector<std::string> remote = {"--device", line.url()};
  remote.insert(remote.end(), commands.begin(), commands.end());
  Finished onNet = Krvctl(remote);
  ASSERT_EQ(onNet.status, 0) << onNet.err;
  EXPECT_EQ(onNet.out, onTty.out);
  EXPECT_NE(onNet.out.find("model KRV-MX10\n"), std::string::npos) << onNet.out;
  EXPECT_NE(onNet.out.find("ch1 1.200v\n"), std::string::npos) << "D/A 0 wired to ch1";
  EXPECT_NE(onNet.out.find("\n1\n"), std::string::npos) << "port D follows port C";
  EXPECT_EQ(onNet.err, DtrNote(line.url())) << "said once, and nothing else";
}

TEST_F(Ser2net, ACaptureOf16384SamplesHasTheBytesOfTheTtyRun) {
  const std::vector<std::string> capture = {"capture", "--samples", "16384", "--quiet",
                                            "--no-header"};
  TtyLine tty(kSimulator);
  ASSERT_TRUE(tty.ok());
  std::vector<std::string> direct = {"--device", tty.tty()};
  direct.insert(direct.end(), capture.begin(), capture.end());
  Finished onTty = Krvctl(direct);
  ASSERT_EQ(onTty.status, 0) << onTty.err;

  Ser2netLine line(kSimulator);
  ASSERT_TRUE(line.ok()) << line.why();
  std::vector<std::string> remote = {"--device", line.url()};
  remote.insert(remote.end(), capture.begin(), capture.end());
  Finished onNet = Krvctl(remote);
  ASSERT_EQ(onNet.status, 0) << onNet.err;
  EXPECT_EQ(onNet.out.size(), onTty.out.size());
  EXPECT_TRUE(onNet.out == onTty.out) << "the rows differ";
  std::size_t top = 0;
  for (std::size_t at = 0; (at = onNet.out.find(",2.450000", at)) != std::string::npos; ++at) ++top;
  EXPECT_GT(top, 1000u) << "samples of 0xFFFF crossed";
}

TEST_F(Ser2net, AnAttachedAddressIsAComPortForScanDetachAndTheCExample) {
  Ser2netLine line({"--model", "KRV-AI10", "--wire", "fast"});
  ASSERT_TRUE(line.ok()) << line.why();
  Finished attach = Krvctl({"attach", line.url(), "--port", "4"});
  ASSERT_EQ(attach.status, 0) << attach.err;
  EXPECT_EQ(attach.out, "attached COM4: (KRV-AI10) on " + line.url() + "\n");
  EXPECT_EQ(std::filesystem::read_symlink(root.path() / "dev" / "COM4:"), line.url());

  Finished again = Krvctl({"attach", line.url()});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "COM4: is already attached to " + line.url() + " (KRV-AI10)\n");

  Finished scan = Krvctl({"scan"});
  EXPECT_EQ(scan.out, "COM4: KRV-AI10 " + line.url() + " answers\n") << scan.err;

  Finished info = Krvctl({"info"});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(info.out, "port 4\nmodel KRV-AI10\n");

  Child client({KRVCOM_C_CLIENT});
  EXPECT_EQ(client.Wait(), 0) << client.err();
  EXPECT_TRUE(client.out().starts_with("COM4: ")) << client.out();
  EXPECT_NE(client.out().find("KRV-AI10"), std::string::npos) << client.out();

  // The address however spelt.
  Finished detach = Krvctl({"detach", "RFC2217" + line.url().substr(7) + "/"});
  EXPECT_EQ(detach.status, 0) << detach.err;
  EXPECT_EQ(detach.out, "detached COM4: (" + line.url() + ")\n");
  EXPECT_FALSE(std::filesystem::is_symlink(root.path() / "dev" / "COM4:"));
  Finished none = Krvctl({"info"});
  EXPECT_EQ(none.status, 1);
}

TEST_F(Ser2net, KRVMX10ConnectsToTheAttachedAddressByItsNumber) {
  Ser2netLine line({"--model", "KRV-AI10", "--wire", "fast"});
  ASSERT_TRUE(line.ok()) << line.why();
  Finished attach = Krvctl({"attach", line.url(), "--port", "3"});
  ASSERT_EQ(attach.status, 0) << attach.err;

  ScopedVirtualClock clock(1000);
  std::vector<std::wstring> boxes;
  SetMessageBoxPresenter([&](const MessageBoxRequest& request) {
    boxes.push_back(request.text);
    return IDOK;
  });
  {
    ProgramDriver driver(WinMainEntry());
    driver.RunUntilIdle();
    EXPECT_TRUE(boxes.empty()) << ToUtf8(boxes[0]);
    EXPECT_EQ(theApp.m_portNumber, 3);
    EXPECT_EQ(theApp.m_model, ADAPTER_KRV_AI10);
    EXPECT_EQ(driver.Text(IDC_PORT_NAME), L"COM 3");
    EXPECT_EQ(driver.Text(IDC_MODEL_NAME), L"KRV-AI10");
    ASSERT_TRUE(driver.ChooseMenuCommand(IDM_APP_EXIT));
    EXPECT_TRUE(driver.Finished());
    EXPECT_EQ(driver.ExitCode(), 0);
  }
  SetMessageBoxPresenter({});
}

TEST_F(Ser2net, PyserialsClientGetsTheAnswersItGetsOnTheTty) {
  TtyLine tty(kSimulator);
  ASSERT_TRUE(tty.ok());
  Finished onTty = RunToEnd({PYTHON3_PATH, PYSERIAL_PEER, tty.tty()});
  ASSERT_EQ(onTty.status, 0) << onTty.err;

  Ser2netLine line(kSimulator);
  ASSERT_TRUE(line.ok()) << line.why();
  Finished onNet = RunToEnd({PYTHON3_PATH, PYSERIAL_PEER, line.url()});
  ASSERT_EQ(onNet.status, 0) << onNet.err;
  EXPECT_EQ(onNet.out, onTty.out);
  EXPECT_TRUE(onNet.out.starts_with("QU ")) << onNet.out;
  EXPECT_NE(onNet.out.find("RM1 0000\n"), std::string::npos) << onNet.out;
  // And our own client on the same server, afterwards, gets the model pyserial saw.
  Finished info = Krvctl({"--device", line.url(), "info"});
  EXPECT_EQ(info.out, "port 0\nmodel KRV-MX10\n") << info.err;
}

TEST_F(Ser2net, ARawAccepterServesTcpAddresses) {
  Ser2netLine line({"--model", "KRV-AO10", "--wire", "fast"}, /*raw=*/true);
  ASSERT_TRUE(line.ok()) << line.why();
  Finished info = Krvctl({"--device", line.url(), "info"});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(info.out, "port 0\nmodel KRV-AO10\n");
  EXPECT_EQ(info.err, "") << "a raw line has no settings to acknowledge";
}

// A socket that listens on a free port and never accepts: the kernel completes connections,
// nothing ever answers.
class SilentListener {
 public:
  SilentListener() : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      m_port = FreePort();
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<std::uint16_t>(m_port));
      if (bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(m_fd, 4) == 0) return;
    }
    m_port = 0;
  }
  ~SilentListener() { close(m_fd); }
  int port() const { return m_port; }

 private:
  int m_fd;
  int m_port = 0;
};

// An HTTP server as nginx is one: a request it cannot read is answered at once, with 400.
constexpr const char* kImpatientHttp = R"(
import socket, sys
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(1)
print(s.getsockname()[1], flush=True)
c, _ = s.accept()
c.recv(100)
c.sendall(b"HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n")
c.close()
)";

TEST_F(Ser2net, EachFaultEndsTheRunWithItsCauseAndExitStatusInTime) {
  struct Case {
    const char* what;
    // Makes the fault and gives the address to use.
    std::function<std::string()> make;
    std::vector<std::string> command;
    std::string cause;  // a part of stderr
    int boundMs;        // from the fault to krvctl's end
  };
  std::unique_ptr<Ser2netLine> line;
  std::unique_ptr<SilentListener> listener;
  std::unique_ptr<Child> http;
  std::unique_ptr<Child> krvctl;
  const std::string host = "127.0.0.1 port ";
  const Case cases[] = {
      {"ser2net killed mid-block",
       [&] {
         line = std::make_unique<Ser2netLine>(
             std::vector<std::string>{"--model", "KRV-MX10", "--wire", "real"});
         return line->ok() ? line->url() : "";
       },
       {"capture", "--samples", "16384"},
       "message box: 通信コマンド　回線切断エラー！\r\nコマンド名： BBn コマンド", 3000},
      {"a closed port", [] { return "rfc2217://127.0.0.1:" + std::to_string(FreePort()); },
       {"info"}, "connection refused: nothing listens there", 5000},
      {"a listener that never answers",
       [&] {
         listener = std::make_unique<SilentListener>();
         return "rfc2217://127.0.0.1:" + std::to_string(listener->port());
       },
       {"info"}, " does not complete the RFC 2217 negotiation within 3 s", 15000},
      {"an HTTP server",
       [&] {
         http = std::make_unique<Child>(std::vector<std::string>{PYTHON3_PATH, "-c", kImpatientHttp});
         std::optional<std::string> port = http->WaitForOutput("");
         return "rfc2217://127.0.0.1:" + (port ? *port : std::string("0"));
       },
       {"info"}, " is not an RFC 2217 server: it answered \"HTTP/1.1 400 Bad Request\"", 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string url = c.make();
    ASSERT_FALSE(url.empty()) << (line ? line->why() : "");
    std::vector<std::string> args = {KRVCTL_PATH, "--device", url};
    args.insert(args.end(), c.command.begin(), c.command.end());
    krvctl = std::make_unique<Child>(args);
    if (line) {
      // The block is on its way once the run completed.
      ASSERT_TRUE(krvctl->WaitForError("complete", 20000)) << krvctl->err();
      line->KillServer();
    }
    const auto fault = SteadyClock::now();
    EXPECT_EQ(krvctl->Wait(c.boundMs), 1) << krvctl->err();
    EXPECT_LT(SteadyClock::now() - fault, std::chrono::milliseconds(c.boundMs));
    EXPECT_NE(krvctl->err().find(c.cause), std::string::npos) << krvctl->err();
    if (!line) {
      EXPECT_NE(krvctl->err().find(url), std::string::npos) << "the cause names the address";
      EXPECT_NE(krvctl->err().find("ポートのオープンに失敗しました。"), std::string::npos);
    }
    line.reset();
    listener.reset();
    http.reset();
  }
}

TEST_F(Ser2net, SigtermEndsACaptureOverTheNetworkAsOnATty) {
  // A run that waits for its trigger until the signal comes.
  Ser2netLine line({"--model", "KRV-MX10", "--wire", "real", "--trigger-after", "off"});
  ASSERT_TRUE(line.ok()) << line.why();
  Child krvctl({KRVCTL_PATH, "--device", line.url(), "capture", "--samples", "16384",
                "--trigger", "ext-rising"});
  ASSERT_TRUE(krvctl.WaitForError("armed", 20000)) << krvctl.err();
  const auto start = SteadyClock::now();
  krvctl.Signal(SIGTERM);
  EXPECT_EQ(krvctl.Wait(5000), 143) << krvctl.err();
  EXPECT_LT(SteadyClock::now() - start, std::chrono::seconds(5));
  EXPECT_NE(krvctl.err().find("krvctl: interrupted; the run is stopped"), std::string::npos)
      << krvctl.err();
}

}  // namespace
}  // namespace krv::test

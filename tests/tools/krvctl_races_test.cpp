// krvctl run several at once, and cut off by SIGINT or SIGTERM, as processes against krvsim and
// socat pairs: parallel attaches get distinct ports, a signal leaves every tty's settings as
// they were and registers nothing, the watcher stops at once, and a capture cut off in its
// block does not spoil the next command. Each signal case runs 50 times.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/driver_entry.h"
#include "tests/sim/socat_pair.h"
#include "tests/sim/wired_adapter.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_root.h"

namespace krv::test {
namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

constexpr int kRepeats = 50;
// A signal ends krvctl within milliseconds; ten times that and more, for a loaded machine.
constexpr int kEndsWithinMs = 5000;

std::vector<ActiveDriver> Entries() {
  auto entries = ListActiveDrivers();
  EXPECT_TRUE(entries) << ErrorMessageOf(entries);
  return entries ? entries.ReleaseValue() : std::vector<ActiveDriver>{};
}

// The simulated adapter these tests attach.
struct Wired : WiredAdapter {
  Wired() : WiredAdapter(KRVSIM_PATH, "KRV-MX10") {}
};

// A tty's settings seen through a descriptor of the test's own, opened without a lock, so the
// programs under test do not take the tty for held.
class Settings {
 public:
  explicit Settings(const std::string& tty)
      : m_fd(open(tty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {}
  ~Settings() {
    if (m_fd >= 0) close(m_fd);
  }
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  bool ok() const { return m_fd >= 0; }
  // What a tty may have before anyone sets it up for an adapter: 9600 7E1, no RTS/CTS.
  termios SetPlain() {
    termios t = Now();
    t.c_cflag = (t.c_cflag & ~(CSIZE | CRTSCTS)) | CS7 | PARENB;
    cfsetspeed(&t, B9600);
    tcsetattr(m_fd, TCSANOW, &t);
    return Now();
  }
  termios Now() const {
    termios t{};
    tcgetattr(m_fd, &t);
    return t;
  }
  bool AtAdapterSpeed() const {
    termios t = Now();
    return cfgetospeed(&t) == B115200;
  }

 private:
  int m_fd;
};

bool Same(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b);
}

// Waits until `done` holds, looking every millisecond; false after `timeoutMs`.
template <class Condition>
bool WaitUntil(Condition done, int timeoutMs = 10000) {
  for (auto until = SteadyClock::now() + std::chrono::milliseconds(timeoutMs); !done();) {
    if (SteadyClock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

int Port(const std::string& attached) {
  const auto at = attached.find("attached COM");
  return at == std::string::npos ? 0 : std::atoi(attached.c_str() + at + 12);
}

class Races : public testing::Test {
 protected:
  fs::path Device(int port) const {
    return m_root.path() / "dev" / ("COM" + std::to_string(port) + ":");
  }
  TempRoot m_root;
};

// Eight attaches at once: each its own port, each port leading to its own adapter; asked for
// the same port, one gets it and the others are refused; the same tty, it is attached once.
TEST_F(Races, ParallelAttachesGetDistinctPortsOrAClearRefusal) {
  constexpr int kAdapters = 8;
  std::vector<std::unique_ptr<Wired>> adapters;
  for (int i = 0; i < kAdapters; ++i) {
    adapters.push_back(std::make_unique<Wired>());
    ASSERT_TRUE(adapters.back()->ok()) << adapters.back()->why();
  }
  enum class Ask { kLowestFree, kSamePort, kSameTty };
  struct Case {
    const char* what;
    Ask ask;
  };
  const Case cases[] = {
      {"each the lowest free port", Ask::kLowestFree},
      {"all --port 3", Ask::kSamePort},
      {"all the same tty", Ask::kSameTty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::unique_ptr<Child>> attaches;
    for (int i = 0; i < kAdapters; ++i) {
      std::vector<std::string> args = {KRVCTL_PATH, "attach",
                                       adapters[c.ask == Ask::kSameTty ? 0 : i]->tty()};
      if (c.ask == Ask::kSamePort) args.insert(args.end(), {"--port", "3"});
      attaches.push_back(std::make_unique<Child>(args));
    }
    std::vector<int> ports;
    int refused = 0;
    for (auto& attach : attaches) {
      const std::optional<int> status = attach->Wait();
      ASSERT_TRUE(status) << "did not end";
      if (Port(attach->out()) > 0) {
        EXPECT_EQ(*status, 0) << attach->err();
        ports.push_back(Port(attach->out()));
      } else if (c.ask == Ask::kSameTty && *status == 0) {
        EXPECT_NE(attach->out().find("COM1: is already attached to"), std::string::npos)
            << attach->out();
      } else {
        // Refused in so many words (the port taken, the tty held by another attach).
        EXPECT_EQ(*status, 1);
        EXPECT_EQ(attach->out(), "");
        EXPECT_TRUE(attach->err().starts_with("krvctl: ")) << attach->err();
        ++refused;
      }
    }
    std::sort(ports.begin(), ports.end());
    const std::vector<int> expected =
        c.ask == Ask::kLowestFree ? std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}
        : c.ask == Ask::kSamePort ? std::vector<int>{3}
                                  : std::vector<int>{1};
    EXPECT_EQ(ports, expected);
    if (c.ask != Ask::kSameTty) {
      EXPECT_EQ(refused, c.ask == Ask::kSamePort ? kAdapters - 1 : 0);
    }
    const std::vector<ActiveDriver> entries = Entries();
    EXPECT_EQ(entries.size(), expected.size());
    std::set<std::wstring> names;
    for (const ActiveDriver& e : entries) names.insert(e.name);
    EXPECT_EQ(names.size(), entries.size()) << "one entry a port";
    // Every port reaches an adapter of its own.
    std::set<fs::path> targets;
    for (int port : ports) {
      targets.insert(fs::read_symlink(Device(port)));
      Finished info = RunToEnd({KRVCTL_PATH, "--port", std::to_string(port), "info"});
      EXPECT_EQ(info.status, 0) << info.err;
      EXPECT_EQ(info.out, "port " + std::to_string(port) + "\nmodel KRV-MX10\n");
    }
    EXPECT_EQ(targets.size(), ports.size());
    for (int port : ports) {
      EXPECT_EQ(RunToEnd({KRVCTL_PATH, "detach", "COM" + std::to_string(port) + ":"}).status, 0);
    }
  }
}

// SIGINT or SIGTERM while attach or scan --probe waits for an answer that does not come: krvctl
// ends at once with 128 + the signal, the tty has its settings back, nothing is registered.
TEST_F(Races, ASignalWhileAskingATtyPutsItsSettingsBackAndRegistersNothing) {
  SocatPair silent;
  ASSERT_TRUE(silent.ok()) << silent.log();
  Settings tty(silent.second());
  ASSERT_TRUE(tty.ok());
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"attach", silent.second(), "--answer-within", "60000"},
       "krvctl: interrupted; nothing registered\n"},
      {{"scan", "--probe", silent.second(), "--answer-within", "60000"}, "krvctl: interrupted\n"},
  };
  for (int round = 0; round < kRepeats; ++round) {
    const Case& c = cases[round % 2];
    const int signal = round / 2 % 2 ? SIGTERM : SIGINT;
    SCOPED_TRACE("round " + std::to_string(round) + ": " + c.args[0] + ", signal " +
                 std::to_string(signal));
    const termios before = tty.SetPlain();
    std::vector<std::string> args = {KRVCTL_PATH};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Child krvctl(args);
    ASSERT_TRUE(WaitUntil([&] { return tty.AtAdapterSpeed(); })) << krvctl.err();
    krvctl.Signal(signal);
    ASSERT_EQ(krvctl.Wait(kEndsWithinMs), 128 + signal) << krvctl.err();
    EXPECT_EQ(krvctl.err(), c.err);
    EXPECT_EQ(krvctl.out(), "");
    EXPECT_TRUE(Same(tty.Now(), before)) << "the settings are not put back";
    EXPECT_TRUE(Entries().empty());
    EXPECT_FALSE(fs::exists(fs::symlink_status(Device(1))));
  }
}

// The watcher with silent ttys in its folder stops at once on a signal, in the middle of asking
// one of them, with every tty's settings put back.
TEST_F(Races, TheWatcherStopsAtOnceWhateverItIsAsking) {
  constexpr int kTtys = 4;
  const fs::path folder = m_root.path() / "by-id";
  fs::create_directories(folder);
  std::vector<std::unique_ptr<SocatPair>> pairs;
  std::vector<std::unique_ptr<Settings>> ttys;
  for (int i = 0; i < kTtys; ++i) {
    pairs.push_back(std::make_unique<SocatPair>());
    ASSERT_TRUE(pairs.back()->ok()) << pairs.back()->log();
    fs::create_symlink(pairs.back()->second(), folder / ("usb-silent-" + std::to_string(i)));
    ttys.push_back(std::make_unique<Settings>(pairs.back()->second()));
    ASSERT_TRUE(ttys.back()->ok());
  }
  auto anyAsked = [&] {
    return std::any_of(ttys.begin(), ttys.end(), [](auto& t) { return t->AtAdapterSpeed(); });
  };
  std::chrono::milliseconds slowest{0};
  for (int round = 0; round < kRepeats; ++round) {
    const int signal = round % 2 ? SIGTERM : SIGINT;
    SCOPED_TRACE("round " + std::to_string(round) + ", signal " + std::to_string(signal));
    std::vector<termios> before;
    for (auto& t : ttys) before.push_back(t->SetPlain());
    // Each tty would keep it a minute: all four, four minutes.
    Child watch({KRVCTL_PATH, "attach", "--watch", "--watch-folder", folder.string(),
                 "--answer-within", "60000"});
    ASSERT_TRUE(WaitUntil(anyAsked)) << watch.err();
    const auto signalled = SteadyClock::now();
    watch.Signal(signal);
    ASSERT_EQ(watch.Wait(kEndsWithinMs), 0) << watch.err();
    slowest = std::max(slowest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                    SteadyClock::now() - signalled));
    EXPECT_NE(watch.out().find("stopped watching"), std::string::npos) << watch.out();
    EXPECT_EQ(watch.err(), "");
    for (int i = 0; i < kTtys; ++i) {
      EXPECT_TRUE(Same(ttys[i]->Now(), before[i])) << "tty " << i << " keeps the adapter's settings";
    }
    EXPECT_TRUE(Entries().empty());
  }
  RecordProperty("slowest_stop_ms", static_cast<int>(slowest.count()));
}

// A capture cut off by a signal while its block comes in leaves the rest of the block on its
// way (here in socat, between the adapter and the program); the next command's connection
// drops it and gets its own answers.
TEST_F(Races, ACaptureCutOffInItsBlockDoesNotSpoilTheNextCommand) {
  SocatPair pair;
  ASSERT_TRUE(pair.ok()) << pair.log();
  // Paced as the real line: 8192 samples take 1.4 s to arrive, time enough for the signal.
  Child sim({KRVSIM_PATH, "--tty", pair.first(), "--register", pair.second(), "--verbose"});
  ASSERT_TRUE(sim.WaitForOutput("serving COM5:")) << sim.err();
  const fs::path csv = m_root.path() / "cut.csv";
  for (int round = 0; round < kRepeats; ++round) {
    const int signal = round % 2 ? SIGTERM : SIGINT;
    SCOPED_TRACE("round " + std::to_string(round) + ", signal " + std::to_string(signal));
    Child capture({KRVCTL_PATH, "capture", "--samples", "8192", "--csv", csv.string()});
    ASSERT_TRUE(sim.WaitForError("<- BB0\\r")) << capture.err();
    capture.Signal(signal);
    EXPECT_EQ(capture.Wait(kEndsWithinMs), 128 + signal) << capture.err();
    Finished info = RunToEnd({KRVCTL_PATH, "info"});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out, "port 5\nmodel KRV-MX10\n");
    EXPECT_EQ(info.err, "");
  }
}

}  // namespace
}  // namespace krv::test

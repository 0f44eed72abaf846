// krvctl attach, detach and the choice of adapter, as processes against krvsim serving on one
// end of a socat pair, the way a person wires a simulator to the programs without a cable.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/device_holders.h"
#include "platform/core/driver_entry.h"
#include "platform/core/registry.h"
#include "tests/sim/socat_pair.h"
#include "tests/sim/wired_adapter.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_root.h"

namespace krv::test {
namespace {

namespace fs = std::filesystem;

// Takes the arguments by value because the program's path is put in front of them, and returns
// only when krvctl has ended. A krvctl that must keep running, as with `--watch`, is started as a
// Child instead.
Finished Krvctl(std::vector<std::string> args) {
  args.insert(args.begin(), KRVCTL_PATH);
  return RunToEnd(args);
}

// Reads the list in the test's own process. A listing that fails is recorded as a test failure and
// then gives an empty list, so an expectation of no entries cannot hide the error.
std::vector<ActiveDriver> Entries() {
  auto entries = ListActiveDrivers();
  EXPECT_TRUE(entries) << ErrorMessageOf(entries);
  return entries ? entries.ReleaseValue() : std::vector<ActiveDriver>{};
}

// The simulated adapter these tests attach, of the model named.
struct Wired : WiredAdapter {
  explicit Wired(const std::string& model) : WiredAdapter(KRVSIM_PATH, model) {}
};

// Each test gets its own fixture and with it an empty root, which is why the port numbers in the
// expected texts can start at COM1: every time.
class Attach : public testing::Test {
 protected:
  // The colon belongs to the file name: port 7 gives `dev/COM7:` under the root.
  fs::path Device(int port) const {
    return m_root.path() / "dev" / ("COM" + std::to_string(port) + ":");
  }
  // Made before the test's body and destroyed after its locals, so the root outlives the adapters
  // and children started there.
  TempRoot m_root;
};

TEST_F(Attach, RegistersTheAnsweringAdapterAsTheCardsDriverAndDetachRemovesIt) {
  Wired adapter("KRV-AI10");
  ASSERT_TRUE(adapter.ok()) << adapter.why();
  // Checked before attaching, so that the single entry found later can only come from `attach`.
  EXPECT_TRUE(Entries().empty()) << "krvsim --tty registers nothing of its own";

  Finished attach = Krvctl({"attach", adapter.tty()});
  ASSERT_EQ(attach.status, 0) << attach.err;
  EXPECT_EQ(attach.out, "attached COM1: (KRV-AI10) on " + adapter.tty() + "\n");
  EXPECT_EQ(fs::read_symlink(Device(1)), adapter.tty());
  std::vector<ActiveDriver> entries = Entries();
  // Fatal, because the lines below index into the list.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].pnpId, L"VELMOR_DEVICES-KRV-AI10");
  EXPECT_EQ(entries[0].name, L"COM1:");
  EXPECT_FALSE(entries[0].pid) << "no process serves a real tty";

  // No port or tty is given: krvctl has to find the adapter through what `attach` registered.
  Finished info = Krvctl({"info"});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(info.out, "port 1\nmodel KRV-AI10\n");

  // Attaching the same tty twice is a success that changes nothing: status 0, another wording, and
  // still one entry.
  Finished again = Krvctl({"attach", adapter.tty()});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "COM1: is already attached to " + adapter.tty() + " (KRV-AI10)\n");
  EXPECT_EQ(Entries().size(), 1u);

  Finished detach = Krvctl({"detach", "COM1:"});
  EXPECT_EQ(detach.status, 0) << detach.err;
  EXPECT_EQ(detach.out, "detached COM1: (" + adapter.tty() + ")\n");
  EXPECT_TRUE(Entries().empty());
  // `symlink_status` looks at the link itself. A plain `exists` follows it and would also report a
  // link left dangling as absent.
  EXPECT_FALSE(fs::exists(fs::symlink_status(Device(1))));
  // With nothing left to detach the command is still well formed, hence 1 and not 2.
  Finished none = Krvctl({"detach", "COM1:"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "krvctl: nothing is attached as COM1:\n");
}

TEST_F(Attach, OnATtyWithNothingBehindItRegistersNothing) {
  SocatPair pair;
  ASSERT_TRUE(pair.ok()) << pair.log();
  // The other end of the pair has no adapter, so the probe can only run out of time. The limit
  // given here comes back in the message as "200 ms".
  Finished attach = Krvctl({"attach", pair.second(), "--answer-within", "200"});
  EXPECT_EQ(attach.status, 1);
  EXPECT_EQ(attach.out, "");
  EXPECT_EQ(attach.err, "krvctl: nothing on " + pair.second() +
                            " answers \"QU\" within 200 ms at 115200 baud 8N1 with RTS/CTS flow "
                            "control; nothing registered\n");
  EXPECT_TRUE(Entries().empty());
  EXPECT_FALSE(fs::exists(m_root.path() / "dev" / "COM1:"));
}

TEST_F(Attach, TakesTheLowestFreePortReplacingAStaleEntryAndKeepsToAGivenOne) {
  Wired first("KRV-MX10"), second("KRV-AO10");
  ASSERT_TRUE(first.ok() && second.ok()) << first.why() << second.why();
  // An adapter attached earlier as COM1: whose tty has gone since.
  {
    // The stale state has two halves, written by hand: the registry key named after the port
    // number, and the device link made further down.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"Drivers\\Active\\1", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (auto [name, value] : {std::pair{L"PnpId", L"VELMOR_DEVICES-KRV-AI10"},
                               std::pair{L"Name", L"COM1:"}}) {
      std::wstring text = value;
      // The size is in bytes and counts the terminating null: "COM1:" is stored as 6 wide
      // characters.
      RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                    static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    RegCloseKey(key);
    fs::create_directories(m_root.path() / "dev");
    // Making a link does not require its target to exist, so this one dangles from the start.
    fs::create_symlink("/dev/pts/no-such-tty", Device(1));
  }

  // COM1: has an entry, yet its link leads nowhere, so the port counts as free and is taken over
  // instead of COM2:.
  Finished one = Krvctl({"attach", first.tty()});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(one.out, "attached COM1: (KRV-MX10) on " + first.tty() + "\n");
  // A given port is used as it stands, although COM2: is lower and free.
  Finished seven = Krvctl({"attach", second.tty(), "--port", "7"});
  ASSERT_EQ(seven.status, 0) << seven.err;
  EXPECT_EQ(seven.out, "attached COM7: (KRV-AO10) on " + second.tty() + "\n");
  std::vector<ActiveDriver> entries = Entries();
  // The list is expected in port order: COM1: first, then COM7:.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].pnpId, L"VELMOR_DEVICES-KRV-MX10");
  EXPECT_EQ(entries[1].name, L"COM7:");
  EXPECT_EQ(fs::read_symlink(Device(1)), first.tty());

  // Both the tty and the port are in use here; the refusal must name the port that the tty already
  // has.
  Finished taken = Krvctl({"attach", first.tty(), "--port", "7"});
  EXPECT_EQ(taken.status, 1);
  EXPECT_NE(taken.err.find("is already attached as COM1:"), std::string::npos) << taken.err;

  // `detach` accepts the tty as well as the port name, and answers with both.
  Finished byTty = Krvctl({"detach", second.tty()});
  EXPECT_EQ(byTty.status, 0) << byTty.err;
  EXPECT_EQ(byTty.out, "detached COM7: (" + second.tty() + ")\n");
  ASSERT_EQ(Entries().size(), 1u);
  EXPECT_EQ(Entries()[0].name, L"COM1:");
}

// A device name link may lead to its tty by a relative path, taken from the link's folder.
TEST_F(Attach, DetachFindsATtyByItsDeviceNameLinkAbsoluteOrRelative) {
  // A plain file takes the place of the tty: detaching goes by names and links and needs no
  // adapter to answer.
  const fs::path tty = m_root.path() / "serial" / "ttyUSB3";
  fs::create_directories(tty.parent_path());
  fs::create_directories(m_root.path() / "dev");
  { std::ofstream{tty}; }
  struct Row {
    const char* what;
    fs::path target;
  };
  // The link lies in `dev`, so `../serial/ttyUSB3` leads to `serial/ttyUSB3` under the root.
  // Resolved from krvctl's working directory it would miss the file.
  const Row rows[] = {
      {"absolute", tty},
      {"relative", fs::path("..") / "serial" / "ttyUSB3"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Entry and link are made by hand, so that the row decides the form of the link's target.
    auto entry = DriverEntry::Register(L"VELMOR_DEVICES-KRV-AI10", 4, DriverEntry::Server::kNone);
    ASSERT_TRUE(entry) << ErrorMessageOf(entry);
    (*entry)->Keep();
    fs::create_symlink(row.target, Device(4));
    Finished detach = Krvctl({"detach", tty.string()});
    EXPECT_EQ(detach.status, 0) << detach.err;
    // The target is printed as the link holds it, not resolved: the second row gives
    // "(../serial/ttyUSB3)".
    EXPECT_EQ(detach.out, "detached COM4: (" + row.target.string() + ")\n");
    EXPECT_TRUE(Entries().empty());
    EXPECT_FALSE(fs::exists(fs::symlink_status(Device(4))));
    // Does nothing after a successful detach. After a failed one it clears the name, since
    // `create_symlink` throws if the link is still there.
    fs::remove(Device(4));
  }
}

TEST_F(Attach, LeavesAPortTheSimulatorServesAndRefusesToDetachIt) {
  Child sim({KRVSIM_PATH, "--wire", "fast", "--port", "1"});
  // The simulator must hold COM1: before `attach` looks for a port, or the adapter could be given
  // port 1.
  ASSERT_TRUE(sim.WaitForOutput("serving COM1:")) << sim.err();
  Wired adapter("KRV-MX10");
  ASSERT_TRUE(adapter.ok()) << adapter.why();
  Finished attach = Krvctl({"attach", adapter.tty()});
  EXPECT_EQ(attach.status, 0) << attach.err;
  EXPECT_EQ(attach.out, "attached COM2: (KRV-MX10) on " + adapter.tty() + "\n");
  // Unlike an adapter on a tty, this entry has a process behind it, so krvctl refuses with 1 and
  // names the pid to stop.
  Finished detach = Krvctl({"detach", "COM1:"});
  EXPECT_EQ(detach.status, 1);
  EXPECT_EQ(detach.err, "krvctl: COM1: is served by process " + std::to_string(sim.pid()) +
                            ": stop that program instead\n");
}

TEST_F(Attach, ASecondAdapterIsChosenByPortOrByTty) {
  Wired first("KRV-AI10"), second("KRV-AO10"), loose("KRV-MX10");
  ASSERT_TRUE(first.ok() && second.ok() && loose.ok()) << first.why() << second.why();
  // The order fixes the ports: `first` becomes COM1:, `second` COM2:, and `loose` stays
  // unattached.
  ASSERT_EQ(Krvctl({"attach", first.tty()}).status, 0);
  ASSERT_EQ(Krvctl({"attach", second.tty()}).status, 0);
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // The adapter options may stand before or after the command. A tty that is attached reports its
  // port, one that is not reports 0. The last row runs two commands in one call, whose output must
  // follow in the same order.
  const Case cases[] = {
      {{"info"}, "port 1\nmodel KRV-AI10\n"},  // the port finder's first
      {{"--port", "2", "info"}, "port 2\nmodel KRV-AO10\n"},
      {{"info", "--port", "2"}, "port 2\nmodel KRV-AO10\n"},
      {{"info", "--device", first.tty()}, "port 1\nmodel KRV-AI10\n"},
      {{"--device", loose.tty(), "info"}, "port 0\nmodel KRV-MX10\n"},  // attached nowhere
      {{"--device", second.tty(), "da", "0", "1.0", "info"}, "DA0 code 1685\nport 2\nmodel KRV-AO10\n"},
  };
  for (const Case& c : cases) {
    Finished run = Krvctl(c.args);
    EXPECT_EQ(run.status, 0) << c.args[0] << run.err;
    EXPECT_EQ(run.out, c.out) << c.args[0] << " " << c.args[1];
  }
  // Both options name the same adapter and are refused all the same: the combination is the
  // mistake, not a contradiction between them.
  Finished both = Krvctl({"--port", "1", "--device", first.tty(), "info"});
  EXPECT_EQ(both.status, 2) << "a usage error";
}

TEST_F(Attach, ScanListsTheAttachedAndProbesTheRestLeavingHeldOnesAndSettingsAlone) {
  Wired attached("KRV-AI10"), loose("KRV-AO10");
  SocatPair silent, held;
  ASSERT_TRUE(attached.ok() && loose.ok() && silent.ok() && held.ok()) << attached.why();
  ASSERT_EQ(Krvctl({"attach", attached.tty()}).status, 0);
  // A line someone set to 9600 7E1 stays so.
  int fd = open(loose.tty().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  termios before{};
  tcgetattr(fd, &before);
  // CSIZE is a mask of several bits and has to be cleared before CS7 is set, or the old size would
  // mix with the new one.
  before.c_cflag = (before.c_cflag & ~CSIZE) | CS7 | PARENB;
  cfsetspeed(&before, B9600);
  tcsetattr(fd, TCSANOW, &before);
  // Read back, because `tcsetattr` reports success even if the driver took only part of the
  // request. What the tty really holds is what must survive the scan.
  tcgetattr(fd, &before);
  // With `--no-fork` flock becomes the sleep itself, so the process that holds the tty is this
  // child and no grandchild is left behind.
  Child holder({"/usr/bin/flock", "--no-fork", "--nonblock", held.second(), "/bin/sleep", "60"});
  // Waits up to 10 seconds for the holder to have the tty open; scanning earlier could find it
  // free and report "silent" instead of "held". If the time runs out, the expectation on the
  // output below fails.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       ProcessesHolding(held.second()).empty() && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  // Without `--probe` only the attached adapter is listed; the loose one goes unmentioned.
  Finished listed = Krvctl({"scan"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, "COM1: KRV-AI10 " + attached.tty() + " answers\n");
  Finished probed =
      Krvctl({"scan", "--probe", attached.tty(), loose.tty(), silent.second(), held.second()});
  EXPECT_EQ(probed.status, 0) << probed.err;
  // The attached tty is also among those to probe but appears once. The others follow in the order
  // of the command line.
  EXPECT_EQ(probed.out, "COM1: KRV-AI10 " + attached.tty() + " answers\n" +  //
                            "- KRV-AO10 " + loose.tty() + " answers (not attached)\n" +
                            "- - " + silent.second() + " silent\n" +  //
                            "- - " + held.second() + " held\n");
  // The counterpart to the settings read before the scan: probing must put back any flags and
  // speed it changed.
  termios after{};
  tcgetattr(fd, &after);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(cfgetospeed(&after), B9600);
  close(fd);
  EXPECT_EQ(Entries().size(), 1u) << "probing registers nothing";
}

TEST_F(Attach, WatchAttachesATtyAsItAppearsInAWatchedFolderAndDetachesItWhenItGoes) {
  Wired adapter("KRV-MX10");
  ASSERT_TRUE(adapter.ok()) << adapter.why();
  const fs::path folder = m_root.path() / "by-id";
  fs::create_directories(folder);
  Child watch({KRVCTL_PATH, "attach", "--watch", "--watch-folder", folder.string()});
  // The link may be made only once the watcher says it is watching, so that what is tested is a
  // tty appearing, not one found at the start.
  ASSERT_TRUE(watch.WaitForOutput("watching " + folder.string())) << watch.err();
  EXPECT_TRUE(Entries().empty());

  const fs::path plugged = folder / "usb-Velmor_KRV-MX10-if00";
  fs::create_symlink(adapter.tty(), plugged);
  // The watcher works in its own process, so its line is awaited before the registry is looked at.
  // It names the link in the folder, not the tty behind it.
  ASSERT_TRUE(watch.WaitForOutput("attached COM1: (KRV-MX10) on " + plugged.string()))
      << watch.err();
  ASSERT_EQ(Entries().size(), 1u);
  EXPECT_EQ(Entries()[0].pnpId, L"VELMOR_DEVICES-KRV-MX10");
  Finished info = Krvctl({"info"});
  EXPECT_EQ(info.out, "port 1\nmodel KRV-MX10\n") << info.err;

  // Removing the link plays the unplugging; the simulated adapter itself runs on.
  fs::remove(plugged);
  ASSERT_TRUE(watch.WaitForOutput("detached COM1:")) << watch.err();
  EXPECT_TRUE(Entries().empty());
  EXPECT_FALSE(fs::exists(fs::symlink_status(Device(1))));

  // For the watcher a SIGTERM is the ordinary way to end, hence 0, where an interrupted capture
  // gives 128 plus the signal's number.
  watch.Signal(SIGTERM);
  EXPECT_EQ(watch.Wait(), 0) << watch.err();
  EXPECT_NE(watch.out().find("stopped watching"), std::string::npos);
}

// udev makes /dev/serial/by-id with the first USB adapter and removes it with the last: the
// watcher waits for the folder from a parent, and again once it has gone.
TEST_F(Attach, WatchWaitsForAFolderThatIsNotThereYetAndForItAgainAfterItGoes) {
  Wired adapter("KRV-MX10");
  ASSERT_TRUE(adapter.ok()) << adapter.why();
  // Neither `serial` nor `by-id` exists yet, so the nearest folder the watcher can wait from lies
  // two levels above the link.
  const fs::path serial = m_root.path() / "serial";
  const fs::path folder = serial / "by-id";
  Child watch({KRVCTL_PATH, "attach", "--watch", "--watch-folder", folder.string()});
  ASSERT_TRUE(watch.WaitForOutput("waiting for " + folder.string() + " to appear"))
      << watch.err();

  const fs::path plugged = folder / "usb-Velmor_KRV-MX10-if00";
  // The second round shows that the watcher recovers fully: it sees the folder come back, and
  // COM1: is free to be given again.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Both levels appear at once and the link right after, so it may already be there when the
    // watcher first looks into the folder; it must be attached in that case too.
    fs::create_directories(folder);
    fs::create_symlink(adapter.tty(), plugged);
    ASSERT_TRUE(watch.WaitForOutput("attached COM1: (KRV-MX10) on " + plugged.string()))
        << watch.out() << watch.err();
    EXPECT_EQ(Entries().size(), 1u);

    // Takes away link, folder and parent together. The link is removed without being followed, so
    // the adapter's tty stays for the next round.
    fs::remove_all(serial);
    ASSERT_TRUE(watch.WaitForOutput("detached COM1:")) << watch.err();
    EXPECT_TRUE(Entries().empty());
    // Said again (the waits look on from the last line found).
    ASSERT_TRUE(watch.WaitForOutput("waiting for " + folder.string() + " to appear"))
        << watch.out() << watch.err();
  }
  // The signal arrives while the watcher is waiting for the folder, the other state in which it
  // must end with 0.
  watch.Signal(SIGTERM);
  EXPECT_EQ(watch.Wait(), 0) << watch.err();
}

}  // namespace
}  // namespace krv::test

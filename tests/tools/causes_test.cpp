// Why a port does not open, said on stderr beside the application's own box: each cause set
// up for real (a tty of another user's with the programs run as nobody, a dangling device
// name, a held port, a root that cannot be written, a tty with nothing behind it), checked in
// KRVMX10 and krvctl, each for its line and its exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/device_holders.h"
#include "platform/core/device_link.h"
#include "platform/core/driver_entry.h"
#include "tests/sim/socat_pair.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_root.h"

namespace krv::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNobody = "65534";

// The programs as root has them, or (as `user`) through setpriv as another user.
Finished RunAs(const std::string& user, std::vector<std::string> args) {
  if (!user.empty()) {
    args.insert(args.begin(), {"/usr/bin/setpriv", "--reuid=" + user, "--regid=" + user,
                               "--clear-groups", "--"});
  }
  return RunToEnd(args, 20000);
}

// A copy of the programs and the port finder where any user may run them.
class Programs {
 public:
  explicit Programs(const fs::path& top) : m_top(top) {
    fs::create_directories(top / "bin");
    fs::create_directories(top / "lib");
    fs::copy_file(KRVMX10_PATH, top / "bin" / "KRVMX10");
    fs::copy_file(KRVCTL_PATH, top / "bin" / "krvctl");
    fs::copy_file(fs::path(KRVMX10_PATH).parent_path().parent_path() / "lib" / "libKrvmx10.so",
                  top / "lib" / "libKrvmx10.so");
    for (const fs::path& p : {top, top / "bin", top / "lib"}) {
      fs::permissions(p, fs::perms::all, fs::perm_options::add);
    }
  }
  std::vector<std::string> Krvmx10() const {
    return {(m_top / "bin" / "KRVMX10").string(), "--headless", "--exit-after", "5"};
  }
  std::vector<std::string> Krvctl() const { return {(m_top / "bin" / "krvctl").string(), "info"}; }

 private:
  fs::path m_top;
};

// COM5: registered as the card's driver registers it, its device name leading to `tty`.
void Register(const std::string& tty) {
  auto entry = DriverEntry::Register(L"VELMOR_DEVICES-KRV-MX10", 5, DriverEntry::Server::kNone);
  ASSERT_TRUE(entry) << ErrorMessageOf(entry);
  auto link = DeviceLink::Create(5, tty);
  ASSERT_TRUE(link) << ErrorMessageOf(link);
  (*entry)->Keep();
  (*link)->Keep();
}

struct Case {
  const char* name;
  // Prepares the case in the root; returns the user to run as ("" = root) and the line
  // expected after "PROGRAM: ".
  std::function<std::pair<std::string, std::string>(const fs::path& root)> setUp;
  int krvmx10Exit;
};

class Causes : public testing::Test {
 protected:
  void Check(const Case& c) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    fs::permissions(root.path(), fs::perms::all, fs::perm_options::add);
    Programs programs(root.path() / "programs");
    fs::path state = root.path() / "state";
    fs::create_directories(state);
    fs::permissions(state, fs::perms::all, fs::perm_options::add);
    setenv("KRV_ROOT", state.c_str(), 1);
    auto [user, line] = c.setUp(state);
    if (HasFailure()) return;
    Finished app = RunAs(user, programs.Krvmx10());
    EXPECT_EQ(app.status, c.krvmx10Exit) << app.err;
    EXPECT_NE(app.err.find("KRVMX10: " + line + "\n"), std::string::npos) << app.err;
    EXPECT_NE(app.err.find("message box: "), std::string::npos) << "the box stays: " << app.err;
    Finished ctl = RunAs(user, programs.Krvctl());
    EXPECT_EQ(ctl.status, 1) << ctl.err;
    EXPECT_NE(ctl.err.find("krvctl: " + line + "\n"), std::string::npos) << ctl.err;
  }
};

TEST_F(Causes, EachIsNamedOnStderrWithItsFix) {
  ASSERT_EQ(geteuid(), 0u) << "the permission and read-only cases run the programs as nobody";
  SocatPair pair, silent;
  ASSERT_TRUE(pair.ok() && silent.ok()) << pair.log() << silent.log();
  std::unique_ptr<Child> holder;
  const Case cases[] = {
      {"no adapter",
       [](const fs::path&) {
         return std::pair<std::string, std::string>{
             "", "no adapter is attached: plug one in and run `krvctl attach TTY`, or start "
                 "`krvsim`"};
       },
       1},
      {"dangling device name",
       [](const fs::path& root) {
         Register("/dev/pts/no-such-tty");
         return std::pair<std::string, std::string>{
             "", "COM5: (" + (root / "dev" / "COM5:").string() +
                     ") links to /dev/pts/no-such-tty, which is gone: plug the adapter in again, "
                     "or `krvctl detach COM5:`"};
       },
       1},
      {"tty of another user's",
       [&](const fs::path& root) {
         Register(pair.second());
         chown(pair.second().c_str(), 0, 0);
         chmod(pair.second().c_str(), 0600);
         fs::permissions(root, fs::perms::all, fs::perm_options::add);
         for (const fs::directory_entry& e : fs::directory_iterator(root)) {
           if (e.is_regular_file()) fs::permissions(e.path(), fs::perms::all, fs::perm_options::add);
         }
         return std::pair<std::string, std::string>{
             kNobody, "COM5: permission denied on " + pair.second() +
                          " (owner root, group root, mode 0600): only its owner may use it: give "
                          "it a group, e.g. `sudo chgrp dialout " +
                          pair.second() + " && sudo chmod g+rw " + pair.second() +
                          "`, join it with `sudo usermod -aG dialout $USER`, then log in again"};
       },
       1},
      {"held port",
       [&](const fs::path&) {
         Register(silent.second());
         // flock locks the tty, then becomes sleep (no fork: the lock goes with the process).
         holder = std::make_unique<Child>(std::vector<std::string>{
             "/usr/bin/flock", "--no-fork", "--nonblock", silent.second(), "/bin/sleep", "60"});
         auto locked = [&] {
           auto holders = ProcessesHolding(silent.second());
           return holders.size() == 1 && holders[0].command == "sleep";
         };
         for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
              !locked() && std::chrono::steady_clock::now() < until;) {
           std::this_thread::sleep_for(std::chrono::milliseconds(5));
         }
         EXPECT_TRUE(locked()) << holder->err();
         return std::pair<std::string, std::string>{
             "", "COM5: " + silent.second() + " is held by another program: process " +
                     std::to_string(holder->pid()) + " (sleep)"};
       },
       1},
      {"silent tty",
       [&](const fs::path&) {
         holder.reset();
         Register(silent.second());
         return std::pair<std::string, std::string>{
             "", "the adapter on COM5: (" + silent.second() +
                     ") does not answer \"QU\" at 115200 baud 8N1 with RTS/CTS flow control"};
       },
       0},  // the program goes on without a model, as the handheld's did
      {"root not writable",
       [](const fs::path& root) {
         fs::permissions(root, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
         return std::pair<std::string, std::string>{
             kNobody, "KRV_ROOT " + root.string() + " is not writable: Permission denied"};
       },
       1},
  };
  for (const Case& c : cases) Check(c);
}

}  // namespace
}  // namespace krv::test

// krvctl attach TTY | --watch: the command line of attach.h's and watch.h's work.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/krvctl/attach.h"
#include "tools/krvctl/command.h"
#include "tools/krvctl/interrupts.h"
#include "tools/krvctl/watch.h"

namespace krv::krvctl {
namespace {

// Add() binds the options to the members and Run() reads them, so the object must outlive the
// parsing. Run() then either watches folders until stopped or attaches the one TTY.
class AttachCommand : public DeviceCommand {
 public:
  CLI::App* Add(CLI::App& app) override {
    CLI::App* attach = app.add_subcommand(
        "attach",
        "register the adapter on TTY as the card's driver did: ask \"QU\" and, when an adapter "
        "answers, link KRV_ROOT/dev/COMn: to TTY and add its HKLM\\Drivers\\Active key. TTY may "
        "be an adapter on another machine, rfc2217://HOST:PORT (ser2net's telnet(rfc2217) "
        "accepter) or tcp://HOST:PORT (a raw one): the link's target is then that address");
    CLI::Option* tty = attach->add_option(
        "TTY", m_tty, "the serial device, e.g. /dev/ttyUSB0, or rfc2217://bench-pi:7000");
    CLI::Option* watch = attach->add_flag(
        "--watch", m_watch,
        "instead of one TTY: attach each adapter as its tty appears and detach it when it goes "
        "(inotify on /dev/serial/by-id and /dev's ttyUSB* and ttyACM*), until SIGINT or SIGTERM");
    attach->add_option("--watch-folder", m_watchFolders,
                       "with --watch: watch this folder (every entry counts) instead, or wait "
                       "for it to appear; may be given more than once")
        ->needs(watch);
    // TTY and --watch shut each other out, and neither is marked as required; Run() catches the
    // case where both are missing.
    tty->excludes(watch);
    // The same 1 to 255 that the search for a free port covers.
    attach->add_option("--port", m_port, "register as COMn: (default: the lowest free n)")
        ->check(CLI::Range(1, 255));
    attach->add_option("--answer-within", m_timeoutMs, "milliseconds to wait for the answer")
        ->check(CLI::Range(1, 60000))
        ->capture_default_str();
    return attach;
  }

  int Run(std::ostream& out, std::ostream& err) override {
    if (m_watch) {
      // An empty list means that no --watch-folder was given, and the default folders are used;
      // folders that are named replace the defaults and are not added to them.
      std::vector<std::filesystem::path> folders(m_watchFolders.begin(), m_watchFolders.end());
      return Watch(folders.empty() ? DefaultWatchFolders() : folders, m_timeoutMs, out, err);
    }
    if (m_tty.empty()) {
      err << "krvctl: attach needs a TTY or --watch" << std::endl;
      // 2 is the status for a usage error, apart from the 1 of an attach that failed.
      return 2;
    }
    // Attach returns 1 without a message when a signal ends the probe, so the words for that case
    // are handed over here.
    return Interruptible([&] { return Attach(m_tty, m_port, m_timeoutMs, out, err); },
                         "; nothing registered", err);
  }

 private:
  std::string m_tty;
  bool m_watch = false;
  std::vector<std::string> m_watchFolders;
  // Unset means the lowest free port, which is chosen only at registration, under the port lock.
  std::optional<int> m_port;
  int m_timeoutMs = 1000;
};

}  // namespace

std::unique_ptr<DeviceCommand> MakeAttachCommand() { return std::make_unique<AttachCommand>(); }

}  // namespace krv::krvctl

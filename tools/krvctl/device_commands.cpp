/*
 * Declares attach, detach and scan on the CLI11 app and, after the parse, runs the one that was
 * given. The constructor binds the options to members, so the object has to stay in place through
 * the parse; Run then reads those members and picks its branch by comparing the command's pointer
 * with the three kept ones. Attaching one tty and scanning go through Interruptible, which turns a
 * caught signal into the exit code, while watching and detaching are called directly.
 */
#include "tools/krvctl/device_commands.h"

#include <functional>

#include "tools/krvctl/attach.h"
#include "tools/krvctl/interrupts.h"
#include "tools/krvctl/progress.h"
#include "tools/krvctl/scan.h"
#include "tools/krvctl/watch.h"

namespace krv::krvctl {
namespace {

// Attach and scan ask ttys: SIGINT or SIGTERM ends the question at once, the tty's settings
// put back, and krvctl with 128 + the signal's number. `unfinished` follows "interrupted" when
// the command did not get to its end.
int Interruptible(const std::function<int()>& command, const std::string& unfinished,
                  std::ostream& err) {
  // Has to live until the return: its destructor puts the old handlers back and forgets the
  // signal, and ExitStatus still needs the number, e.g. SIGINT (2) gives 130 and SIGTERM (15)
  // gives 143.
  Interrupts interrupts;
  const int code = command();
  if (!interrupts.Interrupted()) return code;
  err << "krvctl: interrupted" << (code == 0 ? "" : unfinished) << std::endl;
  return interrupts.ExitStatus();
}

}  // namespace

DeviceCommands::DeviceCommands(CLI::App& app) {
  m_attach = app.add_subcommand(
      "attach",
      "register the adapter on TTY as the card's driver did: ask \"QU\" and, when an adapter "
      "answers, link KRV_ROOT/dev/COMn: to TTY and add its HKLM\\Drivers\\Active key");
  CLI::Option* tty = m_attach->add_option("TTY", m_tty, "the serial device, e.g. /dev/ttyUSB0");
  CLI::Option* watch = m_attach->add_flag(
      "--watch", m_watch,
      "instead of one TTY: attach each adapter as its tty appears and detach it when it goes "
      "(inotify on /dev/serial/by-id and /dev's ttyUSB* and ttyACM*), until SIGINT or SIGTERM");
  m_attach->add_option("--watch-folder", m_watchFolders,
                       "with --watch: watch this folder (every entry counts) instead, or wait "
                       "for it to appear; may be given more than once")
      ->needs(watch);
  tty->excludes(watch);
  m_attach->add_option("--port", m_port, "register as COMn: (default: the lowest free n)")
      ->check(CLI::Range(1, 255));
  m_attach->add_option("--answer-within", m_timeoutMs, "milliseconds to wait for the answer")
      ->check(CLI::Range(1, 60000))
      ->capture_default_str();

  m_detach = app.add_subcommand(
      "detach", "remove an attached adapter's device name and driver key, by port or by tty");
  m_detach->add_option("WHAT", m_detachWhat, "COMn: or the tty, e.g. COM1: or /dev/ttyUSB0")
      ->required();

  m_scan = app.add_subcommand(
      "scan",
      "list the attached adapters (port, model, tty, whether it answers now); with --probe also "
      "ask \"QU\" on every serial device present that is not attached, leaving alone any that "
      "another program holds and its settings as they were. A table on a terminal, otherwise "
      "one line a device: PORT MODEL TTY STATE");
  m_scan->add_flag("--probe", m_probe, "also ask the serial devices that are not attached");
  m_scan->add_option("--answer-within", m_scanTimeoutMs, "milliseconds to wait for each answer")
      ->check(CLI::Range(1, 60000))
      ->capture_default_str();
  m_scan->add_option("TTY", m_scanDevices,
                     "with --probe: these devices instead of /dev/serial/by-id and the USB, ACM "
                     "and built-in ttys");
}

std::optional<int> DeviceCommands::Run(const CLI::App* command, std::ostream& out,
                                       std::ostream& err) const {
  // Tested before the plain attach, since both arrive as m_attach and only the flag tells them
  // apart. Folders named with --watch-folder replace the default ones rather than add to them.
  if (command == m_attach && m_watch) {
    std::vector<std::filesystem::path> folders(m_watchFolders.begin(), m_watchFolders.end());
    return Watch(folders.empty() ? DefaultWatchFolders() : folders, m_timeoutMs, out, err);
  }
  if (command == m_attach) {
    // TTY is not marked as required in the parser because --watch stands in for it, so a line with
    // neither gets this far and ends as a usage error.
    if (m_tty.empty()) {
      err << "krvctl: attach needs a TTY or --watch" << std::endl;
      return 2;
    }
    return Interruptible([&] { return Attach(m_tty, m_port, m_timeoutMs, out, err); },
                         "; nothing registered", err);
  }
  if (command == m_detach) return Detach(m_detachWhat, out, err);
  if (command == m_scan) {
    ScanOptions options;
    options.probe = m_probe;
    options.timeoutMs = m_scanTimeoutMs;
    for (const std::string& d : m_scanDevices) options.devices.emplace_back(d);
    options.table = IsTerminal(out);
    // With the empty suffix an interrupted scan reports just "interrupted", whatever code Scan
    // returned.
    return Interruptible([&] { return Scan(options, out, err); }, "", err);
  }
  // Not one of the three: nullopt, unlike an exit code, leaves the command to the caller.
  return std::nullopt;
}

}  // namespace krv::krvctl

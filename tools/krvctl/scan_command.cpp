// krvctl scan [--probe]: the command line of scan.h's work.
#include <string>
#include <vector>

#include "tools/krvctl/command.h"
#include "tools/krvctl/interrupts.h"
#include "tools/krvctl/progress.h"
#include "tools/krvctl/scan.h"

namespace krv::krvctl {
namespace {

// Add hands CLI11 references to the members, which it fills while parsing, so the object must
// outlive the parse and Run must come after it. Run copies the values into ScanOptions and leaves
// the work to Scan.
class ScanCommand : public DeviceCommand {
 public:
  CLI::App* Add(CLI::App& app) override {
    CLI::App* scan = app.add_subcommand(
        "scan",
        "list the attached adapters (port, model, tty, whether it answers now); with --probe "
        "also ask \"QU\" on every serial device present that is not attached, leaving alone any "
        "that another program holds and its settings as they were. A table on a terminal, "
        "otherwise one line a device: PORT MODEL TTY STATE");
    scan->add_flag("--probe", m_probe, "also ask the serial devices that are not attached");
    // A value outside 1 to 60000 is refused while parsing, before Run is called.
    scan->add_option("--answer-within", m_timeoutMs, "milliseconds to wait for each answer")
        ->check(CLI::Range(1, 60000))
        ->capture_default_str();
    // Scan looks at this list only when --probe is set.
    scan->add_option("TTY", m_devices,
                     "with --probe: these devices instead of /dev/serial/by-id and the USB, ACM "
                     "and built-in ttys");
    return scan;
  }

  int Run(std::ostream& out, std::ostream& err) override {
    ScanOptions options;
    options.probe = m_probe;
    options.timeoutMs = m_timeoutMs;
    for (const std::string& d : m_devices) options.devices.emplace_back(d);
    // Tested on the stream passed in, so output written to anything but a terminal gets the plain
    // lines.
    options.table = IsTerminal(out);
    return Interruptible([&] { return Scan(options, out, err); }, "", err);
  }

 private:
  bool m_probe = false;
  // Run always copies this over ScanOptions::timeoutMs, so this default is the one that counts
  // here.
  int m_timeoutMs = 200;
  std::vector<std::string> m_devices;
};

}  // namespace

std::unique_ptr<DeviceCommand> MakeScanCommand() { return std::make_unique<ScanCommand>(); }

}  // namespace krv::krvctl

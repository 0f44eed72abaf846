// krvctl detach WHAT: the command line of attach.h's Detach.
#include <string>

#include "tools/krvctl/attach.h"
#include "tools/krvctl/command.h"

namespace krv::krvctl {
namespace {

// Keeps the WHAT argument from Add until Run, which hands it to Detach as typed and returns that
// function's exit code. As a DeviceCommand it runs and returns before krvctl's Run would create a
// Session.
class DetachCommand : public DeviceCommand {
 public:
  CLI::App* Add(CLI::App& app) override {
    CLI::App* detach = app.add_subcommand(
        "detach", "remove an attached adapter's device name and driver key, by port or by tty");
    detach
        ->add_option("WHAT", m_what, "COMn: or the tty or address, e.g. COM1: or /dev/ttyUSB0")
        ->required();
    return detach;
  }

  int Run(std::ostream& out, std::ostream& err) override { return Detach(m_what, out, err); }

 private:
  std::string m_what;
};

}  // namespace

std::unique_ptr<DeviceCommand> MakeDetachCommand() { return std::make_unique<DetachCommand>(); }

}  // namespace krv::krvctl

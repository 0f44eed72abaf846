#include "tools/krvctl/krvctl.h"

#include <CLI/CLI.hpp>
#include <map>

#include "tools/cli/exit_status.h"
#include "tools/krvctl/command.h"
#include "tools/krvctl/session.h"
#include "tools/krvctl/version.h"

namespace krv::krvctl {
namespace {

// The program's own options, description and help, with `target` holding --port and --device.
void Describe(CLI::App& app, Target& target) {
  app.description(
      "Drives a KRV adapter from the shell: the adapter is found, opened and "
      "identified as the application does (Krvmx10.dll, HKLM\\Drivers\\Active in "
      "KRV_ROOT), which resets it. Different commands may follow one another on one "
      "connection, e.g. \"krvctl da 0 1.2 read\" or \"krvctl gpio set C 1 get D\"; the "
      "first failure ends the run. "
      "Failures print \"message box: TEXT\" or \"krvctl: ...\" on stderr.");
  app.require_subcommand(1, 0);
  app.set_version_flag("--version", VersionText(), "print the version and the libraries, and exit");
  // One help with every subcommand's options (the manual page is made from it).
  app.set_help_flag();
  app.set_help_all_flag("-h,--help", "print this help, with every subcommand's options, and exit");
  app.footer(std::string(cli::kExitStatusHelp) +
             " SIGINT or SIGTERM end krvctl at once (a run is stopped with HL first), with "
             "130 or 143; \"attach --watch\", which runs until one comes, they end with 0.");

  CLI::Option* portOption =
      app.add_option("--port", target.port,
                     "talk to the adapter registered as COMn: instead of the port finder's")
          ->check(CLI::Range(1, 255));
  app.add_option("--device", target.device,
                 "talk to the adapter on this tty, opened directly, e.g. /dev/ttyUSB0, or served "
                 "over the network: rfc2217://HOST:PORT or tcp://HOST:PORT")
      ->excludes(portOption);
}

// The commands' subcommands added to `app`, each found again from what the parse gives.
struct Parsed {
  std::map<const CLI::App*, Command*> session;
  std::map<const CLI::App*, DeviceCommand*> device;
};

Parsed AddCommands(CLI::App& app, const CommandTable& commands) {
  Parsed parsed;
  for (const auto& command : commands.session) {
    CLI::App* sub = command->Add(app);
    // --port and --device may also follow the command: "krvctl info --port 2".
    sub->fallthrough();
    for (CLI::App* nested : sub->get_subcommands({})) nested->fallthrough();
    parsed.session[sub] = command.get();
  }
  for (const auto& command : commands.device) parsed.device[command->Add(app)] = command.get();
  return parsed;
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CLI::App app{"", "krvctl"};
  Target target;
  Describe(app, target);
  const CommandTable commands = MakeCommands();
  const Parsed parsed = AddCommands(app, commands);

  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& e) {
    return cli::ParseErrorExit(app, e, out, err);
  }

  // A device command runs on its own, whatever else the line holds.
  for (CLI::App* command : app.get_subcommands()) {
    if (auto device = parsed.device.find(command); device != parsed.device.end()) {
      return device->second->Run(out, err);
    }
  }
  Session session(out, err, target);
  for (CLI::App* command : app.get_subcommands()) {
    const int code = parsed.session.at(command)->Run(session);
    // A command that a signal cut short may not have said so itself.
    if (session.Interrupted()) return session.EndInterrupted();
    if (code != 0) return code;
  }
  return 0;
}

}  // namespace krv::krvctl

// One krvctl command: its subcommand with its options, and what it does once the command line
// is parsed. Every command is one entry of the table in command_table.cpp, in the order of
// --help; adding one is its own file and its line there.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>
#include <vector>

#include "tools/krvctl/session.h"

namespace krv::krvctl {

// A command on the run's adapter connection; several follow one another on one connection,
// the first failure ending the run.
class Command {
 public:
  virtual ~Command() = default;
  // Adds the subcommand and its options to `app`; the options are held by the command.
  virtual CLI::App* Add(CLI::App& app) = 0;
  // The program's exit status (tools/cli/exit_codes.h; 128 + N after signal N), its message
  // already printed (Session::Fail and its siblings). The status is what a shell or a script
  // reads of krvctl, so it is the one result a command gives, rather than an ErrorOr that main
  // would turn into it.
  virtual int Run(Session& s) = 0;
};

// A command that manages the adapters' device names rather than talks to one adapter (attach,
// detach, scan): it runs on its own, not chained after others, and without a session.
class DeviceCommand {
 public:
  virtual ~DeviceCommand() = default;
  virtual CLI::App* Add(CLI::App& app) = 0;
  // The exit status, as Command::Run's.
  virtual int Run(std::ostream& out, std::ostream& err) = 0;
};

struct CommandTable {
  std::vector<std::unique_ptr<Command>> session;
  std::vector<std::unique_ptr<DeviceCommand>> device;
};

// Every command, in the order of --help (the session ones first).
CommandTable MakeCommands();

// The commands' factories, each in its command's file.
std::unique_ptr<Command> MakeInfoCommand();
std::unique_ptr<Command> MakeReadCommand();
std::unique_ptr<Command> MakeCaptureCommand();
std::unique_ptr<Command> MakeShowCommand();
std::unique_ptr<Command> MakeDaCommand();
std::unique_ptr<Command> MakeGpioCommand();
std::unique_ptr<DeviceCommand> MakeAttachCommand();
std::unique_ptr<DeviceCommand> MakeDetachCommand();
std::unique_ptr<DeviceCommand> MakeScanCommand();

}  // namespace krv::krvctl

#include "tools/krvctl/krvctl.h"

#include <CLI/CLI.hpp>

#include "tools/cli/exit_status.h"
#include "tools/krvctl/capture_output.h"
#include "tools/krvctl/commands.h"
#include "tools/krvctl/device_commands.h"
#include "tools/krvctl/series.h"
#include "tools/krvctl/session.h"
#include "tools/krvctl/show.h"
#include "tools/krvctl/version.h"

namespace krv::krvctl {

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CLI::App app{
      "Drives a KRV adapter from the shell: the adapter is found, opened and "
      "identified as the application does (Krvmx10.dll, HKLM\\Drivers\\Active in "
      "KRV_ROOT), which resets it. Different commands may follow one another on one "
      "connection, e.g. \"krvctl da 0 1.2 read\" or \"krvctl gpio set C 1 get D\"; the "
      "first failure ends the run. "
      "Failures print \"message box: TEXT\" or \"krvctl: ...\" on stderr.",
      "krvctl"};
  app.require_subcommand(1, 0);
  app.set_version_flag("--version", VersionText(), "print the version and the libraries, and exit");
  // One help with every subcommand's options (the manual page is made from it).
  app.set_help_flag();
  app.set_help_all_flag("-h,--help", "print this help, with every subcommand's options, and exit");
  app.footer(std::string(cli::kExitStatusHelp) +
             " SIGINT or SIGTERM end krvctl at once (a run is stopped with HL first), with "
             "130 or 143; \"attach --watch\", which runs until one comes, they end with 0.");

  Target target;
  CLI::Option* portOption =
      app.add_option("--port", target.port,
                     "talk to the adapter registered as COMn: instead of the port finder's")
          ->check(CLI::Range(1, 255));
  app.add_option("--device", target.device,
                 "talk to the adapter on this tty, opened directly, e.g. /dev/ttyUSB0")
      ->excludes(portOption);

  CLI::App* info = app.add_subcommand("info", "print the adapter's port number and model");
  CLI::App* read = app.add_subcommand("read", "one reading of both A/D channels, \"%.3fv\" each");
  int readRepeat = 1;
  double readInterval = 1.0;
  read->add_option("--repeat", readRepeat, "this many readings")
      ->check(CLI::Range(1, 1000000))
      ->capture_default_str();
  read->add_option("--interval", readInterval, "seconds from one reading to the next")
      ->check(CLI::Range(0.0, 86400.0))
      ->capture_default_str();

  CaptureOptions capture;
  CLI::App* captureCmd = app.add_subcommand(
      "capture",
      "one block acquisition: samples as CSV \"index,time_s,volts\" after a header of \"# \" "
      "comment lines on stdout, or into any files asked for (--csv, --output, --plot), all "
      "from the one run; each file is written whole or not at all (what was there stays when "
      "it fails); a FIFO or device takes the formats that stream. Progress on stderr");
  captureCmd->add_option("--channel", capture.channel, "A/D channel, 0 or 1")
      ->capture_default_str();
  captureCmd->add_option("--samples", capture.samples, "1024, 2048, 4096, 8192 or 16384")
      ->capture_default_str();
  captureCmd
      ->add_option("--period", capture.period,
                   "sampling period in --unit: 1.02, 2.04, 5.1, 10.2, 20.4, 51, 102, 204 or 510")
      ->capture_default_str();
  captureCmd->add_option("--unit", capture.unit, "us or ms")->capture_default_str();
  captureCmd->add_option("--trigger", capture.trigger, TriggerNames() + " (or 0 to 6)")
      ->capture_default_str();
  captureCmd->add_option("--input", capture.input, "single or differential (pseudo-differential)")
      ->capture_default_str();
  captureCmd->add_option("--csv", capture.csv, "write the samples to FILE instead of stdout");
  captureCmd
      ->add_option("--repeat", capture.repeat,
                   "this many captures one after another; each file named gets the run's number "
                   "(run.csv: run-1.csv, run-2.csv, ...)")
      ->check(CLI::Range(1, 100000))
      ->capture_default_str();
  captureCmd->add_flag("--quiet", capture.quiet,
                       "no progress line on stderr (there is none when stderr is no terminal)");
  bool noHeader = false;
  captureCmd->add_flag("--no-header", noHeader, "CSV rows only: no comment lines, no column names");
  captureCmd
      ->add_option("--output", capture.outputs,
                   "write FILE, in the format of its extension (.sr for PulseView, .wav, "
                   ".csv, .png, ...; see --list-formats); may be given more than once, every "
                   "file from the one acquisition. A .csv is the same as --csv's. A .wav holds "
                   "volts / 2.5 (1.0 = 2.5 V), so the 0 to 2.45 V input is never clipped")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  captureCmd->add_option(
      "--format", capture.format,
      "the format of every --output FILE (see --list-formats); default: from each FILE's "
      "extension");
  captureCmd->add_option("--plot", capture.plot,
                         "draw the capture into FILE.png or FILE.svg (volts over time)");
  captureCmd->add_option("--ylim", capture.ylim,
                         "MIN:MAX, the plots' volts axis (0:2.5 is the handheld's); default: "
                         "fitted to the samples with a margin");
  bool listFormats = false;
  captureCmd->add_flag("--list-formats", listFormats,
                       "print the formats a capture can be written in (the libsigrok ones that "
                       "hold analog samples among them) and do nothing else");
  captureCmd->add_option(
      "--timeout", capture.timeout,
      "seconds to wait for the run to complete, above 0; default: the filling time plus 10 s, "
      "plus 60 s with a trigger");

  std::string showFile;
  CLI::App* show = app.add_subcommand(
      "show", "print the header and a terminal plot of a capture krvctl wrote (.csv or .sr); "
              "needs no adapter");
  show->add_option("FILE", showFile, "a .csv with its header, or a .sr")->required();

  int daChannel = 0;
  double daVolts = 0;
  CLI::App* da = app.add_subcommand(
      "da", "set a D/A output: code = trunc(VOLTS x 0.4115226337448559 x 4095), as the D/A page");
  da->add_option("CHANNEL", daChannel, "0 or 1")->required();
  da->add_option("VOLTS", daVolts, "0 to 2.43")->required();

  CLI::App* gpio = app.add_subcommand(
      "gpio",
      "GPIO ports A to D. A new krvctl run knows no port modes, so set, get and voltage "
      "first give the port the mode they need");
  gpio->require_subcommand(1, 0);
  std::string modePort, mode, setPort, drive = "push-pull", getPort;
  int level = 0;
  CLI::App* gpioMode = gpio->add_subcommand("mode", "set a port's mode");
  gpioMode->add_option("PORT", modePort, "A, B, C or D")->required();
  gpioMode->add_option("MODE", mode, "input, open-drain, push-pull or adc (port A only)")
      ->required();
  CLI::App* gpioSet = gpio->add_subcommand("set", "make a port an output and drive a level");
  gpioSet->add_option("PORT", setPort, "A, B, C or D")->required();
  gpioSet->add_option("LEVEL", level, "0 or 1")->required();
  gpioSet->add_option("--drive", drive, "push-pull or open-drain")->capture_default_str();
  CLI::App* gpioGet =
      gpio->add_subcommand("get", "make a port an input and print its level, 0 or 1");
  gpioGet->add_option("PORT", getPort, "A, B, C or D")->required();
  CLI::App* gpioVoltage =
      gpio->add_subcommand("voltage", "make port A the A/D input and print its voltage, \"%.3fv\"");

  // --port and --device may also follow the command: "krvctl info --port 2".
  for (CLI::App* command : app.get_subcommands({})) {
    command->fallthrough();
    for (CLI::App* nested : command->get_subcommands({})) nested->fallthrough();
  }
  DeviceCommands devices(app);

  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& e) {
    return cli::ParseErrorExit(app, e, out, err);
  }
  capture.header = !noHeader;

  for (CLI::App* command : app.get_subcommands()) {
    if (auto code = devices.Run(command, out, err)) return *code;
  }
  Session session(out, err, target);
  auto run = [&](CLI::App* command) {
    if (command == info) return Info(session);
    if (command == read) return ReadSeries(session, readRepeat, readInterval);
    if (command == captureCmd) {
      return listFormats ? ListFormats(session) : CaptureSeries(session, capture);
    }
    if (command == show) return Show(session, showFile);
    if (command == da) return Da(session, daChannel, daVolts);
    if (command == gpioMode) return GpioMode(session, modePort, mode);
    if (command == gpioSet) return GpioSet(session, setPort, level, drive);
    if (command == gpioGet) return GpioGet(session, getPort);
    if (command == gpioVoltage) return GpioVoltage(session);
    return cli::kExitUsage;
  };
  for (CLI::App* command : app.get_subcommands()) {
    std::vector<CLI::App*> leaves =
        command == gpio ? gpio->get_subcommands() : std::vector{command};
    for (CLI::App* leaf : leaves) {
      const int code = run(leaf);
      // A command that a signal cut short may not have said so itself.
      if (session.Interrupted()) return session.EndInterrupted();
      if (code != 0) return code;
    }
  }
  return 0;
}

}  // namespace krv::krvctl

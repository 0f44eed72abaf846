// krvsim's options: CLI11 reads the texts, then each text becomes its value, the first bad one
// ending krvsim with a message that names it.
#include "sim/krvsim_options.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "krv/version.h"
#include "platform/core/error_or.h"
#include "sim/engine.h"
#include "tools/cli/exit_status.h"

namespace krv::sim {
namespace {

// The option texts as CLI11 fills them in.
struct OptionTexts {
  // The defaults are texts like the user's own, so they pass through the same parsing in ToOptions
  // and can be shown in the help.
  std::string model = std::string(ModelName(Model::kMx10));
  int port = 5;
  std::string wire = "real";
  // Read from a fresh engine, so the help shows what the engine really starts with. ToOptions
  // parses this text even when the option is not given, so Signal::Parse must accept what Describe
  // writes.
  std::string signal0 = Engine(Model::kMx10).signal(0).Describe();
  std::string signal1 = Engine(Model::kMx10).signal(1).Describe();
  std::string portA = Engine(Model::kMx10).portAVoltage().Describe();
  std::vector<std::string> faults;
  std::vector<std::string> pins;
  std::vector<std::string> loops;
  std::string triggerAfter = "1000";
  std::uint64_t seed = 1;
  bool verbose = false;
  std::string tty;
  std::string registerPeer;
};

// CLI11 keeps references to the fields of t and writes to them during parse, so t must outlive
// that call. The defaults shown are captured here, so t must already hold them.
void DeclareOptions(CLI::App& app, OptionTexts& t) {
  app.set_version_flag("--version", VersionLine("krvsim"), "print the version and exit");
  app.add_option("--model", t.model, ModelChoices())->capture_default_str();
  app.add_option("--port", t.port, "serve COMn:")->check(CLI::Range(1, 255))->capture_default_str();
  // The membership check lets ToOptions treat everything other than "real" as "fast".
  app.add_option("--wire", t.wire,
                 "real: answers paced at 115200 baud 8N1 (11,520 bytes/s); "
                 "fast: no pacing")
      ->check(CLI::IsMember({"real", "fast"}))
      ->capture_default_str();
  app.add_option("--signal0", t.signal0, "what A/D channel 0 sees")
      ->type_name("SIGNAL")
      ->capture_default_str();
  app.add_option("--signal1", t.signal1, "what A/D channel 1 sees")
      ->type_name("SIGNAL")
      ->capture_default_str();
  app.add_option("--porta", t.portA, "what port A's 10-bit A/D input sees")
      ->type_name("SIGNAL")
      ->capture_default_str();
  app.add_option("--fault", t.faults, "misbehave; may be given more than once")->type_name("FAULT");
  app.add_option("--pin", t.pins, "PORT=0|1: the level outside a GPIO pin (default 1, pulled up)");
  app.add_option("--loop", t.loops,
                 "PORT=FROM: wire an input pin to another port's output, e.g. D=C");
  app.add_option("--trigger-after", t.triggerAfter,
                 "after a run is armed, its trigger input makes the chosen edge this many ms "
                 "later; 'off': never")
      ->capture_default_str();
  app.add_option("--seed", t.seed, "seed of the signals' noise")->capture_default_str();
  app.add_flag("--verbose", t.verbose, "log every command and answer on stderr");
  CLI::Option* tty = app.add_option(
      "--tty", t.tty,
      "serve on this existing tty (one end of a socat pair, or a serial port wired to another "
      "machine) instead of a pseudo-terminal of its own; registers nothing unless --register");
  // Because this option needs --tty, CLI11 refuses it alone; Serve would ignore the peer when it
  // opens a pseudo-terminal of its own.
  app.add_option("--register", t.registerPeer,
                 "with --tty: also register COMn: (--port), linked to this tty, the end the "
                 "program opens")
      ->needs(tty);
  app.footer(std::string(SignalSyntax()) + "\n\n" + FaultSyntax() +
             "\n\nPrints \"serving COMn: (MODEL) on TTY\" once it serves (with --tty and no "
             "--register: \"serving (MODEL) on TTY, unregistered\"). KRV_ROOT names the "
             "emulated system's state.\n\n" +
             krv::cli::kExitStatusHelp);
}

// The index counts from port A, so 'c' and 'C' both give 2. Configure adds it to Input::kPortA,
// which relies on the four ports being consecutive in that enum.
std::optional<int> PortOf(char letter) {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  if (letter < 'A' || letter > 'D') return std::nullopt;
  return letter - 'A';
}

// Whole milliseconds, not negative; the same texts std::stoll takes, all of them used.
std::optional<long long> ParseMillis(const std::string& text) {
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would make a
  // good number look bad.
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 10);
  // Refuses, in this order, a text without digits, a value out of range, trailing characters as in
  // "10ms", and a negative number.
  if (end == text.c_str() || errno == ERANGE || *end != '\0' || value < 0) return std::nullopt;
  return value;
}

// Converts the texts in a fixed order and returns at the first bad one. The port is copied
// unchecked because CLI11 has already held it to 1..255.
ErrorOr<KrvsimOptions> ToOptions(const OptionTexts& t) {
  KrvsimOptions o;
  auto model = ParseModel(t.model);
  if (!model) return Error("unknown model '" + t.model + "'");
  o.model = *model;
  o.port = t.port;
  o.pacing = t.wire == "real" ? Pacing::kWire : Pacing::kInstant;
  // Pairs each text with the place its value goes, so all three signals share one parse and one
  // error message.
  const std::pair<const std::string*, Signal*> signals[] = {
      {&t.signal0, &o.signals[0]}, {&t.signal1, &o.signals[1]}, {&t.portA, &o.portA}};
  for (auto [text, signal] : signals) {
    auto parsed = Signal::Parse(*text);
    if (!parsed) return Error("bad SIGNAL '" + *text + "': " + parsed.error().message());
    *signal = *parsed;
  }
  for (const std::string& text : t.faults) {
    auto fault = Fault::Parse(text);
    if (!fault) return Error("bad FAULT '" + text + "': " + fault.error().message());
    o.faults.push_back(*fault);
  }
  for (const std::string& pin : t.pins) {
    // The length is tested before the characters are read, and a port found here proves that
    // pin[2] exists. "B=0" gives port 1 with a low level.
    auto which = pin.size() == 3 && pin[1] == '=' ? PortOf(pin[0]) : std::nullopt;
    if (!which || (pin[2] != '0' && pin[2] != '1')) {
      return Error("--pin takes PORT=0 or PORT=1, not '" + pin + "'");
    }
    o.pins.emplace_back(*which, pin[2] == '1');
  }
  for (const std::string& loop : t.loops) {
    auto to = loop.size() == 3 && loop[1] == '=' ? PortOf(loop[0]) : std::nullopt;
    // The '=' is tested only for the left-hand port; without it that port stays empty and the
    // check below refuses the text. "D=C" gives to 3 and from 2, and a port looped to itself is
    // refused.
    auto from = loop.size() == 3 ? PortOf(loop[2]) : std::nullopt;
    if (!to || !from || *to == *from) {
      return Error("--loop takes PORT=FROM with two ports, not '" + loop + "'");
    }
    // Loops keep the order given, and LoopGpio overwrites, so the last one for a port wins.
    o.loops.emplace_back(*to, *from);
  }
  // Only the exact lower-case "off" skips the number; any other word reaches ParseMillis and is
  // refused.
  if (t.triggerAfter != "off") {
    o.triggerAfter = ParseMillis(t.triggerAfter);
    if (!o.triggerAfter) {
      return Error("--trigger-after takes milliseconds or 'off', not '" + t.triggerAfter + "'");
    }
  }
  o.seed = t.seed;
  o.verbose = t.verbose;
  o.tty = t.tty;
  o.registerPeer = t.registerPeer;
  return o;
}

}  // namespace

// There are three outcomes: an error with its full message, a text to print with no options, or
// the options to run with. main tells the last two apart by whether options is set.
ErrorOr<KrvsimCommandLine> ParseKrvsimCommandLine(int argc, const char* const* argv) {
  CLI::App app{
      "A simulated KRV adapter on a pseudo-terminal, registered like the adapter's "
      "serial driver, or on a tty that exists (--tty).",
      "krvsim"};
  OptionTexts texts;
  DeclareOptions(app, texts);
  KrvsimCommandLine command;
  try {
    // CLI11 also throws for --help and --version, so an exception is not always a failure.
    // ParseErrorExit sorts them out: an exit status of success means that the text belongs on
    // standard output.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    std::ostringstream out, err;
    if (krv::cli::ParseErrorExit(app, e, out, err) != krv::cli::kExitSucceeded) {
      return Error(err.str());
    }
    command.out = out.str();
    return command;
  }
  ErrorOr<KrvsimOptions> options = ToOptions(texts);
  // The program's name and the newline are added here because main prints the message just as it
  // comes.
  if (options.IsError()) return Error("krvsim: " + options.error().message() + "\n");
  command.options = options.ReleaseValue();
  return command;
}

}  // namespace krv::sim

// krvctl gpio mode|set|get|voltage: the GPIO ports A to D; the subcommands follow one another
// on the run's connection like commands.
#include <cctype>
#include <optional>
#include <string>

#include "tools/krvctl/command.h"
#include "tools/krvctl/volts_text.h"

namespace krv::krvctl {
namespace {

// Turns a port's name into the index the adapter calls take. One character is accepted, a letter
// in either case or a digit, so "c", "C" and "2" all give 2; empty text, longer text and other
// characters give nullopt.
std::optional<int> Port(const std::string& text) {
  if (text.size() != 1) return std::nullopt;
  // The cast to unsigned char comes first because toupper is undefined for the negative values a
  // plain char may hold.
  char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  if (c >= 'A' && c <= 'D') return c - 'A';
  if (c >= '0' && c <= '3') return c - '0';
  return std::nullopt;
}

// Accepts a mode's exact lower-case name or its index as text, so "push-pull" and "2" both give 2.
// The index goes to SetPortMode as the mode itself, so the order of the names has to match the
// PortMode values.
std::optional<int> Mode(const std::string& text) {
  constexpr const char* kModes[] = {"input", "open-drain", "push-pull", "adc"};
  for (int i = 0; i < 4; ++i) {
    if (text == kModes[i] || text == std::to_string(i)) return i;
  }
  return std::nullopt;
}

// Both arguments are checked before Connect, so a mistyped one costs no connection and leaves the
// adapter without the reset that connecting brings.
int GpioMode(Session& s, const std::string& portText, const std::string& modeText) {
  auto port = Port(portText);
  auto mode = Mode(modeText);
  if (!port) return s.Usage("the port is A, B, C or D");
  if (!mode) return s.Usage("the mode is input, open-drain, push-pull or adc");
  if (*mode == PORT_MODE_ANALOG && *port != 0) return s.Usage("only port A has an A/D input");
  if (!s.Connect()) return 1;
  if (auto set = s.adapter().SetPortMode(*port, *mode); !set) return s.Report(set.failure());
  return 0;
}

int GpioSet(Session& s, const std::string& portText, int level, const std::string& drive) {
  auto port = Port(portText);
  if (!port) return s.Usage("the port is A, B, C or D");
  if (level != 0 && level != 1) return s.Usage("the level is 0 or 1");
  if (drive != "push-pull" && drive != "open-drain")
    return s.Usage("the drive is push-pull or open-drain");
  if (!s.Connect()) return 1;
  // A fresh link knows no port modes: make the port the output first.
  const PortMode mode = drive == "push-pull" ? PORT_MODE_PUSH_PULL : PORT_MODE_OPEN_DRAIN;
  if (auto set = s.adapter().SetPortMode(*port, mode); !set) return s.Report(set.failure());
  if (auto set = s.adapter().SetPortLevel(*port, level); !set) return s.Report(set.failure());
  return 0;
}

// Reading is not passive: the port is switched to input first, so a port set as an output earlier
// in the same run stops being one.
int GpioGet(Session& s, const std::string& portText) {
  auto port = Port(portText);
  if (!port) return s.Usage("the port is A, B, C or D");
  if (!s.Connect()) return 1;
  if (auto set = s.adapter().SetPortMode(*port, PORT_MODE_INPUT); !set) {
    return s.Report(set.failure());
  }
  auto level = s.adapter().ReadPortLevel(*port);
  if (!level) return s.Report(level.failure());
  s.out() << *level << "\n";
  return 0;
}

int GpioVoltage(Session& s) {
  if (!s.Connect()) return 1;
  // Port 0 is A, the one port that GpioMode also allows in this mode.
  if (auto set = s.adapter().SetPortMode(0, PORT_MODE_ANALOG); !set) {
    return s.Report(set.failure());
  }
  auto volts = s.adapter().ReadPortVoltage();
  if (!volts) return s.Report(volts.failure());
  s.out() << VoltsText(*volts) << "\n";
  return 0;
}

// Holds the nested subcommands' pointers and arguments between Add, which binds them, and Run,
// which carries out those the command line named.
class GpioCommand : public Command {
 public:
  CLI::App* Add(CLI::App& app) override {
    m_gpio = app.add_subcommand(
        "gpio",
        "GPIO ports A to D. A new krvctl run knows no port modes, so set, get and voltage "
        "first give the port the mode they need");
    // At least one nested subcommand is required; the 0 sets no upper limit, which is what lets
    // several follow one another.
    m_gpio->require_subcommand(1, 0);
    m_mode = m_gpio->add_subcommand("mode", "set a port's mode");
    m_mode->add_option("PORT", m_modePort, "A, B, C or D")->required();
    m_mode->add_option("MODE", m_modeName, "input, open-drain, push-pull or adc (port A only)")
        ->required();
    m_set = m_gpio->add_subcommand("set", "make a port an output and drive a level");
    m_set->add_option("PORT", m_setPort, "A, B, C or D")->required();
    m_set->add_option("LEVEL", m_level, "0 or 1")->required();
    m_set->add_option("--drive", m_drive, "push-pull or open-drain")->capture_default_str();
    m_get = m_gpio->add_subcommand("get", "make a port an input and print its level, 0 or 1");
    m_get->add_option("PORT", m_getPort, "A, B, C or D")->required();
    // No pointer is kept for this one: it takes no arguments, and RunLeaf reaches it by
    // elimination. A further subcommand therefore needs its own pointer and test there, or it
    // would run as voltage.
    m_gpio->add_subcommand(
        "voltage", "make port A the A/D input and print its voltage, \"%.3fv\"");
    return m_gpio;
  }

  int Run(Session& s) override {
    // Without a filter CLI11 returns the parsed subcommands in the order they were given, so "set
    // C 1 get D" drives C before it reads D. The first code other than 0 ends the sequence and
    // becomes the command's result.
    for (CLI::App* leaf : m_gpio->get_subcommands()) {
      const int code = RunLeaf(s, leaf);
      // A command that a signal cut short may not have said so itself.
      if (s.Interrupted()) return s.EndInterrupted();
      if (code != 0) return code;
    }
    return 0;
  }

 private:
  int RunLeaf(Session& s, const CLI::App* leaf) {
    if (leaf == m_mode) return GpioMode(s, m_modePort, m_modeName);
    if (leaf == m_set) return GpioSet(s, m_setPort, m_level, m_drive);
    if (leaf == m_get) return GpioGet(s, m_getPort);
    return GpioVoltage(s);  // the one left
  }

  CLI::App* m_gpio = nullptr;
  CLI::App* m_mode = nullptr;
  CLI::App* m_set = nullptr;
  CLI::App* m_get = nullptr;
  // The drive's default has to be set before Add runs, as capture_default_str copies it into the
  // help text there.
  std::string m_modePort, m_modeName, m_setPort, m_drive = "push-pull", m_getPort;
  int m_level = 0;
};

}  // namespace

std::unique_ptr<Command> MakeGpioCommand() { return std::make_unique<GpioCommand>(); }

}  // namespace krv::krvctl

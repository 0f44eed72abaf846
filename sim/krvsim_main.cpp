// krvsim: a simulated KRV adapter on a pseudo-terminal, loaded like the adapter's serial
// driver: it links KRV_ROOT/dev/COMn: to its tty and registers HKLM\Drivers\Active\<k>,
// serves until SIGINT or SIGTERM, then removes both. With --tty it serves on a tty that exists
// instead and registers nothing, unless --register names the far end to register.
#include <signal.h>

#include <CLI/CLI.hpp>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/device_link.h"
#include "platform/core/driver_entry.h"
#include "platform/core/text.h"
#include "sim/fault.h"
#include "sim/pty_server.h"
#include "sim/signal.h"
#include "sim/simulator.h"

namespace {

krv::sim::PtyServer* g_server = nullptr;

void OnSignal(int) {
  if (g_server) g_server->Stop();
}

int Fail(const std::string& message) {
  std::cerr << "krvsim: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace krv::sim;
  CLI::App app{
      "A simulated KRV adapter on a pseudo-terminal, registered like the adapter's "
      "serial driver, or on a tty that exists (--tty).",
      "krvsim"};
  std::string modelName = "KRV-MX10";
  int port = 5;
  std::string wire = "real";
  std::string signal0 = Engine(Model::kMx10).signal(0).Describe();
  std::string signal1 = Engine(Model::kMx10).signal(1).Describe();
  std::string portA = Engine(Model::kMx10).portAVoltage().Describe();
  std::vector<std::string> faultTexts;
  std::vector<std::string> pins;
  std::vector<std::string> loops;
  std::string triggerAfter = "1000";
  std::uint64_t seed = 1;
  bool verbose = false;
  std::string tty;
  std::string registerPeer;
  app.add_option("--model", modelName, "KRV-MX10, KRV-AI10 or KRV-AO10")->capture_default_str();
  app.add_option("--port", port, "serve COMn:")->check(CLI::Range(1, 255))->capture_default_str();
  app.add_option("--wire", wire,
                 "real: answers paced at 115200 baud 8N1 (11,520 bytes/s); "
                 "fast: no pacing")
      ->check(CLI::IsMember({"real", "fast"}))
      ->capture_default_str();
  app.add_option("--signal0", signal0, "what A/D channel 0 sees")
      ->type_name("SIGNAL")
      ->capture_default_str();
  app.add_option("--signal1", signal1, "what A/D channel 1 sees")
      ->type_name("SIGNAL")
      ->capture_default_str();
  app.add_option("--porta", portA, "what port A's 10-bit A/D input sees")
      ->type_name("SIGNAL")
      ->capture_default_str();
  app.add_option("--fault", faultTexts, "misbehave; may be given more than once")
      ->type_name("FAULT");
  app.add_option("--pin", pins, "PORT=0|1: the level outside a GPIO pin (default 1, pulled up)");
  app.add_option("--loop", loops,
                 "PORT=FROM: wire an input pin to another port's output, e.g. D=C");
  app.add_option("--trigger-after", triggerAfter,
                 "after a run is armed, its trigger input makes the chosen edge this many ms "
                 "later; 'off': never")
      ->capture_default_str();
  app.add_option("--seed", seed, "seed of the signals' noise")->capture_default_str();
  app.add_flag("--verbose", verbose, "log every command and answer on stderr");
  CLI::Option* ttyOption = app.add_option(
      "--tty", tty,
      "serve on this existing tty (one end of a socat pair, or a serial port wired to another "
      "machine) instead of a pseudo-terminal of its own; registers nothing unless --register");
  app.add_option("--register", registerPeer,
                 "with --tty: also register COMn: (--port), linked to this tty, the end the "
                 "program opens")
      ->needs(ttyOption);
  app.footer(std::string(SignalSyntax()) + "\n\n" + std::string(FaultSyntax()) +
             "\n\nPrints \"serving COMn: (MODEL) on TTY\" once it serves (with --tty and no "
             "--register: \"serving (MODEL) on TTY, unregistered\"). KRV_ROOT names the "
             "emulated system's state.");
  CLI11_PARSE(app, argc, argv);

  auto model = ParseModel(modelName);
  if (!model) return Fail("unknown model '" + modelName + "'");
  Simulator sim(*model, wire == "real" ? Pacing::kWire : Pacing::kInstant, seed);
  std::string error;
  const std::pair<std::string*, int> signals[] = {{&signal0, 0}, {&signal1, 1}, {&portA, 2}};
  for (auto [text, which] : signals) {
    auto signal = Signal::Parse(*text, &error);
    if (!signal) return Fail("bad SIGNAL '" + *text + "': " + error);
    if (which < 2) {
      sim.engine().SetSignal(which, *signal);
    } else {
      sim.engine().SetPortAVoltage(*signal);
    }
  }
  for (const std::string& text : faultTexts) {
    auto fault = Fault::Parse(text, &error);
    if (!fault) return Fail("bad FAULT '" + text + "': " + error);
    sim.AddFault(*fault);
  }
  auto portOf = [](char letter) -> std::optional<int> {
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (letter < 'A' || letter > 'D') return std::nullopt;
    return letter - 'A';
  };
  for (const std::string& pin : pins) {
    auto which = pin.size() == 3 && pin[1] == '=' ? portOf(pin[0]) : std::nullopt;
    if (!which || (pin[2] != '0' && pin[2] != '1'))
      return Fail("--pin takes PORT=0 or PORT=1, not '" + pin + "'");
    sim.engine().ScheduleInput(static_cast<Input>(static_cast<int>(Input::kPortA) + *which),
                               pin[2] == '1', 0);
  }
  for (const std::string& loop : loops) {
    auto to = loop.size() == 3 && loop[1] == '=' ? portOf(loop[0]) : std::nullopt;
    auto from = loop.size() == 3 ? portOf(loop[2]) : std::nullopt;
    if (!to || !from || *to == *from)
      return Fail("--loop takes PORT=FROM with two ports, not '" + loop + "'");
    sim.engine().LoopGpio(*to, *from);
  }
  if (triggerAfter != "off") {
    try {
      std::size_t used = 0;
      long long delay = std::stoll(triggerAfter, &used);
      if (used != triggerAfter.size() || delay < 0) throw std::invalid_argument(triggerAfter);
      sim.engine().SetAutoTrigger(delay);
    } catch (const std::exception&) {
      return Fail("--trigger-after takes milliseconds or 'off', not '" + triggerAfter + "'");
    }
  }
  PtyServer::Log log;
  if (verbose) {
    log = [](const std::string& line) { std::cerr << "krvsim: " << line << std::endl; };
    sim.SetObserver([log](const Output& output) { log(Describe(output)); });
  }

  auto server = tty.empty() ? PtyServer::Open(&error) : PtyServer::OpenTty(tty, &error);
  if (!server) return Fail(tty.empty() ? "cannot open a pseudo-terminal: " + error : error);
  const std::string registered = tty.empty() ? server->slavePath() : registerPeer;
  std::unique_ptr<krv::DriverEntry> entry;
  std::unique_ptr<krv::DeviceLink> link;
  if (!registered.empty()) {
    entry = krv::DriverEntry::Register(PnpId(*model), port, krv::DriverEntry::Server::kThisProcess,
                                       &error);
    if (!entry) return Fail(error);
    link = krv::DeviceLink::Create(port, registered, &error);
    if (!link) return Fail(error);
  }

  g_server = server.get();
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);

  if (entry) {
    std::printf("serving COM%d: (%s) on %s\n", port, std::string(ModelName(*model)).c_str(),
                registered.c_str());
  } else {
    std::printf("serving (%s) on %s, unregistered\n", std::string(ModelName(*model)).c_str(),
                server->slavePath().c_str());
  }
  std::fflush(stdout);
  if (log && entry)
    log("registry key HKLM\\" + krv::ToUtf8(entry->key()) + ", device " + link->path().string());

  bool served = server->Serve(
      sim,
      [&](const std::string& slave) {
        std::string relinkError;
        if (link && !link->Retarget(slave, &relinkError))
          std::cerr << "krvsim: " << relinkError << "\n";
      },
      log, &error);
  g_server = nullptr;
  link.reset();
  entry.reset();
  if (!served) return Fail(error);
  if (log) log(entry ? "stopped; registry key and device removed" : "stopped");
  return 0;
}

// krvsim: a simulated KRV adapter on a pseudo-terminal, loaded like the adapter's serial
// driver: it links KRV_ROOT/dev/COMn: to its tty and registers HKLM\Drivers\Active\<k>,
// serves until SIGINT or SIGTERM, then removes both. With --tty it serves on a tty that exists
// instead and registers nothing, unless --register names the far end to register.
#include <signal.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "platform/core/device_link.h"
#include "platform/core/driver_entry.h"
#include "platform/core/port_lock.h"
#include "platform/core/text.h"
#include "sim/krvsim_options.h"
#include "sim/pty_server.h"
#include "sim/simulator.h"
#include "tools/cli/exit_status.h"

namespace {

using namespace krv::sim;

// A signal handler gets no argument of ours, so the server is reached through this global; it is
// null except while Serve() runs the server.
PtyServer* g_server = nullptr;

void OnSignal(int) {
  // Stop() only writes a byte to a pipe, which is allowed in a signal handler; the serving loop
  // polls that pipe and returns normally, so the cleanup in Serve() still runs.
  if (g_server) g_server->Stop();
}

int Fail(const std::string& message) {
  std::cerr << "krvsim: " << message << "\n";
  return krv::cli::kExitFailed;
}

// Without --verbose the result is an empty function, which must be tested before it is called.
PtyServer::Log VerboseLog(const KrvsimOptions& options) {
  if (!options.verbose) return {};
  return [](const std::string& line) { std::cerr << "krvsim: " << line << std::endl; };
}

// The adapter the options describe, with its signals, faults, pins and trigger.
std::unique_ptr<Simulator> Configure(const KrvsimOptions& options) {
  auto sim = std::make_unique<Simulator>(options.model, options.pacing, options.seed);
  sim->engine().SetSignal(0, options.signals[0]);
  sim->engine().SetSignal(1, options.signals[1]);
  sim->engine().SetPortAVoltage(options.portA);
  for (const Fault& fault : options.faults) sim->AddFault(fault);
  for (auto [port, level] : options.pins) {
    // The port number is added to kPortA, so the inputs of ports A to D must stay consecutive in
    // Input: "C=0" gives port 2 and thus kPortA + 2. Time 0 makes the level hold from the start.
    sim->engine().ScheduleInput(static_cast<Input>(static_cast<int>(Input::kPortA) + port), level,
                                0);
  }
  for (auto [to, from] : options.loops) sim->engine().LoopGpio(to, from);
  if (options.triggerAfter) sim->engine().SetAutoTrigger(*options.triggerAfter);
  if (PtyServer::Log log = VerboseLog(options)) {
    sim->SetObserver([log](const Output& output) { log(Describe(output)); });
  }
  return sim;
}

// Plugs the adapter in (pseudo-terminal, registry key, device name), serves until SIGINT or
// SIGTERM, then unplugs it.
int Serve(Simulator& sim, const KrvsimOptions& options) {
  PtyServer::Log log = VerboseLog(options);
  const std::string& tty = options.tty;
  auto opened = tty.empty() ? PtyServer::Open() : PtyServer::OpenTty(tty);
  if (!opened) {
    const std::string& why = opened.error().message();
    return Fail(tty.empty() ? "cannot open a pseudo-terminal: " + why : why);
  }
  std::unique_ptr<PtyServer> server = opened.ReleaseValue();
  const std::string registered = tty.empty() ? server->slavePath() : options.registerPeer;
  std::unique_ptr<krv::DriverEntry> entry;
  std::unique_ptr<krv::DeviceLink> link;
  if (!registered.empty()) {
    // The port's entry and name are made under the lock krvctl attach chooses ports under.
    auto lock = krv::PortLock::Take();
    if (!lock) return Fail(lock.error().message());
    auto registeredEntry = krv::DriverEntry::Register(PnpId(options.model), options.port,
                                                      krv::DriverEntry::Server::kThisProcess);
    if (!registeredEntry) return Fail(registeredEntry.error().message());
    entry = registeredEntry.ReleaseValue();
    auto created = krv::DeviceLink::Create(options.port, registered);
    if (!created) return Fail(created.error().message());
    link = created.ReleaseValue();
  }

  g_server = server.get();
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);

  const std::string model(ModelName(options.model));
  if (entry) {
    std::printf("serving COM%d: (%s) on %s\n", options.port, model.c_str(), registered.c_str());
  } else {
    std::printf("serving (%s) on %s, unregistered\n", model.c_str(), server->slavePath().c_str());
  }
  std::fflush(stdout);
  if (log && entry)
    log("registry key HKLM\\" + krv::ToUtf8(entry->key()) + ", device " + link->path().string());

  krv::ErrorOr<void> served = server->Serve(
      sim,
      [&](const std::string& slave) {
        if (!link) return;
        if (krv::ErrorOr<void> relinked = link->Retarget(slave); !relinked) {
          std::cerr << "krvsim: " << relinked.error().message() << "\n";
        }
      },
      log);
  g_server = nullptr;
  const bool registeredSomething = entry != nullptr;
  link.reset();
  entry.reset();
  if (!served) return Fail(served.error().message());
  if (log) log(registeredSomething ? "stopped; registry key and device removed" : "stopped");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  krv::ErrorOr<KrvsimCommandLine> parsed = ParseKrvsimCommandLine(argc, argv);
  if (parsed.IsError()) {
    std::cerr << parsed.error().message();
    return krv::cli::kExitUsage;
  }
  const KrvsimCommandLine& command = *parsed;
  std::cout << command.out << std::flush;
  if (!command.options) return krv::cli::kExitSucceeded;
  std::unique_ptr<Simulator> sim = Configure(*command.options);
  return Serve(*sim, *command.options);
}

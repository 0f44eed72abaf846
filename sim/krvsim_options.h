// krvsim's command line: parsed into the values the simulator is configured with, apart from
// serving, so that what it accepts and refuses can be tested without a pseudo-terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/fault.h"
#include "sim/model.h"
#include "sim/signal.h"
#include "sim/simulator.h"

namespace krv::sim {

struct KrvsimOptions {
  Model model = Model::kMx10;
  int port = 5;  // serves COMn:
  Pacing pacing = Pacing::kWire;
  Signal signals[2];  // what A/D channels 0 and 1 see
  Signal portA;       // what port A's 10-bit A/D input sees
  std::vector<Fault> faults;
  std::vector<std::pair<int, bool>> pins;  // port (0 = A), level outside the pin
  std::vector<std::pair<int, int>> loops;  // input port, the port whose output it follows
  std::optional<long long> triggerAfter;   // ms from arming to the trigger's edge; none: never
  std::uint64_t seed = 1;
  bool verbose = false;  // log every command and answer on stderr
  std::string tty;       // serve on this existing tty; empty: a pseudo-terminal of its own
  std::string registerPeer;  // with `tty`: the far end to register as COMn:; empty: nothing
};

// What the command line asks for: to serve with `options`, or to end at once with `exitCode`
// (0 after --help, the usage status otherwise) after printing `out` (on stdout: --help) and
// `err` (on stderr: a usage error).
struct KrvsimCommandLine {
  std::optional<KrvsimOptions> options;
  int exitCode = 0;
  std::string out;
  std::string err;
};

KrvsimCommandLine ParseKrvsimCommandLine(int argc, const char* const* argv);

}  // namespace krv::sim

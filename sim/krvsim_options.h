// krvsim's command line: parsed into the values the simulator is configured with, apart from
// serving, so that what it accepts and refuses can be tested without a pseudo-terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/error_or.h"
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

// What a command line that makes sense asks for: to serve with `options`, or, without them, to
// end at once with success after printing `out` on stdout (--help, --version).
struct KrvsimCommandLine {
  std::optional<KrvsimOptions> options;
  std::string out;
};

// A command line that makes no sense is an Error whose message is what to print on stderr
// ("krvsim: ..." and its newline); krvsim then ends with the usage status.
ErrorOr<KrvsimCommandLine> ParseKrvsimCommandLine(int argc, const char* const* argv);

}  // namespace krv::sim

// Asks a tty (or a line served over the network) whether a KRV adapter is behind it: "QU" at the adapter's line settings, with a
// time-out, leaving the line as it was found (settings put back) and leaving alone a tty that
// another program holds. A signal caught by Interrupts ends the question at once, the
// settings put back all the same.
#pragma once

#include <filesystem>
#include <string>

#include "app/link/adapter_link.h"

namespace krv::krvctl {

struct ProbeResult {
  enum class Outcome {
    kAnswered,  // an adapter named its model
    kSilent,    // nothing (or no model) came back within the time-out
    kHeld,      // another program holds the tty: not asked
    kFailed,    // the tty could not be opened
    kInterrupted,  // a signal came first: not asked, or not to the end
  };
  Outcome outcome = Outcome::kFailed;
  AdapterModel model = -1;  // kAnswered: the model named
  std::string cause;        // otherwise: one English line saying why
};

// `tty` may also be a network address (rfc2217://HOST:PORT, tcp://HOST:PORT): ProbeRemote.
ProbeResult Probe(const std::filesystem::path& tty, int timeoutMs);
ProbeResult ProbeRemote(const std::string& url, int timeoutMs);

}  // namespace krv::krvctl

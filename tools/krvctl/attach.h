// krvctl attach and detach: a real tty registered the way the adapter card's driver registered
// itself on the handheld (KRV_ROOT/dev/COMn: linked to the tty, and the HKLM Drivers\Active
// key with PnpId "VELMOR_DEVICES-" + model and Name "COMn:"), and unregistered again.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace krv::krvctl {

// Asks "QU" on `tty` (waiting `timeoutMs`) and, when an adapter answers, registers it as COMn:
// (`port`, or the lowest free n from 1, chosen under the port lock, so attaches at the same
// moment get different ports). An entry left for the same port whose tty is gone is replaced;
// a tty already attached is reported as it is. Returns the exit code; a signal (SIGINT or
// SIGTERM caught by Interrupts) ends the question at once with 1, unsaid, and nothing
// registered.
int Attach(const std::filesystem::path& tty, std::optional<int> port, int timeoutMs,
           std::ostream& out, std::ostream& err);

// Removes the entry and the device name of "COMn:", or of every port whose link leads to the
// tty `what`. Returns the exit code.
int Detach(const std::string& what, std::ostream& out, std::ostream& err);

}  // namespace krv::krvctl

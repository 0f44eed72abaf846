// The adapters attached to this system: every HKLM\Drivers\Active entry whose PnpId names a
// KRV model and whose device name is a COMn:, with the tty (or network address) that name
// leads to.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/link/adapter_link.h"
#include "client/outcome.h"
#include "platform/core/driver_entry.h"

namespace krv::client {

struct Attached {
  ActiveDriver entry;          // the driver key, for the programs that manage it
  int port = 0;                // n of "COMn:"
  AdapterModel model = -1;     // from the PnpId
  std::filesystem::path tty;   // where KRV_ROOT/dev/COMn: leads (a tty or a network address);
                               // empty without a link
  bool inService = false;      // its serving process lives, or its device exists
};

// In the registry's order; a failure when the registry cannot be read.
Outcome<std::vector<Attached>> FindAttached();

// "KRV-MX10"; "unknown" outside the three models.
std::string ModelText(AdapterModel model);
// "VELMOR_DEVICES-KRV-MX10", the identifier the card's driver registers.
std::wstring PnpIdOf(AdapterModel model);
// L"COMn:".
std::wstring DeviceName(int port);
// n of "COMn:" or "comn" (the colon may be left out); nullopt for anything else.
std::optional<int> PortNumberOf(const std::string& name);

// Where the link `link` leads, read as `target`: a relative target is taken from the link's
// folder, as the system takes it, not from the working folder. A network address is itself.
std::filesystem::path LinkedPath(const std::filesystem::path& link,
                                 const std::filesystem::path& target);
// Both name the same device (the same file once links are followed, the same network address
// however spelt, or the same text).
bool SameDevice(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace krv::client

// The adapters attached to this system: every HKLM\Drivers\Active entry whose PnpId names a
// KRV model and whose device name is a COMn:, with the tty that name leads to.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/link/adapter_link.h"
#include "client/outcome.h"

namespace krv::client {

struct Attached {
  int port = 0;                // n of "COMn:"
  AdapterModel model = -1;     // from the PnpId
  std::filesystem::path tty;   // where KRV_ROOT/dev/COMn: leads; empty without a link
  bool inService = false;      // its serving process lives, or its device exists
};

// In the registry's order; a failure when the registry cannot be read.
Outcome<std::vector<Attached>> FindAttached();

// "KRV-MX10"; "unknown" outside the three models.
std::string ModelText(AdapterModel model);
// L"COMn:".
std::wstring DeviceName(int port);

}  // namespace krv::client

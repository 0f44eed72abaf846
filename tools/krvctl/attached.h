// The adapters the registry lists: every HKLM\Drivers\Active entry whose PnpId names a KRV
// model, with the tty its device name leads to.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/link/adapter_link.h"
#include "platform/core/error_or.h"
#include "platform/core/driver_entry.h"

namespace krv::krvctl {

struct AttachedAdapter {
  ActiveDriver entry;
  int port = 0;               // n of "COMn:"
  AdapterModel model = -1;    // from the PnpId
  std::filesystem::path tty;  // where KRV_ROOT/dev/COMn: leads (a tty or a network address);
                              // empty without a link
  bool inService = false;     // see InService()
};

// An error when the registry cannot be read.
ErrorOr<std::vector<AttachedAdapter>> AttachedAdapters();

// n of "COMn:" or "comn" (the colon may be left out); nullopt for anything else.
std::optional<int> PortNumberOf(const std::string& name);
// L"COMn:", the device name of port n.
std::wstring DeviceName(int port);

// Where the link `link` leads, read as `target`: a relative target is taken from the link's
// folder, as the system takes it, not from the working folder. A network address is itself.
std::filesystem::path LinkedPath(const std::filesystem::path& link,
                                 const std::filesystem::path& target);

// Both name the same device (the same file once links are followed, the same network address
// however spelt, or the same text).
bool SameDevice(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace krv::krvctl

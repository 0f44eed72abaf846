// What a loaded serial driver leaves in the registry: the key HKLM\Drivers\Active\<k> with
// "PnpId" (the card's identifier, "VELMOR_DEVICES-" + model name + a suffix) and "Name" (the
// device, "COM5:"). The port finder looks for exactly this. A third value, "Pid", names the
// process that serves the device, so an entry left by a run that was killed can be told from
// one that is alive.
#pragma once

#include <memory>
#include <string>

#include "sim/model.h"

namespace krv::sim {

// "VELMOR_DEVICES-KRV-MX10-SIM".
std::wstring PnpId(Model model);

class DriverEntry {
 public:
  // Registers COMn: for `model`. An entry for the same device whose process is gone (or is
  // this one) is replaced, never duplicated; one served by another live process is an error.
  static std::unique_ptr<DriverEntry> Register(Model model, int port, std::string* error);
  // Removes the key.
  ~DriverEntry();
  DriverEntry(const DriverEntry&) = delete;
  DriverEntry& operator=(const DriverEntry&) = delete;

  // The key below HKLM, e.g. L"Drivers\\Active\\1".
  const std::wstring& key() const { return m_key; }

 private:
  explicit DriverEntry(std::wstring key) : m_key(std::move(key)) {}
  std::wstring m_key;
};

}  // namespace krv::sim

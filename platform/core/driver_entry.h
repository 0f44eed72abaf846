// What a loaded serial driver leaves in the registry: the key HKLM\Drivers\Active\<k> with
// "PnpId" (the card's identifier, e.g. "VELMOR_DEVICES-KRV-MX10") and "Name" (the device,
// "COM5:"). The port finder looks for exactly this. A third value, "Pid", names the process
// that serves the device (the simulator does), so an entry left by a run that was killed can be
// told from one that is alive; an entry without one (a real tty attached by krvctl) is alive
// while its device name under KRV_ROOT/dev leads to a device that exists.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/error_or.h"

namespace krv {

// One subkey of HKLM\Drivers\Active as found.
struct ActiveDriver {
  std::wstring key;          // below HKLM, e.g. L"Drivers\\Active\\1"
  std::wstring pnpId;        // empty when the entry has none
  std::wstring name;         // the device, e.g. L"COM5:"; empty when the entry has none
  std::optional<pid_t> pid;  // the serving process, where the entry names one
};

// Every entry in enumeration order; an error when the registry cannot be read.
ErrorOr<std::vector<ActiveDriver>> ListActiveDrivers();

// KRV_ROOT/dev/<name>, e.g. .../dev/COM5:.
std::filesystem::path DevicePath(const std::wstring& name);

// True while the device is in service: its process lives, or without one, its device name
// leads to a device that exists.
bool InService(const ActiveDriver& entry);

// Removes the entry's key; an error when that failed.
ErrorOr<void> RemoveDriverEntry(const ActiveDriver& entry);

class DriverEntry {
 public:
  enum class Server {
    kThisProcess,  // the entry names this process and goes when it goes
    kNone,         // nothing serves it but the tty behind its device name
  };
  // Registers COMn: as `pnpId`. An entry for the same device that is out of service (or is
  // this process's) is replaced, never duplicated; one in service is an error.
  static ErrorOr<std::unique_ptr<DriverEntry>> Register(const std::wstring& pnpId, int port,
                                                        Server server);
  // Removes the key, unless Keep() was called.
  ~DriverEntry();
  DriverEntry(const DriverEntry&) = delete;
  DriverEntry& operator=(const DriverEntry&) = delete;

  // The driver stays loaded after this object (and this program) are gone.
  void Keep() { m_keep = true; }
  // The key below HKLM, e.g. L"Drivers\\Active\\1".
  const std::wstring& key() const { return m_key; }

 private:
  explicit DriverEntry(std::wstring key) : m_key(std::move(key)) {}
  std::wstring m_key;
  bool m_keep = false;
};

}  // namespace krv

/*
 * Maintains the registry's list of active serial drivers, one numbered subkey for each entry.
 * DriverEntry::Register reads the whole list, clears entries for its own device that are out of
 * service or its own, then claims a free number and fills in the values. The object it returns
 * owns the key and deletes it on destruction unless told to keep it. The registry is shared
 * between processes and no lock is taken here, so the result of creating a key settles who gets a
 * number.
 */
#include "platform/core/driver_entry.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "platform/core/network_address.h"
#include "platform/core/process.h"
#include "platform/core/registry.h"
#include "platform/core/root.h"
#include "platform/core/serial_transports.h"
#include "platform/core/text.h"

namespace krv {
namespace {

constexpr const wchar_t* kActive = L"Drivers\\Active";

Error Describe(const char* what, LONG code) {
  std::string text = std::string(what) + " (registry error " + std::to_string(code) + ")";
  std::string detail = RegistryErrorDetail();
  return Error(detail.empty() ? text : text + ": " + detail, static_cast<int>(code));
}

// A missing value, one of another type and one too long for the 256 characters of the buffer all
// come back as nullopt.
std::optional<std::wstring> QueryString(HKEY key, const wchar_t* name) {
  std::vector<wchar_t> buffer(256);
  DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  DWORD type = 0;
  if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return std::nullopt;
  }
  std::size_t chars = size / sizeof(wchar_t);
  std::wstring text(buffer.data(), chars);
  // The stored size normally counts the terminator, so "COM5:" arrives as 6 characters and is cut
  // to 5. Left in, the terminator would make comparisons with the plain name fail.
  if (auto nul = text.find(L'\0'); nul != std::wstring::npos) text.resize(nul);
  return text;
}

std::optional<DWORD> QueryDword(HKEY key, const wchar_t* name) {
  DWORD value = 0;
  DWORD size = sizeof value;
  DWORD type = 0;
  if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
          ERROR_SUCCESS ||
      type != REG_DWORD) {
    return std::nullopt;
  }
  return value;
}

LONG SetString(HKEY key, const wchar_t* name, const std::wstring& value) {
  // The size is in bytes and includes the terminator.
  return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// HKLM\Drivers\Active into `active`, made if it is missing.
ErrorOr<void> OpenActive(ScopedKey& active) {
  if (LONG rc = RegCreateKeyEx(HKEY_LOCAL_MACHINE, kActive, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                               active.out(), nullptr);
      rc != ERROR_SUCCESS) {
    return Describe("cannot open HKLM\\Drivers\\Active", rc);
  }
  return {};
}

// The last level of a key path: L"1" of L"Drivers\\Active\\1".
std::wstring LeafOf(const std::wstring& key) { return key.substr(key.rfind(L'\\') + 1); }

}  // namespace

// Opening creates the parent key when needed, so a registry without drivers gives an empty list,
// not an error. Entries are found by index, and deleting during the walk could shift them;
// Register therefore removes entries only after the list is complete.
ErrorOr<std::vector<ActiveDriver>> ListActiveDrivers() {
  ScopedKey active;
  TRY(OpenActive(active));
  std::vector<ActiveDriver> entries;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    // Set anew for each entry, since the call replaces the capacity with the length of the name it
    // found.
    DWORD length = 256;
    LONG rc = RegEnumKeyEx(active, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) {
      return Describe("cannot list HKLM\\Drivers\\Active", rc);
    }
    ActiveDriver entry;
    entry.key = std::wstring(kActive) + L"\\" + std::wstring(name, length);
    ScopedKey sub;
    // A subkey that cannot be opened is still listed, with its key alone, so callers must cope
    // with an empty name and no pid.
    if (RegOpenKeyEx(active, name, 0, KEY_READ, sub.out()) == ERROR_SUCCESS) {
      entry.pnpId = QueryString(sub, L"PnpId").value_or(L"");
      entry.name = QueryString(sub, L"Name").value_or(L"");
      if (auto pid = QueryDword(sub, L"Pid")) entry.pid = static_cast<pid_t>(*pid);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::filesystem::path DevicePath(const std::wstring& name) {
  return RootDirectory() / "dev" / ToUtf8(CanonicalDeviceName(name));
}

bool InService(const ActiveDriver& entry) {
  // A recorded pid decides alone; the device file is consulted only for entries without one.
  if (entry.pid) return *entry.pid == getpid() || ProcessAlive(*entry.pid);
  std::error_code ec;
  if (entry.name.empty()) return false;
  // A line on another machine is in service for as long as its name is tied to it.
  return std::filesystem::exists(DevicePath(entry.name), ec) ||
         IsNetworkUrl(std::filesystem::read_symlink(DevicePath(entry.name), ec).string());
}

ErrorOr<void> RemoveDriverEntry(const ActiveDriver& entry) {
  if (LONG rc = RegDeleteKey(HKEY_LOCAL_MACHINE, entry.key.c_str()); rc != ERROR_SUCCESS) {
    return Describe("cannot remove the driver entry", rc);
  }
  return {};
}

// Returns an object that owns the new key: a caller that drops it without Keep() removes the
// registration again.
ErrorOr<std::unique_ptr<DriverEntry>> DriverEntry::Register(const std::wstring& pnpId, int port,
                                                            Server server) {
  const std::wstring device = L"COM" + std::to_wstring(port) + L":";
  const std::vector<ActiveDriver> entries = TRY(ListActiveDrivers());

  // Entries already naming this device go, unless the device is in service elsewhere.
  std::vector<std::wstring> taken;
  for (const ActiveDriver& entry : entries) {
    if (CanonicalDeviceName(entry.name) != device) {
      // Only the numbers of other devices are noted, so a number freed by the removal below can be
      // used again at once.
      taken.push_back(LeafOf(entry.key));
      continue;
    }
    // This process's own entry would also count as in service, so it is singled out first;
    // registering the same port again then replaces it.
    const bool mine = entry.pid && *entry.pid == getpid();
    if (!mine && InService(entry)) {
      if (entry.pid) {
        return Error(ToUtf8(device) + " is already served by process " + std::to_string(*entry.pid));
      }
      std::error_code ec;
      std::filesystem::path target = std::filesystem::read_symlink(DevicePath(device), ec);
      return Error(ToUtf8(device) + " is already attached" +
                   (ec ? std::string() : " to " + target.string()));
    }
    // The old entry goes before the new one is made, so the two never stand side by side. If a
    // later step fails, the old one stays removed.
    TRY(RemoveDriverEntry(entry));
  }

  // The first free number, as the handheld numbers its active drivers.
  ScopedKey active;
  TRY(OpenActive(active));
  // With "1" and "3" taken, the first attempt is 2.
  for (int number = 1; number < 10000; ++number) {
    std::wstring name = std::to_wstring(number);
    if (std::find(taken.begin(), taken.end(), name) != taken.end()) continue;
    ScopedKey sub;
    DWORD disposition = 0;
    if (LONG rc = RegCreateKeyEx(active, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                 sub.out(), &disposition);
        rc != ERROR_SUCCESS) {
      return Describe("cannot create the driver entry", rc);
    }
    // Creating a key that already exists simply opens it, so the disposition alone shows whether
    // the number was won. Moving on leaves the other owner's values untouched.
    if (disposition != REG_CREATED_NEW_KEY) continue;  // another process took it meanwhile
    LONG rc = SetString(sub, L"PnpId", pnpId);
    if (rc == ERROR_SUCCESS) rc = SetString(sub, L"Name", device);
    // Without a server process no pid is written, which makes InService judge the entry by its
    // device file.
    if (rc == ERROR_SUCCESS && server == Server::kThisProcess) {
      DWORD pid = static_cast<DWORD>(getpid());
      rc = RegSetValueEx(sub, L"Pid", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&pid),
                         sizeof pid);
    }
    if (rc != ERROR_SUCCESS) {
      // A partly written entry is withdrawn, so that no key lacking its name or pid stays in the
      // list.
      RegDeleteKey(active, name.c_str());
      return Describe("cannot write the driver entry", rc);
    }
    return std::unique_ptr<DriverEntry>(new DriverEntry(std::wstring(kActive) + L"\\" + name));
  }
  return Error("no free number under HKLM\\Drivers\\Active");
}

DriverEntry::~DriverEntry() {
  // A destructor has no way to report failure, so the result is dropped. A killed process never
  // gets here; its entry stays until a later Register for the same port finds the pid dead and
  // replaces it.
  if (!m_keep) RegDeleteKey(HKEY_LOCAL_MACHINE, m_key.c_str());
}

}  // namespace krv

#include "portfind/krvmx10.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string_view>

#include "model/adapter_models.h"
#include "platform/core/registry.h"

namespace {


// Sized in characters: 256 wide characters, terminator included, as on the handheld, where
// they take 512 bytes (its wide characters have 2 bytes, ours 4).
constexpr DWORD kKeyNameChars = 256;
constexpr std::size_t kValueChars = 256;
// The device name keeps at most this many narrow characters, plus a terminator.
constexpr std::size_t kDeviceNameChars = 32;

using ValueBuffer = wchar_t[kValueChars];

HKEY OpenKey(HKEY parent, LPCWSTR name) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyEx(parent, name, 0, nullptr, 0, KEY_READ, nullptr, &key, &disposition) != ERROR_SUCCESS) {
    return nullptr;
  }
  return key;
}

// The value as a string that always ends inside the buffer, whatever was stored: a value
// without terminator, or one whose size is not a whole number of characters. A value too
// long for the buffer is not read at all.
bool ReadString(HKEY key, LPCWSTR name, ValueBuffer& buffer) {
  DWORD size = sizeof buffer;
  if (RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS) {
    return false;
  }
  buffer[std::min<std::size_t>(size / sizeof(wchar_t), kValueChars - 1)] = L'\0';
  return true;
}

// Whether the card's plug-and-play identifier begins with one of the model table's.
bool IsAdapter(const wchar_t* pnpId) {
  const std::wstring_view id(pnpId);
  return std::any_of(krv::model::kModels.begin(), krv::model::kModels.end(),
                     [id](const krv::model::ModelTraits& traits) {
                       return id.substr(0, traits.pnpId.size()) == traits.pnpId;
                     });
}

// "COM5:" gives 5: the narrow name is cut at its first colon and read as a number from its
// fourth character on. A name this locale cannot spell in narrow characters is unreadable.
bool PortNumber(const wchar_t* deviceName, int& port) {
  char narrow[kDeviceNameChars + 1] = {};
  if (std::wcstombs(narrow, deviceName, kDeviceNameChars) == static_cast<std::size_t>(-1)) return false;
  if (char* colon = std::strchr(narrow, ':')) *colon = '\0';
  const char* digits = narrow + 3;  // past a shorter name the zeroed buffer reads as empty text
  // atoi's reading, without its undefined result for numbers out of range: those give 0.
  errno = 0;
  long number = std::strtol(digits, nullptr, 10);
  port = (errno == ERANGE || number < INT_MIN || number > INT_MAX) ? 0 : static_cast<int>(number);
  return true;
}

}  // namespace

extern "C" int Krvmx10FindComPort() {
  HKEY drivers = OpenKey(HKEY_LOCAL_MACHINE, L"Drivers");
  if (!drivers) return 0;
  HKEY active = OpenKey(drivers, L"Active");
  if (!active) {
    RegCloseKey(drivers);
    return 0;
  }
  int port = 0;
  for (DWORD index = 0;; ++index) {
    wchar_t name[kKeyNameChars];
    DWORD length = kKeyNameChars;
    FILETIME written;
    if (RegEnumKeyEx(active, index, name, &length, nullptr, nullptr, nullptr, &written) != ERROR_SUCCESS) {
      break;
    }
    HKEY driver = OpenKey(active, name);
    if (!driver) continue;
    ValueBuffer value;
    bool found = ReadString(driver, L"PnpId", value) && IsAdapter(value) &&
                 ReadString(driver, L"Name", value) && PortNumber(value, port);
    RegCloseKey(driver);
    if (found) break;
  }
  RegCloseKey(active);
  RegCloseKey(drivers);
  return port;
}

// The handheld's registry, kept in one SQLite database in KRV_ROOT that the application, the
// libraries, the simulator and krvreg share. Key and value names compare without regard to
// case. String values travel as wide strings with their terminator (sizes in bytes); the
// narrow forms, for the desktop installer, read and write them as UTF-8.
//
// Paths are split at backslashes; an empty level or a level longer than 255 characters is
// ERROR_INVALID_PARAMETER. Access masks are accepted and not enforced, as on the handheld, so a
// key opened with KEY_READ can still create a missing subkey. RegDeleteKey refuses a key that
// still has subkeys (ERROR_ACCESS_DENIED): nothing below it is removed by surprise. A handle
// whose key was deleted reports ERROR_KEY_DELETED. A damaged or unreadable database file gives
// ERROR_BADDB; krv::RegistryErrorDetail() then says which file and why.
#pragma once

#include <filesystem>
#include <string>

#include "platform/core/types.h"

struct HKEY__;
using HKEY = HKEY__*;
using REGSAM = DWORD;

inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000001));
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002));

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

struct SECURITY_ATTRIBUTES;

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

LONG RegCreateKeyEx(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                    REGSAM access, SECURITY_ATTRIBUTES* security, HKEY* result,
                    LPDWORD disposition);
LONG RegOpenKeyEx(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, HKEY* result);
// Subkeys in name order. `nameLength` is the buffer's length in characters on entry and the
// name's length without its terminator on return; a name that does not fit gives
// ERROR_MORE_DATA, writing nothing and leaving `nameLength` as it was.
LONG RegEnumKeyEx(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved,
                  LPWSTR keyClass, LPDWORD classLength, FILETIME* lastWrite);
// Null `data` with a size pointer asks for the size. A buffer smaller than the value gives
// ERROR_MORE_DATA and the needed size, and nothing is written into it.
LONG RegQueryValueEx(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, BYTE* data,
                     LPDWORD dataSize);
// Values in name order; a name or data that does not fit gives ERROR_MORE_DATA, writing nothing.
LONG RegEnumValue(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved,
                  LPDWORD type, BYTE* data, LPDWORD dataSize);
LONG RegSetValueEx(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data,
                   DWORD dataSize);
LONG RegDeleteKey(HKEY key, LPCWSTR subKey);
LONG RegDeleteValue(HKEY key, LPCWSTR name);
LONG RegCloseKey(HKEY key);

LONG RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, HKEY* result);
LONG RegQueryValueEx(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, BYTE* data,
                     LPDWORD dataSize);
LONG RegSetValueEx(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data,
                   DWORD dataSize);
LONG RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                    REGSAM access, SECURITY_ATTRIBUTES* security, HKEY* result,
                    LPDWORD disposition);

namespace krv {

// The database file of the current KRV_ROOT, looked up again on every call.
std::filesystem::path RegistryDatabasePath();
// Why the most recent database failure on this thread happened: the file and the reason.
std::string RegistryErrorDetail();

// An opened key that closes itself when it goes out of scope.
class ScopedKey {
 public:
  ScopedKey() = default;
  explicit ScopedKey(HKEY key) : m_key(key) {}
  ~ScopedKey() {
    if (m_key) RegCloseKey(m_key);
  }
  ScopedKey(const ScopedKey&) = delete;
  ScopedKey& operator=(const ScopedKey&) = delete;
  HKEY* out() { return &m_key; }
  operator HKEY() const { return m_key; }

 private:
  HKEY m_key = nullptr;
};

}  // namespace krv

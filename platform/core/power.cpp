/*
 * Reads and writes the idle time-outs as DWORD values in the current user's registry.
 * SystemParametersInfo finds the action in one table, whose rows pair a GET and a SET action with
 * a value name and a default, then hands the row to Read or Write. Nothing is cached, so each GET
 * opens the key again.
 */
#include "platform/core/power.h"

#include "platform/core/registry.h"

namespace {

constexpr const wchar_t* kPowerKey = L"ControlPanel\\Power";

struct IdleTimeout {
  UINT get;
  UINT set;
  const wchar_t* value;
  DWORD fallback;
};

constexpr IdleTimeout kIdleTimeouts[] = {
    {SPI_GETBATTERYIDLETIMEOUT, SPI_SETBATTERYIDLETIMEOUT, L"BattPowerOff", 180},
    {SPI_GETEXTERNALIDLETIMEOUT, SPI_SETEXTERNALIDLETIMEOUT, L"ExtPowerOff", 300},
    {SPI_GETWAKEUPIDLETIMEOUT, SPI_SETWAKEUPIDLETIMEOUT, L"WakeupPowerOff", 60},
};

BOOL Fail(LONG error) {
  SetLastError(static_cast<DWORD>(error));
  return FALSE;
}

BOOL Read(const IdleTimeout& timeout, DWORD* out) {
  if (!out) return Fail(ERROR_INVALID_PARAMETER);
  HKEY key = nullptr;
  LONG error = RegOpenKeyEx(HKEY_CURRENT_USER, kPowerKey, 0, KEY_READ, &key);
  DWORD type = REG_NONE;
  DWORD value = 0;
  DWORD size = sizeof value;
  if (error == ERROR_SUCCESS) {
    error = RegQueryValueEx(key, timeout.value, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
  }
  // Reached from the open as well as the query, so a missing key and a missing value both give the
  // default.
  if (error == ERROR_FILE_NOT_FOUND) {
    *out = timeout.fallback;
    return TRUE;
  }
  // ERROR_MORE_DATA means the stored value is longer than the four bytes offered, so it cannot be
  // a DWORD.
  if (error == ERROR_MORE_DATA || (error == ERROR_SUCCESS && (type != REG_DWORD || size != sizeof value))) {
    return Fail(ERROR_INVALID_DATA);
  }
  if (error != ERROR_SUCCESS) return Fail(error);
  *out = value;
  return TRUE;
}

BOOL Write(const IdleTimeout& timeout, DWORD seconds) {
  HKEY key = nullptr;
  // Creates the key when it is absent, so the first SET needs no preparation.
  LONG error = RegCreateKeyEx(HKEY_CURRENT_USER, kPowerKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_WRITE, nullptr, &key, nullptr);
  if (error == ERROR_SUCCESS) {
    error = RegSetValueEx(key, timeout.value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seconds),
                          sizeof seconds);
    RegCloseKey(key);
  }
  return error == ERROR_SUCCESS ? TRUE : Fail(error);
}

}  // namespace

BOOL SystemParametersInfo(UINT action, UINT uiParam, LPVOID pvParam, UINT) {
  for (const IdleTimeout& timeout : kIdleTimeouts) {
    if (action == timeout.get) return Read(timeout, static_cast<DWORD*>(pvParam));
    if (action == timeout.set) return Write(timeout, uiParam);
  }
  return Fail(ERROR_INVALID_PARAMETER);
}

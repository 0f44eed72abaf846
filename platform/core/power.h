// The handheld's power settings: the three idle time-outs after which it suspends (seconds,
// 0 = never), and the idle timer that user activity restarts.
//
// The time-outs live in the registry database, under HKEY_CURRENT_USER "ControlPanel\Power" as
// REG_DWORD values "BattPowerOff" (on battery), "ExtPowerOff" (on external power) and
// "WakeupPowerOff" (after waking without user action), so a change outlives the program that
// made it and `krvreg query 'HKCU\ControlPanel\Power'` shows it. An absent value reads as its
// default: 180, 300 and 60 seconds.
#pragma once

#include <cstdint>

#include "platform/core/clock.h"
#include "platform/core/types.h"

inline constexpr UINT SPI_SETBATTERYIDLETIMEOUT = 251;
inline constexpr UINT SPI_GETBATTERYIDLETIMEOUT = 252;
inline constexpr UINT SPI_SETEXTERNALIDLETIMEOUT = 253;
inline constexpr UINT SPI_GETEXTERNALIDLETIMEOUT = 254;
inline constexpr UINT SPI_SETWAKEUPIDLETIMEOUT = 255;
inline constexpr UINT SPI_GETWAKEUPIDLETIMEOUT = 256;

inline constexpr UINT SPIF_UPDATEINIFILE = 1;

// A GET action writes the time-out into the DWORD at `pvParam`; a SET action takes it from
// `uiParam`. A SET is stored with or without SPIF_UPDATEINIFILE: the running system and its
// saved settings are the same database here. FALSE, with GetLastError, for another action or
// a null `pvParam` (ERROR_INVALID_PARAMETER), a stored value that is not a DWORD
// (ERROR_INVALID_DATA, nothing written) or a registry failure (its error code).
BOOL SystemParametersInfo(UINT action, UINT uiParam, LPVOID pvParam, UINT winIni);

// User activity: restarts the count-down to suspension.
void SystemIdleTimerReset();

namespace krv {

// What SystemIdleTimerReset did in this process: how often it was called, and when last on
// the current clock (meaningless while `count` is 0).
struct IdleTimerResets {
  std::uint64_t count = 0;
  Millis last = 0;
};
IdleTimerResets IdleTimerResetHistory();

}  // namespace krv

/*
 * Checks the idle time-outs, read and set through SystemParametersInfo() and kept in the registry,
 * and the record of idle timer resets. Tests run over one table of the three time-outs. Get() goes
 * through the call under test, while Stored() reads the registry directly, so a value that is
 * merely a default can be told from one that was saved.
 */
#include "platform/core/power.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/core/registry.h"
#include "tests/support/temp_root.h"

namespace {

// The action numbers to read and to set one time-out, its registry value name, and what a read
// gives while nothing is stored.
struct Timeout {
  UINT get;
  UINT set;
  const wchar_t* value;
  DWORD fallback;
};

// The numbers and names are what outside scripts and saved databases rely on.
constexpr Timeout kTimeouts[] = {
    {252, 251, L"BattPowerOff", 180},
    {254, 253, L"ExtPowerOff", 300},
    {256, 255, L"WakeupPowerOff", 60},
};

DWORD Get(UINT action) {
  // Preset to an unlikely value, so a call that succeeds without filling the buffer shows up in
  // the comparison.
  DWORD value = 0xDEADBEEF;
  EXPECT_TRUE(SystemParametersInfo(action, 0, &value, 0)) << action;
  return value;
}

// What the registry itself holds, read without SystemParametersInfo.
LONG Stored(const wchar_t* name, DWORD& value) {
  HKEY key = nullptr;
  LONG error = RegOpenKeyEx(HKEY_CURRENT_USER, L"ControlPanel\\Power", 0, KEY_READ, &key);
  if (error != ERROR_SUCCESS) return error;
  DWORD type = REG_NONE;
  // In and out: it must hold the buffer's size before the query and holds the stored size after
  // it.
  DWORD size = sizeof value;
  error = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  if (error == ERROR_SUCCESS && (type != REG_DWORD || size != 4)) return ERROR_INVALID_DATA;
  return error;
}

class Power : public ::testing::Test {
 protected:
  // The tests count on a fresh root for a registry with nothing stored in it.
  krv::test::TempRoot m_root;
};

// Reading a default must not write it: the value is still absent afterwards.
TEST_F(Power, AbsentTimeoutsReadAsTheirDefaults) {
  for (const Timeout& t : kTimeouts) EXPECT_EQ(Get(t.get), t.fallback) << t.get;
  DWORD value = 0;
  EXPECT_EQ(Stored(L"BattPowerOff", value), ERROR_FILE_NOT_FOUND);
}

TEST_F(Power, EachTimeoutIsStoredUnderItsOwnName) {
  for (const Timeout& t : kTimeouts) {
    ASSERT_TRUE(SystemParametersInfo(t.set, 1000 + t.set, nullptr, SPIF_UPDATEINIFILE));
    for (const Timeout& other : kTimeouts) {
      DWORD stored = 0;
      // Works because the table is in rising order of `set`. After 253 is set, 251 reads 1251 and
      // 253 reads 1253, while 255 is still absent and reads its default of 60.
      bool done = other.set <= t.set;
      EXPECT_EQ(Stored(other.value, stored), done ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND) << other.value;
      EXPECT_EQ(Get(other.get), done ? 1000 + other.set : other.fallback) << other.value;
      if (done) {
        EXPECT_EQ(stored, 1000 + other.set) << other.value;
      }
    }
  }
}

// The starting values 504, 508 and 512 differ from each other and from the defaults, so a mix-up
// or a fall back to a default would show. A stored 0 must read as 0, not as absent.
TEST_F(Power, SavingAndRestoringAroundARunGivesBackTheFormerValues) {
  for (const Timeout& t : kTimeouts) ASSERT_TRUE(SystemParametersInfo(t.set, t.get * 2, nullptr, 0));
  DWORD saved[3];
  for (int i = 0; i < 3; ++i) saved[i] = Get(kTimeouts[i].get);
  for (const Timeout& t : kTimeouts) ASSERT_TRUE(SystemParametersInfo(t.set, 0, nullptr, SPIF_UPDATEINIFILE));
  for (const Timeout& t : kTimeouts) EXPECT_EQ(Get(t.get), 0u);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(SystemParametersInfo(kTimeouts[i].set, saved[i], nullptr, SPIF_UPDATEINIFILE));
  }
  for (const Timeout& t : kTimeouts) EXPECT_EQ(Get(t.get), t.get * 2);
}

TEST_F(Power, RefusalsSayWhyAndWriteNothing) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, L"ControlPanel\\Power", 0, nullptr, 0, KEY_ALL_ACCESS,
                           nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // Text under a name that should hold a number: reading it must fail with ERROR_INVALID_DATA and
  // not fall back to the default of 300.
  const wchar_t text[] = L"300";
  ASSERT_EQ(RegSetValueEx(key, L"ExtPowerOff", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
            ERROR_SUCCESS);
  RegCloseKey(key);

  struct Case {
    UINT action;
    bool withBuffer;
    DWORD error;
  } cases[] = {
      {SPI_GETEXTERNALIDLETIMEOUT, true, ERROR_INVALID_DATA},
      {SPI_GETBATTERYIDLETIMEOUT, false, ERROR_INVALID_PARAMETER},
      {250, true, ERROR_INVALID_PARAMETER},
      {257, true, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    DWORD value = 0xDEADBEEF;
    SetLastError(0);
    EXPECT_FALSE(SystemParametersInfo(c.action, 5, c.withBuffer ? &value : nullptr, 0)) << c.action;
    EXPECT_EQ(GetLastError(), c.error) << c.action;
    // A refused call leaves the caller's buffer as it was.
    EXPECT_EQ(value, 0xDEADBEEFu) << c.action;
  }
}

// The database file is overwritten with bytes that are no database. Reading must report that
// instead of giving the default, and setting must fail in the same way.
TEST_F(Power, ADamagedRegistryIsReported) {
  std::ofstream(krv::RegistryDatabasePath(), std::ios::binary) << std::string(4096, 'x');
  DWORD value = 0;
  EXPECT_FALSE(SystemParametersInfo(SPI_GETWAKEUPIDLETIMEOUT, 0, &value, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BADDB));
  EXPECT_FALSE(SystemParametersInfo(SPI_SETWAKEUPIDLETIMEOUT, 0, nullptr, SPIF_UPDATEINIFILE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BADDB));
}

TEST(IdleTimer, ResetsAreCountedWithTheirTimeOnTheCurrentClock) {
  krv::ScopedVirtualClock clock(1000);
  // Other tests in the process may have reset the timer already, so the count is compared with
  // this starting point. The times are absolute: 1000, then 1000 + 50000 = 51000.
  std::uint64_t before = krv::IdleTimerResetHistory().count;
  SystemIdleTimerReset();
  EXPECT_EQ(krv::IdleTimerResetHistory().count, before + 1);
  EXPECT_EQ(krv::IdleTimerResetHistory().last, 1000);
  clock.Advance(50000);
  SystemIdleTimerReset();
  EXPECT_EQ(krv::IdleTimerResetHistory().count, before + 2);
  EXPECT_EQ(krv::IdleTimerResetHistory().last, 51000);
}

}  // namespace

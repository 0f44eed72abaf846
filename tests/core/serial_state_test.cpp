// Which line settings a port takes, and the DCB flag word.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "platform/core/serial.h"
#include "tests/support/scripted_device.h"
#include "tests/support/temp_root.h"

namespace krv {
namespace {

TEST(DcbFlagWord, BitsAreTheFlagsInOrder) {
  DCB dcb{};
  // Fills the 17 spare bits with a pattern, so a write that spilled over the 15 flag bits would
  // show in the check further down.
  dcb.fDummy2 = 0x1ABCD;
  // 0x145F has bits 0 to 4, 6, 10 and 12 set. Bits 4 and 5 hold fDtrControl and bits 12 and 13
  // hold fRtsControl, so both read as 1, the enable value; the other flags take one bit each.
  SetDcbFlagWord(dcb, (GetDcbFlagWord(dcb) & ~0x7FFFu) | 0x145F);
  EXPECT_EQ(dcb.fBinary, 1u);
  EXPECT_EQ(dcb.fParity, 1u);
  EXPECT_EQ(dcb.fOutxCtsFlow, 1u);
  EXPECT_EQ(dcb.fOutxDsrFlow, 1u);
  EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE));
  EXPECT_EQ(dcb.fDsrSensitivity, 1u);
  EXPECT_EQ(dcb.fTXContinueOnXoff, 0u);
  EXPECT_EQ(dcb.fOutX, 0u);
  EXPECT_EQ(dcb.fInX, 0u);
  EXPECT_EQ(dcb.fErrorChar, 1u);
  EXPECT_EQ(dcb.fNull, 0u);
  EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_ENABLE));
  EXPECT_EQ(dcb.fAbortOnError, 0u);
  EXPECT_EQ(dcb.fDummy2, 0x1ABCDu);  // the upper 17 bits stay
  DWORD word = 0;
  // The word lies behind DCBlength and BaudRate, two fields of four bytes, so it starts at offset
  // 8. The bit fields must lie in memory exactly as the helper reports them.
  std::memcpy(&word, reinterpret_cast<const unsigned char*>(&dcb) + 8, sizeof word);
  EXPECT_EQ(word, GetDcbFlagWord(dcb));
}

// Opens COM2: and keeps the settings it reports in base, with the baud rate set to 115200. Tests
// copy base and change what a row names, so the rest of the DCB is what the port itself gave.
class LineSettingsTable : public testing::Test {
 protected:
  void SetUp() override {
    RegisterSerialDevice(L"COM2:", device);
    port = CreateFile(L"COM2:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                      nullptr);
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(GetCommState(port, &base));
    base.BaudRate = 115200;
  }
  void TearDown() override {
    CloseHandle(port);
    UnregisterSerialDevice(L"COM2:");
  }

  test::TempRoot root;
  std::shared_ptr<test::ScriptedDevice> device = std::make_shared<test::ScriptedDevice>();
  HANDLE port = INVALID_HANDLE_VALUE;
  DCB base{};
};

struct Setting {
  const char* what;
  std::function<void(DCB&)> change;
};

TEST_F(LineSettingsTable, SettingsNoLineCanTakeAreRefusedAndChangeNothing) {
  // Stop bits depend on the data bits: 1.5 is refused with 8 and 2 is refused with 5, while the
  // accepted settings in the next test have 1.5 with 5 and 2 with 7.
  const Setting refused[] = {
      {"baud 0", [](DCB& d) { d.BaudRate = 0; }},
      {"baud 14400", [](DCB& d) { d.BaudRate = 14400; }},
      {"baud 128000", [](DCB& d) { d.BaudRate = 128000; }},
      {"4 data bits", [](DCB& d) { d.ByteSize = 4; }},
      {"9 data bits", [](DCB& d) { d.ByteSize = 9; }},
      {"parity 5", [](DCB& d) { d.Parity = 5; }},
      {"stop bits 3", [](DCB& d) { d.StopBits = 3; }},
      {"1.5 stop bits with 8 data bits", [](DCB& d) { d.StopBits = ONE5STOPBITS; }},
      {"2 stop bits with 5 data bits",
       [](DCB& d) {
         d.ByteSize = 5;
         d.StopBits = TWOSTOPBITS;
       }},
      {"DTR handshake", [](DCB& d) { d.fDtrControl = DTR_CONTROL_HANDSHAKE; }},
      {"RTS toggle", [](DCB& d) { d.fRtsControl = RTS_CONTROL_TOGGLE; }},
  };
  // Applies base first, so that the checks after a refusal have a known state to compare with,
  // both in the port and in the device.
  ASSERT_TRUE(SetCommState(port, &base));
  const auto configured = device->settings();
  for (const Setting& s : refused) {
    SCOPED_TRACE(s.what);
    // A fresh copy per row keeps one refused value from spoiling the next.
    DCB dcb = base;
    s.change(dcb);
    SetLastError(0);
    EXPECT_FALSE(SetCommState(port, &dcb));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    DCB now{};
    ASSERT_TRUE(GetCommState(port, &now));
    EXPECT_EQ(now.BaudRate, 115200u);
    EXPECT_EQ(now.ByteSize, base.ByteSize);
    EXPECT_EQ(now.StopBits, base.StopBits);
    EXPECT_EQ(GetDcbFlagWord(now), GetDcbFlagWord(base));
    EXPECT_EQ(device->settings()->baudRate, configured->baudRate);
  }
}

TEST_F(LineSettingsTable, SettingsALineCanTakeReachTheDevice) {
  struct Case {
    const char* what;
    DWORD baud;
    BYTE size, parity, stop;
  };
  const Case accepted[] = {
      {"7E2 at 9600", 9600, 7, EVENPARITY, TWOSTOPBITS},
      {"5 bits, 1.5 stop", 110, 5, ODDPARITY, ONE5STOPBITS},
      {"mark parity", 57600, 8, MARKPARITY, ONESTOPBIT},
      {"space parity", 921600, 6, SPACEPARITY, ONESTOPBIT},
  };
  for (const Case& c : accepted) {
    SCOPED_TRACE(c.what);
    // The flags come from base unchanged, so a row tests the four line fields alone.
    DCB dcb = base;
    dcb.BaudRate = c.baud;
    dcb.ByteSize = c.size;
    dcb.Parity = c.parity;
    dcb.StopBits = c.stop;
    ASSERT_TRUE(SetCommState(port, &dcb));
    ASSERT_TRUE(device->settings());
    EXPECT_EQ(device->settings()->baudRate, c.baud);
    EXPECT_EQ(device->settings()->byteSize, c.size);
    EXPECT_EQ(device->settings()->parity, c.parity);
    EXPECT_EQ(device->settings()->stopBits, c.stop);
    DCB back{};
    ASSERT_TRUE(GetCommState(port, &back));
    EXPECT_EQ(back.BaudRate, c.baud);
    EXPECT_EQ(back.Parity, c.parity);
  }
}

}  // namespace
}  // namespace krv

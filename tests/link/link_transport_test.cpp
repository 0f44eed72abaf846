/*
 * Tests the link below its commands: the state of a new link, opening and closing, raw sends and
 * receives with the time they take, and the line status report. The handle tells the states apart:
 * null before an open and after a close, INVALID_HANDLE_VALUE after an open that failed. Times are
 * read from the virtual clock, so they can be compared exactly.
 */
#include <cwchar>

#include "platform/core/serial.h"
#include "tests/support/link_fixture.h"

namespace krv::test {
namespace {

// The mantissa starts at 1 because the field holds the setter's argument and not the digit: 1
// stands for the command SC2. The name field's 260 characters include the terminator.
TEST(AdapterLinkFields, StartAsTheAdapterDoesAfterReset) {
  CAdapterLink link;
  EXPECT_EQ(link.m_hPort, nullptr);
  EXPECT_EQ(link.m_portName[0], L'\0');
  EXPECT_EQ(link.m_portNumber, 0);
  EXPECT_EQ(link.m_model, ADAPTER_KRV_MX10);
  EXPECT_EQ(link.m_inputMode, 0);
  EXPECT_EQ(link.m_periodMantissa, 1);
  EXPECT_EQ(link.m_periodDecade, 0);
  EXPECT_EQ(link.m_periodUnit, 0);
  EXPECT_EQ(link.m_memoryLength, 0);
  EXPECT_EQ(link.m_triggerSource, 0);
  for (PortMode mode : link.m_portMode) EXPECT_EQ(mode, PORT_MODE_INPUT);
  static_assert(sizeof link.m_portName / sizeof link.m_portName[0] == 260);
}

using Transport = ScriptedLinkTest;

TEST_F(Transport, OpenAppliesTheLineSettingsAndTimeouts) {
  EXPECT_STREQ(link.m_portName, L"COM4:");
  ASSERT_TRUE(device->settings());
  const LineSettings line = *device->settings();
  EXPECT_EQ(line.baudRate, 115200u);
  EXPECT_EQ(line.byteSize, 8);
  EXPECT_EQ(line.parity, NOPARITY);
  EXPECT_EQ(line.stopBits, ONESTOPBIT);
  EXPECT_TRUE(line.ctsFlow);
  EXPECT_TRUE(line.dsrFlow);
  DCB dcb{};
  ASSERT_TRUE(GetCommState(link.m_hPort, &dcb));
  EXPECT_EQ(GetDcbFlagWord(dcb) & 0x7FFFu, 0x145Fu);
  COMMTIMEOUTS timeouts{};
  ASSERT_TRUE(GetCommTimeouts(link.m_hPort, &timeouts));
  // With the interval and the multiplier at zero, a read ends when it has its bytes or after the
  // constant 1000 ms, however many bytes were asked for.
  EXPECT_EQ(timeouts.ReadIntervalTimeout, 0u);
  EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 1000u);
  EXPECT_EQ(timeouts.WriteTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, 1000u);
  EXPECT_TRUE(BoxTexts().empty());
}

// The name is stored even though the open fails. ClosePort must then tell the invalid handle from
// an open one, and it does not reset it to null.
TEST_F(Transport, AFailedOpenLeavesTheInvalidHandleWhichCloseLeavesAlone) {
  CAdapterLink other;
  EXPECT_FALSE(other.OpenPort(L"COM0:"));
  EXPECT_EQ(other.m_hPort, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(other.m_portName, L"COM0:");
  other.ClosePort();
  EXPECT_EQ(other.m_hPort, INVALID_HANDLE_VALUE);
  // The device this fixture holds open cannot be opened a second time.
  EXPECT_FALSE(other.OpenPort(L"COM4:"));
}

TEST_F(Transport, CloseTwiceIsHarmless) {
  link.ClosePort();
  EXPECT_EQ(link.m_hPort, nullptr);
  EXPECT_EQ(device->closes(), 1);
  link.ClosePort();
  EXPECT_EQ(link.m_hPort, nullptr);
  EXPECT_EQ(device->closes(), 1);
}

// 259 characters and the terminator just fill the field, so that name is stored and the open is
// tried. With 260 the handle stays null instead of becoming invalid, which shows that the call
// gave up before trying; a null name ends the same way.
TEST_F(Transport, ANameLongerThanTheFieldIsRefusedUntouched) {
  CAdapterLink other;
  const std::wstring longest(259, L'X');
  EXPECT_FALSE(other.OpenPort(longest.c_str()));  // no such device, but it fits
  EXPECT_EQ(std::wstring(other.m_portName), longest);
  EXPECT_EQ(other.m_hPort, INVALID_HANDLE_VALUE);

  CAdapterLink fresh;
  const std::wstring tooLong(260, L'Y');
  EXPECT_FALSE(fresh.OpenPort(tooLong.c_str()));
  EXPECT_EQ(fresh.m_portName[0], L'\0');
  EXPECT_EQ(fresh.m_hPort, nullptr);
  EXPECT_FALSE(fresh.OpenPort(nullptr));
  EXPECT_EQ(fresh.m_hPort, nullptr);
}

// The budget is how many bytes the device takes, nullopt meaning no limit. With 2 of the 4 bytes
// taken, RM is on the wire, yet the call waits out its 1000 ms and returns FALSE.
TEST_F(Transport, SendSucceedsOnlyWhenEveryByteWentOut) {
  struct Case {
    const char* what;
    std::optional<std::size_t> budget;
    bool holdCts;
    Millis ctsFor;  // 0: held past the time-out
    BOOL result;
    std::string written;
    Millis elapsed;
  };
  const Case cases[] = {
      {"all taken", std::nullopt, false, 0, TRUE, "RM1\r", 0},
      {"short write", 2, false, 0, FALSE, "RM", 1000},
      {"refused", 0, false, 0, FALSE, "", 1000},
      {"CTS held past the write time-out", std::nullopt, true, 0, FALSE, "", 1000},
      {"CTS held for a while", std::nullopt, true, 300, TRUE, "RM1\r", 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    // One device serves all the cases, so the limit and the CTS hold of the case before must be
    // undone first.
    device->TakeAtMost(c.budget);
    device->ReleaseCts();
    if (c.holdCts) {
      device->HoldCts(c.ctsFor ? std::optional<Millis>(clock.Now() + c.ctsFor) : std::nullopt);
    }
    const Millis start = clock.Now();
    EXPECT_EQ(link.SendCommand("RM1\r", 4), c.result);
    EXPECT_EQ(device->written(), c.written);
    EXPECT_EQ(clock.Now() - start, c.elapsed);
  }
}

// The # filler shows which places of the buffer were not written. The chunk delays add up, 100 and
// 300 giving 400 ms, and a first byte after 20 ms does not shorten the wait for the second.
TEST_F(Transport, ReceiveCountsWhatArrivedAndLeavesTheRest) {
  struct Case {
    const char* what;
    std::vector<ScriptedDevice::Chunk> chunks;
    int received;
    std::string buffer;
    Millis elapsed;
  };
  const Case cases[] = {
      {"silence", {}, 0, "##", 1000},
      {"one byte of two", {{20, "\x02"}}, 1, "\x02#", 1000},
      {"two chunks", {{100, "\x02"}, {300, "\x03"}}, 2, "\x02\x03", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device->SendInChunks(c.chunks);
    char buffer[2] = {'#', '#'};
    const Millis start = clock.Now();
    EXPECT_EQ(link.ReceiveResponse(buffer, 2), c.received);
    EXPECT_EQ(std::string(buffer, 2), c.buffer);
    EXPECT_EQ(clock.Now() - start, c.elapsed);
  }
}

// CTS=1 in a report means that sending is held up for lack of CTS. The result follows the second
// report: a hold of 200 ms is over before the 500 ms pulse ends, so that case returns TRUE.
TEST_F(Transport, LineStatusShowsTwoReportsAroundHalfASecondOfLowRts) {
  struct Case {
    const char* what;
    bool holdCts;
    Millis ctsFor;  // 0: held throughout
    std::wstring first, second;
    BOOL result;
  };
  const Case cases[] = {
      {"CTS present", false, 0,
       L"(1)CTS=0,DSR=0,RLSD=0,XOFF_H=0,XOFF_S=0,EOF=0,TXIM=0,INQUE=3,OUTQUE=0",
       L"(2)CTS=0,DSR=0,RLSD=0,XOFF_H=0,XOFF_S=0,EOF=0,TXIM=0,INQUE=3,OUTQUE=0", TRUE},
      {"CTS held throughout", true, 0,
       L"(1)CTS=1,DSR=0,RLSD=0,XOFF_H=0,XOFF_S=0,EOF=0,TXIM=0,INQUE=3,OUTQUE=0",
       L"(2)CTS=1,DSR=0,RLSD=0,XOFF_H=0,XOFF_S=0,EOF=0,TXIM=0,INQUE=3,OUTQUE=0", FALSE},
      {"CTS back during the pulse", true, 200,
       L"(1)CTS=1,DSR=0,RLSD=0,XOFF_H=0,XOFF_S=0,EOF=0,TXIM=0,INQUE=3,OUTQUE=0",
       L"(2)CTS=0,DSR=0,RLSD=0,XOFF_H=0,XOFF_S=0,EOF=0,TXIM=0,INQUE=3,OUTQUE=0", TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh port each time, so the input queue holds just these three bytes.
    link.ClosePort();
    device = std::make_shared<ScriptedDevice>();
    RegisterSerialDevice(L"COM4:", device);
    ASSERT_TRUE(link.OpenPort(L"COM4:"));
    Fresh();
    // Nothing reads these bytes, hence INQUE=3 in both reports.
    device->Send("abc");
    if (c.holdCts) {
      device->HoldCts(c.ctsFor ? std::optional<Millis>(clock.Now() + c.ctsFor) : std::nullopt);
    }
    const Millis start = clock.Now();
    EXPECT_EQ(link.LogLineStatus(), c.result);
    EXPECT_EQ(BoxTexts(), (std::vector<std::wstring>{c.first, c.second}));
    for (const auto& box : boxes.boxes()) EXPECT_EQ(box.type, MB_OK);
    const auto rts = device->rts();
    // The last two changes are the pulse, whatever the opening recorded before them; with fewer
    // than two, the index below would wrap around.
    ASSERT_GE(rts.size(), 2u);
    EXPECT_FALSE(rts[rts.size() - 2].raised);
    EXPECT_EQ(rts[rts.size() - 2].at, start);
    EXPECT_TRUE(rts.back().raised);
    EXPECT_EQ(rts.back().at, start + 500);
  }
}

}  // namespace
}  // namespace krv::test

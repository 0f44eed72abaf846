// The port API over an in-process device, on the virtual clock: every time-out passes at once
// and every elapsed time is exact.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/serial.h"
#include "tests/support/scripted_device.h"
#include "tests/support/temp_root.h"

namespace krv {
namespace {

using namespace std::string_literals;
using test::ScriptedDevice;

// Registers a scripted device as COM3: for one test and takes the name away afterwards. Tests
// reach the port through the API and look at the same device object from the other side, so a
// setting or byte can be checked at both ends. A handle left in port is closed by TearDown; a test
// that closes it itself must put INVALID_HANDLE_VALUE or a new handle there.
class InProcessPort : public testing::Test {
 protected:
  void SetUp() override { RegisterSerialDevice(L"COM3:", device); }
  void TearDown() override {
    if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
    UnregisterSerialDevice(L"COM3:");
  }

  HANDLE Open(const wchar_t* name = L"COM3:", DWORD access = GENERIC_READ | GENERIC_WRITE) {
    return CreateFile(name, access, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  }

  // A failed ASSERT in a helper returns from the helper alone, so the calling test would carry on.
  // The handle goes into port, which leaves closing it to TearDown.
  void OpenWith(COMMTIMEOUTS timeouts) {
    port = Open();
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetCommTimeouts(port, &timeouts));
  }

  // Sets the line the way the adapter link does: 115200 8N1 with CTS and DSR flow.
  void ConfigureLikeTheLink() {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ASSERT_TRUE(GetCommState(port, &dcb));
    dcb.BaudRate = 115200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    // Replaces the low 15 bits, which hold the flags, and keeps the 17 bits above them as
    // GetCommState gave them. 0x145F turns on CTS and DSR output flow and sets DTR and RTS to
    // enabled, which the write and hold tests depend on.
    SetDcbFlagWord(dcb, (GetDcbFlagWord(dcb) & ~0x7FFFu) | 0x145F);
    ASSERT_TRUE(SetCommState(port, &dcb));
  }

  test::TempRoot root;
  // Starts at 1000, so the time a call took is found by subtracting the reading made before it.
  ScopedVirtualClock clock{1000};
  std::shared_ptr<ScriptedDevice> device = std::make_shared<ScriptedDevice>();
  HANDLE port = INVALID_HANDLE_VALUE;
};

TEST_F(InProcessPort, NamesCompareWithoutCaseAndUnknownNamesAreNotFound) {
  struct Case {
    const wchar_t* name;
    bool opens;
  };
  // A name must match whole, colon included: COM3 without it fails, and so does a name with a path
  // before or after it.
  const Case cases[] = {
      {L"COM3:", true}, {L"com3:", true}, {L"Com3:", true},   {L"COM4:", false},
      {L"COM3", false}, {L"", false},     {L"../COM3:", false}, {L"COM3:/x", false},
      {L"3COM:", false}, {L":", false},
  };
  for (const Case& c : cases) {
    // Clears the code of an earlier row, so the value checked below must come from this open.
    SetLastError(0);
    HANDLE h = Open(c.name);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << testing::PrintToString(std::wstring(c.name));
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
    } else {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    }
  }
}

TEST_F(InProcessPort, OnlyOneOpenAtATime) {
  port = Open();
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  SetLastError(0);
  EXPECT_EQ(Open(L"com3:"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // The same device under a second name is still the same device.
  RegisterSerialDevice(L"COM9:", device);
  EXPECT_EQ(Open(L"COM9:"), INVALID_HANDLE_VALUE);
  ASSERT_TRUE(CloseHandle(port));
  // One close for one successful open: the two refused opens did not add to the device's close
  // count.
  EXPECT_EQ(device->closes(), 1);
  port = Open();
  EXPECT_NE(port, INVALID_HANDLE_VALUE);
  UnregisterSerialDevice(L"COM9:");
}

TEST_F(InProcessPort, OnlyOpenExistingWithoutTemplate) {
  SetLastError(0);
  // CREATE_ALWAYS is refused even though the port exists, with an error that differs from the one
  // for an unknown name. For a null name the test checks the returned handle and no error code.
  EXPECT_EQ(CreateFile(L"COM3:", GENERIC_READ, 0, nullptr, 2 /* CREATE_ALWAYS */, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(CreateFile(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
}

TEST_F(InProcessPort, EveryCallOnAHandleThatIsNotOpenFails) {
  port = Open();
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  HANDLE closed = port;
  ASSERT_TRUE(CloseHandle(port));
  // The handle is closed already, so port is reset to keep TearDown from closing it a second time.
  port = INVALID_HANDLE_VALUE;
  for (HANDLE h : {closed, static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
    DCB dcb{};
    COMMTIMEOUTS timeouts{};
    COMSTAT status{};
    // The count starts at 7 so that the zero expected after the failed read must have been written
    // by ReadFile.
    DWORD count = 7, errors = 0;
    char byte = 0;
    SetLastError(0);
    EXPECT_FALSE(GetCommState(h, &dcb));
    EXPECT_FALSE(SetCommState(h, &dcb));
    EXPECT_FALSE(GetCommTimeouts(h, &timeouts));
    EXPECT_FALSE(SetCommTimeouts(h, &timeouts));
    EXPECT_FALSE(ReadFile(h, &byte, 1, &count, nullptr));
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(WriteFile(h, &byte, 1, &count, nullptr));
    EXPECT_FALSE(ClearCommError(h, &errors, &status));
    EXPECT_FALSE(EscapeCommFunction(h, SETRTS));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
}

TEST_F(InProcessPort, TransfersNeedTheAccessTheyUse) {
  port = Open(L"COM3:", GENERIC_READ);
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  DWORD count = 0;
  SetLastError(0);
  EXPECT_FALSE(WriteFile(port, "x", 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // The missing write access is found before the device sees a byte.
  EXPECT_EQ(device->written(), "");
}

TEST_F(InProcessPort, TheLinkSettingsReachTheDeviceAndReadBack) {
  port = Open();
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  DCB before{};
  ASSERT_TRUE(GetCommState(port, &before));
  EXPECT_EQ(before.DCBlength, sizeof(DCB));
  ConfigureLikeTheLink();
  ASSERT_TRUE(device->settings());
  EXPECT_EQ(device->settings()->baudRate, 115200u);
  EXPECT_EQ(device->settings()->byteSize, 8);
  EXPECT_EQ(device->settings()->parity, NOPARITY);
  EXPECT_EQ(device->settings()->stopBits, ONESTOPBIT);
  EXPECT_TRUE(device->settings()->ctsFlow);
  EXPECT_TRUE(device->settings()->dsrFlow);
  ASSERT_FALSE(device->dtr().empty());
  // With DTR_CONTROL_ENABLE and RTS_CONTROL_ENABLE in the flag word both lines end up raised
  // without an EscapeCommFunction call.
  EXPECT_TRUE(device->dtr().back().raised);
  ASSERT_FALSE(device->rts().empty());
  EXPECT_TRUE(device->rts().back().raised);
  DCB after{};
  ASSERT_TRUE(GetCommState(port, &after));
  EXPECT_EQ(after.BaudRate, 115200u);
  EXPECT_EQ(GetDcbFlagWord(after) & 0x7FFFu, 0x145Fu);
  // The helper does not change these two characters, so they must survive the round trip through
  // SetCommState.
  EXPECT_EQ(after.XonChar, before.XonChar);
  EXPECT_EQ(after.XoffChar, before.XoffChar);
}

TEST_F(InProcessPort, ReadsHonourTheTimeouts) {
  struct Case {
    const char* what;
    COMMTIMEOUTS timeouts;
    // The delay of a chunk counts from the chunk before it: 300 then 400 brings the second one at
    // 700.
    std::vector<ScriptedDevice::Chunk> chunks;
    DWORD toRead;
    std::string expected;
    Millis elapsed;
  };
  // The time-outs are read interval, read multiplier, read constant, write multiplier, write
  // constant. The total is multiplier times bytes asked for plus constant: 10 * 5 + 100 = 150. The
  // interval runs from the last byte received: with 100, bytes at 50 and 120 are read and the next
  // is due at 300, so the read ends at 120 + 100 = 220. MAXDWORD as interval with two zeros
  // returns what is queued; with MAXDWORD as multiplier too, the first arrival ends the wait.
  const Case cases[] = {
      {"all there at once", {0, 0, 1000, 0, 0}, {{0, "ab"}}, 2, "ab", 0},
      {"silence", {0, 0, 1000, 0, 0}, {}, 2, "", 1000},
      {"one byte of two", {0, 0, 1000, 0, 0}, {{10, "a"}}, 2, "a", 1000},
      {"chunks within the total", {0, 0, 1000, 0, 0}, {{300, "ab"}, {400, "cd"}}, 4, "abcd", 700},
      {"chunks past the total", {0, 0, 1000, 0, 0}, {{300, "ab"}, {800, "cd"}}, 4, "ab", 1000},
      {"multiplier counts every byte", {0, 10, 100, 0, 0}, {}, 5, "", 150},
      {"no time-out waits for all", {0, 0, 0, 0, 0}, {{5000, "a"}, {4000, "bc"}}, 3, "abc", 9000},
      {"interval ends a pause", {100, 0, 0, 0, 0}, {{50, "a"}, {70, "b"}, {180, "c"}}, 3, "ab", 220},
      {"interval waits for the first byte", {100, 0, 0, 0, 0}, {{700, "a"}}, 2, "a", 800},
      {"total before interval", {200, 0, 150, 0, 0}, {{50, "a"}, {110, "b"}}, 3, "a", 150},
      {"what is there, at once", {MAXDWORD, 0, 0, 0, 0}, {{0, "ab"}, {10, "cd"}}, 4, "ab", 0},
      {"any byte ends the wait", {MAXDWORD, MAXDWORD, 500, 0, 0}, {{200, "a"}, {1, "b"}}, 4, "a", 200},
      {"nothing within the constant", {MAXDWORD, MAXDWORD, 500, 0, 0}, {}, 4, "", 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new device per row keeps bytes that came too late, such as the cd of one row, out of the
    // next row's read. It is registered under the same name before the port is opened.
    device = std::make_shared<ScriptedDevice>();
    RegisterSerialDevice(L"COM3:", device);
    OpenWith(c.timeouts);
    device->SendInChunks(c.chunks);
    const Millis start = clock.Now();
    std::string buffer(c.toRead, '\xEE');
    DWORD got = 99;
    // A time-out is a success with a short count, so TRUE is expected even when nothing arrived.
    EXPECT_TRUE(ReadFile(port, buffer.data(), c.toRead, &got, nullptr));
    EXPECT_EQ(buffer.substr(0, got), c.expected);
    EXPECT_EQ(buffer.substr(got), std::string(c.toRead - got, '\xEE'));  // the rest untouched
    EXPECT_EQ(clock.Now() - start, c.elapsed);
    CloseHandle(port);
    port = INVALID_HANDLE_VALUE;
  }
}

TEST_F(InProcessPort, BytesLateForOneReadWaitForTheNext) {
  OpenWith({0, 0, 1000, 0, 0});
  // Byte a is due at 900 and b at 900 + 200 = 1100. The first read gives up at 1000 with a alone;
  // the second gets b after another 100, so the clock ends at 2100.
  device->SendInChunks({{900, "a"}, {200, "b"}});
  char buffer[2] = {};
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(port, buffer, 2, &got, nullptr));
  EXPECT_EQ(std::string(buffer, got), "a");
  ASSERT_TRUE(ReadFile(port, buffer, 1, &got, nullptr));
  EXPECT_EQ(std::string(buffer, got), "b");
  EXPECT_EQ(clock.Now(), 1000 + 1000 + 100);
}

TEST_F(InProcessPort, WritesHonourTheTimeoutAndReportWhatWasTaken) {
  struct Case {
    const char* what;
    // The most bytes the device takes; nullopt sets no limit and 0 takes none.
    std::optional<std::size_t> budget;
    std::optional<Millis> ctsUntil;  // relative to the write; nullopt = CTS not held
    bool holdCtsForever;
    DWORD expectedWritten;
    Millis elapsed;
  };
  // A short write also returns TRUE, once the write constant of 1000 has run out: with a budget of
  // 2, HL goes out and the call waits the full 1000 for the rest. When CTS is released at 300 the
  // four bytes go out then, and the elapsed time is 300.
  const Case cases[] = {
      {"taken at once", std::nullopt, std::nullopt, false, 4, 0},
      {"refused", 0, std::nullopt, false, 0, 1000},
      {"taken short", 2, std::nullopt, false, 2, 1000},
      {"waits while CTS is held", std::nullopt, 300, false, 4, 300},
      {"CTS held past the time-out", std::nullopt, std::nullopt, true, 0, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device = std::make_shared<ScriptedDevice>();
    RegisterSerialDevice(L"COM3:", device);
    OpenWith({0, 0, 0, 0, 1000});
    ConfigureLikeTheLink();
    device->TakeAtMost(c.budget);
    // HoldCts takes a point on the clock, so the row's relative time is added to the current
    // reading.
    if (c.ctsUntil) device->HoldCts(clock.Now() + *c.ctsUntil);
    if (c.holdCtsForever) device->HoldCts();
    const Millis start = clock.Now();
    DWORD written = 99;
    EXPECT_TRUE(WriteFile(port, "HL\r\n", 4, &written, nullptr));
    EXPECT_EQ(written, c.expectedWritten);
    EXPECT_EQ(device->written(), std::string("HL\r\n").substr(0, c.expectedWritten));
    EXPECT_EQ(clock.Now() - start, c.elapsed);
    CloseHandle(port);
    port = INVALID_HANDLE_VALUE;
  }
}

TEST_F(InProcessPort, CtsHeldWithoutFlowControlDoesNotStopOutput) {
  // Without ConfigureLikeTheLink the CTS flow flag stays off, and a held CTS has no say in the
  // write.
  OpenWith({0, 0, 0, 0, 1000});
  device->HoldCts();
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(port, "RS\r", 3, &written, nullptr));
  EXPECT_EQ(written, 3u);
}

TEST_F(InProcessPort, AWriteThatCanNeverFinishReturnsInsteadOfHanging) {
  // Zero time-outs mean no time limit, so a device that stops taking bytes would hold the call for
  // good. The write has to notice this and return TRUE with the one byte taken.
  OpenWith({0, 0, 0, 0, 0});
  device->TakeAtMost(1);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(port, "QU\r", 3, &written, nullptr));
  EXPECT_EQ(written, 1u);
}

TEST_F(InProcessPort, StatusShowsTheCtsHoldAndTheQueuedInput) {
  OpenWith({0, 0, 1000, 0, 1000});
  ConfigureLikeTheLink();
  device->Send("abc");
  device->Send("de", 50);  // not there yet
  device->HoldCts();
  DWORD errors = 99;
  COMSTAT status{};
  // The clock has not moved since the sends, so the three bytes of abc are queued and the two due
  // at 50 are not counted. The hold shows because CTS flow is on.
  ASSERT_TRUE(ClearCommError(port, &errors, &status));
  EXPECT_EQ(errors, 0u);
  EXPECT_EQ(status.fCtsHold, 1u);
  EXPECT_EQ(status.fDsrHold | status.fRlsdHold | status.fXoffHold | status.fXoffSent |
                status.fEof | status.fTxim,
            0u);
  EXPECT_EQ(status.cbInQue, 3u);
  EXPECT_EQ(status.cbOutQue, 0u);
  device->ReleaseCts();
  // The error pointer may be null when the caller wants the status alone.
  ASSERT_TRUE(ClearCommError(port, nullptr, &status));
  EXPECT_EQ(status.fCtsHold, 0u);
}

TEST_F(InProcessPort, EscapeDrivesRtsAndDtr) {
  OpenWith({});
  const std::pair<DWORD, bool> rts[] = {{CLRRTS, false}, {SETRTS, true}};
  const std::pair<DWORD, bool> dtr[] = {{CLRDTR, false}, {SETDTR, true}};
  // The line is lowered first and raised second, so the second call has to undo the first; back()
  // is the latest change recorded.
  for (auto [function, raised] : rts) {
    ASSERT_TRUE(EscapeCommFunction(port, function));
    EXPECT_EQ(device->rts().back().raised, raised);
  }
  for (auto [function, raised] : dtr) {
    ASSERT_TRUE(EscapeCommFunction(port, function));
    EXPECT_EQ(device->dtr().back().raised, raised);
  }
  SetLastError(0);
  EXPECT_FALSE(EscapeCommFunction(port, 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
}  // namespace krv

/*
 * Runs the simulated adapter behind the Win32 serial calls within the test process. A test
 * typically creates an InProcessAdapter, opens its COM name through OpenLikeTheLink, and exchanges
 * bytes with Send and Receive. Time comes from a virtual clock, and a read waits at most one
 * second on it, so wire speed, trigger delays and silence can be checked as exact millisecond
 * differences.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/registry.h"
#include "platform/core/serial.h"
#include "platform/core/text.h"
#include "sim/inprocess_adapter.h"
#include "tests/support/temp_root.h"

namespace krv::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Opens and configures a port the way the application does.
HANDLE OpenLikeTheLink(const wchar_t* name, DWORD baud = 115200) {
  HANDLE h = CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        FILE_FLAG_OVERLAPPED, nullptr);
  if (h == INVALID_HANDLE_VALUE) return h;
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  EXPECT_TRUE(GetCommState(h, &dcb));
  dcb.BaudRate = baud;
  // The low 15 flag bits are replaced as one value, and the higher bits stay as GetCommState gave
  // them.
  SetDcbFlagWord(dcb, (GetDcbFlagWord(dcb) & ~0x7FFFu) | 0x145F);
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  EXPECT_TRUE(SetCommState(h, &dcb));
  // A read ends after 1000 ms in total with whatever has arrived, however many bytes were asked
  // for.
  COMMTIMEOUTS t{0, 0, 1000, 0, 1000};
  EXPECT_TRUE(SetCommTimeouts(h, &t));
  return h;
}

bool Send(HANDLE h, std::string_view text) {
  DWORD written = 0;
  return WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

// The result is cut to what was read, so silence for the whole second comes back as an empty
// vector.
Bytes Receive(HANDLE h, std::size_t length) {
  Bytes buffer(length);
  DWORD read = 0;
  ReadFile(h, buffer.data(), static_cast<DWORD>(length), &read, nullptr);
  buffer.resize(read);
  return buffer;
}

class InProcess : public testing::Test {
 protected:
  test::TempRoot m_root;
  ScopedVirtualClock m_clock{10'000};
};

TEST_F(InProcess, AnswersThroughTheSerialApiAndRecordsWhatItGot) {
  InProcessAdapter adapter({.model = Model::kAi10, .port = 3});
  EXPECT_EQ(adapter.DeviceName(), L"COM3:");
  HANDLE h = OpenLikeTheLink(L"com3:");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // RS has no answer, so the 40 bytes read next belong to QU alone.
  ASSERT_TRUE(Send(h, "RS\rQU\r"));
  Bytes id = Receive(h, 40);
  ASSERT_EQ(id.size(), 40u);
  EXPECT_NE(std::string(id.begin(), id.end()).find("KRV-AI10"), std::string::npos);
  ASSERT_TRUE(Send(h, std::string("DB0 \x0D\x0D\r", 7)));
  EXPECT_EQ(Receive(h, 2), (Bytes{0x00, 0x03})) << "no D/A on the KRV-AI10";

  EXPECT_EQ(adapter.Commands(),
            (std::vector<std::string>{"RS\r", "QU\r", std::string("DB0 \x0D\x0D\r", 7)}));
  // 3 + 3 + 7 bytes; the two CR values inside DB0 didn't split it into separate commands.
  EXPECT_EQ(adapter.Received().size(), 13u);
  ASSERT_TRUE(adapter.Line());
  EXPECT_EQ(adapter.Line()->baudRate, 115200u);
  EXPECT_TRUE(adapter.Line()->ctsFlow);
  EXPECT_TRUE(adapter.Rts());
  EXPECT_TRUE(adapter.Dtr());
  EXPECT_TRUE(CloseHandle(h));
}

TEST_F(InProcess, PacesABlockAtTheWireRateAcrossOneSecondReads) {
  InProcessAdapter adapter;
  HANDLE h = OpenLikeTheLink(L"COM5:");
  ASSERT_TRUE(Send(h, "ML4\r"));
  ASSERT_EQ(Receive(h, 2).size(), 2u);
  Millis start = m_clock.Now();
  ASSERT_TRUE(Send(h, "BB1\r"));
  std::vector<std::size_t> reads;
  std::size_t total = 0;
  while (total < 32771) {
    std::size_t n = Receive(h, 32771 - total).size();
    ASSERT_GT(n, 0u);
    reads.push_back(n);
    total += n;
  }
  // At 115200 baud with 8 data bits, no parity and one stop bit, a byte takes 10 bits, so a
  // one-second read gets 11520 bytes. The block has 2 x 16384 + 3 = 32771 bytes, which leaves 9731
  // for the third read; they take 844.7 ms, counted as 845, so the sum is 2845 ms.
  EXPECT_EQ(reads, (std::vector<std::size_t>{11520, 11520, 9731}));
  EXPECT_EQ(m_clock.Now() - start, 2845);
  CloseHandle(h);
}

TEST_F(InProcess, InstantPacingHandsOverTheBlockAtOnce) {
  InProcessAdapter adapter({.pacing = Pacing::kInstant});
  HANDLE h = OpenLikeTheLink(L"COM5:");
  Millis start = m_clock.Now();
  ASSERT_TRUE(Send(h, "ML4\rBB0\r"));
  // 2 bytes for the ML4 answer plus the 32771-byte block.
  EXPECT_EQ(Receive(h, 32773).size(), 32773u);
  EXPECT_EQ(m_clock.Now(), start);
  CloseHandle(h);
}

TEST_F(InProcess, ARunNotifiesOnTheVirtualClock) {
  InProcessAdapter adapter;
  adapter.TriggerAfter(4000);
  HANDLE h = OpenLikeTheLink(L"COM5:");
  ASSERT_TRUE(Send(h, "TS1\rTE\r"));
  EXPECT_EQ(Receive(h, 4), (Bytes{0, 0, 0x01, 0x02}));
  EXPECT_EQ(Receive(h, 2), (Bytes{0x02, 0x01}));
  Millis armed = m_clock.Now();
  // The three empty reads use up 3000 ms, and the trigger comes at 4000, within the fourth read.
  // The default fill time of 1.04 ms counts as 2 ms, which puts completion at 4002.
  for (int second = 0; second < 3; ++second) EXPECT_EQ(Receive(h, 2), Bytes{}) << "silent";
  EXPECT_EQ(Receive(h, 2), (Bytes{0x02, 0x02}));
  EXPECT_EQ(m_clock.Now() - armed, 4000);
  EXPECT_EQ(Receive(h, 2), (Bytes{0x02, 0x03}));
  EXPECT_EQ(m_clock.Now() - armed, 4002);
  EXPECT_EQ(adapter.State().run, RunState::kComplete);
  CloseHandle(h);
}

TEST_F(InProcess, ScheduledInputsTriggerAtTheirMoment) {
  InProcessAdapter adapter({.pacing = Pacing::kInstant});
  adapter.SetInput(Input::kPortB, false);
  adapter.ScheduleInput(Input::kPortB, true, m_clock.Now() + 2500);
  HANDLE h = OpenLikeTheLink(L"COM5:");
  ASSERT_TRUE(Send(h, "TS5\rTE\r"));
  EXPECT_EQ(Receive(h, 6), (Bytes{0, 0, 0x01, 0x02, 0x02, 0x01}));
  Millis armed = m_clock.Now();
  Bytes notices;
  // A one-second read can come back empty before the edge at 2500, so the loop collects until both
  // notices are in.
  while (notices.size() < 4) {
    Bytes got = Receive(h, 2);
    notices.insert(notices.end(), got.begin(), got.end());
  }
  EXPECT_EQ(notices, (Bytes{0x02, 0x02, 0x02, 0x03}));
  EXPECT_EQ(m_clock.Now() - armed, 2502);
  CloseHandle(h);
}

TEST_F(InProcess, OnAForeignLineTheAdapterHearsNoise) {
  InProcessAdapter adapter;
  HANDLE h = OpenLikeTheLink(L"COM5:", 9600);
  ASSERT_TRUE(Send(h, "QU\r"));
  EXPECT_EQ(Receive(h, 40), Bytes{});
  EXPECT_EQ(adapter.Received().size(), 3u);
  EXPECT_TRUE(adapter.Commands().empty());
  CloseHandle(h);
}

TEST_F(InProcess, AHangUpFailsTheLineUntilItIsOpenedAgain) {
  InProcessAdapter adapter;
  ASSERT_TRUE(adapter.AddFault("hangup:TG"));
  HANDLE h = OpenLikeTheLink(L"COM5:");
  ASSERT_TRUE(Send(h, "ML3\rTG\r"));
  // The fault takes effect after TG's answer, which still arrives; the next write is what fails.
  EXPECT_EQ(Receive(h, 6), (Bytes{0, 0, 0x02, 0x01}));
  EXPECT_TRUE(adapter.HungUp());
  EXPECT_FALSE(Send(h, "HL\r"));
  COMSTAT status{};
  DWORD errors = 0;
  ASSERT_TRUE(ClearCommError(h, &errors, &status));
  EXPECT_TRUE(status.fCtsHold) << "the line's modem signals are gone";
  CloseHandle(h);

  h = OpenLikeTheLink(L"COM5:");
  EXPECT_FALSE(adapter.HungUp());
  // ML3 was accepted before the hang-up, so 0 here shows that reopening reset the settings.
  EXPECT_EQ(adapter.State().memoryLength, 0) << "replugged: a fresh adapter";
  adapter.ClearFaults();
  ASSERT_TRUE(Send(h, "HL\r"));
  EXPECT_EQ(Receive(h, 2), (Bytes{0, 0}));
  CloseHandle(h);
}

TEST_F(InProcess, ClosingDropsWhatWasStillOnItsWay) {
  InProcessAdapter adapter;
  HANDLE h = OpenLikeTheLink(L"COM5:");
  ASSERT_TRUE(Send(h, "BB0\r"));
  EXPECT_EQ(Receive(h, 100).size(), 100u);
  CloseHandle(h);
  h = OpenLikeTheLink(L"COM5:");
  ASSERT_TRUE(Send(h, "RM1\r"));
  // Of the default 2051-byte block, 1951 bytes were unread at the close. Asking for 3 bytes and
  // getting just the 2 of RM1's answer shows that none of them came through.
  EXPECT_EQ(Receive(h, 3), (Bytes{0, 0}));
  CloseHandle(h);
}

TEST_F(InProcess, LeavesTheDriverEntryThePortFinderLooksFor) {
  // Tells a missing key from a missing value, so the final check proves that the whole key went
  // with the adapter and not just its Name.
  auto value = [](const std::wstring& key, const wchar_t* name) {
    HKEY h = nullptr;
    wchar_t buffer[256] = {};
    DWORD size = sizeof buffer;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
      return std::wstring(L"<no key>");
    LONG rc = RegQueryValueEx(h, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(h);
    return rc == ERROR_SUCCESS ? std::wstring(buffer) : std::wstring(L"<no value>");
  };
  // Declared outside the block so that the key can still be looked up after the adapter is
  // destroyed.
  std::wstring key;
  {
    InProcessAdapter adapter({.model = Model::kAo10, .port = 12});
    key = adapter.DriverKey();
    EXPECT_TRUE(key.starts_with(L"Drivers\\Active\\")) << ToUtf8(key);
    EXPECT_EQ(value(key, L"PnpId"), L"VELMOR_DEVICES-KRV-AO10-SIM");
    EXPECT_EQ(value(key, L"Name"), L"COM12:");
    InProcessAdapter unregistered({.port = 13, .registerDriver = false});
    EXPECT_EQ(unregistered.DriverKey(), L"");
  }
  EXPECT_EQ(value(key, L"Name"), L"<no key>");
}

TEST_F(InProcess, TheDeviceNameGoesWithTheAdapter) {
  {
    InProcessAdapter adapter({.port = 7});
    HANDLE h = OpenLikeTheLink(L"COM7:");
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
  }
  EXPECT_EQ(
      CreateFile(L"COM7:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
      INVALID_HANDLE_VALUE);
}

}  // namespace
}  // namespace krv::sim

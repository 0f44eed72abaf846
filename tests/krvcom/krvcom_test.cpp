// libKRVCom.so loaded with dlopen, as a program that uses it loads it. The library carries its
// own copy of the platform, so this program's in-process devices are invisible to it: its
// ports are pseudo-terminals linked under the test's KRV_ROOT, its registry the database there.
// Pseudo-terminals run on real time; every wait is bounded and ends once its bytes are there.
#include <elf.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/registry.h"
#include "platform/core/serial.h"
#include "tests/krvcom/krvcom_library.h"
#include "tests/support/child_process.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/temp_root.h"

namespace krv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Takes a long long so that 4294967295, the unsigned 32-bit reading of -1, can be named as well.
std::string ComName(long long n) { return "COM" + std::to_string(n) + ":"; }

// "free", "held" (opened by someone, ports are never shared) or the error of opening it here,
// with this program's own copy of the platform.
std::string PortState(long long n) {
  std::string name = ComName(n);
  // Share mode 0 asks for the port exclusively, so the open fails with access denied while the
  // library, or anyone else, has it open.
  HANDLE h = CreateFile(std::wstring(name.begin(), name.end()).c_str(),
                        GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    // Closed at once; otherwise the probe itself would hold the port and the library's next open
    // would fail.
    CloseHandle(h);
    return "free";
  }
  return GetLastError() == ERROR_ACCESS_DENIED ? "held" : "error " + std::to_string(GetLastError());
}

// Writes to the registry database under the current KRV_ROOT, so a TempRoot must exist before the
// call.
void AddDriver(const std::wstring& key, const std::wstring& pnpId, const std::wstring& name) {
  HKEY driver = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, (L"Drivers\\Active\\" + key).c_str(), 0, nullptr, 0,
                           KEY_ALL_ACCESS, nullptr, &driver, nullptr),
            ERROR_SUCCESS);
  for (auto [value, text] : {std::pair{L"PnpId", &pnpId}, std::pair{L"Name", &name}}) {
    // The size is in bytes and includes the terminating null: "COM7:" has 5 characters and is
    // stored as 6 * sizeof(wchar_t) bytes.
    ASSERT_EQ(RegSetValueEx(driver, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text->c_str()),
                            static_cast<DWORD>((text->size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  RegCloseKey(driver);
}

class KrvCom : public testing::Test {
 protected:
  // The function pointers stay null when loading fails. A fatal failure in SetUp keeps the test
  // body from running and calling through them.
  void SetUp() override { ASSERT_EQ(m_lib.error(), ""); }

  // A pseudo-terminal that serves COM<n>: for the library.
  PseudoTerminal& Serve(long long n) {
    // Held by pointer, so that the references handed out stay valid when a later Serve makes the
    // vector grow.
    m_lines.push_back(std::make_unique<PseudoTerminal>());
    m_lines.back()->LinkAs(ComName(n));
    return *m_lines.back();
  }
  // Opens COM<n>: with the adapter's line settings.
  void OpenAdapterLine(int32_t n) {
    // 8 data bits, no parity, one stop bit. Initialize has to come before OpenPort, because the
    // library only stores these values and applies them when it opens a port.
    EXPECT_EQ(m_lib.Initialize(0, 115200, 8, 0, 0), 1);
    ASSERT_EQ(m_lib.OpenPort(n), 1);
  }

  // Declared first, so it is created before the lines that are linked under it and before the
  // library is loaded, and is removed after them.
  TempRoot m_root;
  std::vector<std::unique_ptr<PseudoTerminal>> m_lines;
  KrvComLibrary m_lib{KRVCOM_LIBRARY};
};

TEST_F(KrvCom, OpenPortOpensComOneToNineAndRefusesEveryOtherNumber) {
  for (int32_t n : {1, 5, 9}) {
    SCOPED_TRACE(n);
    PseudoTerminal& line = Serve(n);
    OpenAdapterLine(n);
    EXPECT_EQ(PortState(n), "held");
    EXPECT_EQ(m_lib.SendSerialData("hi", 2), 2);
    EXPECT_EQ(line.Receive(2), "hi");
    EXPECT_EQ(m_lib.ClosePort(), 1);
  }

  // The loop above served 1, 5 and 9 in that order, so index 1 is COM5.
  PseudoTerminal& com5 = *m_lines[1];
  OpenAdapterLine(5);
  // Devices of the names a careless range check or format would reach.
  Serve(0);
  Serve(10);
  Serve(4294967295LL);
  // 0 and 10 lie just outside the range, and -9 would pass if its sign were dropped. As an
  // unsigned 32-bit number -1 becomes 4294967295, for which a device exists here, so a wrong open
  // would succeed instead of failing for lack of a port.
  for (int32_t n : {0, 10, -1, -9, INT32_MIN}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(m_lib.OpenPort(n), 0);
  }
  // Had the library opened one of these despite returning 0, the probe would report it as held.
  for (long long n : {0LL, 10LL, 4294967295LL}) EXPECT_EQ(PortState(n), "free") << n;
  // The refusals left the open port alone: it is still the library's.
  EXPECT_EQ(m_lib.SendSerialData("ok", 2), 2);
  EXPECT_EQ(com5.Receive(2), "ok");
}

// A pseudo-terminal carries 8 data bits without parity only; speed and stop bits it keeps.
TEST_F(KrvCom, OpenPortAppliesTheStoredLineSettingsAndTheHandshake) {
  struct Case {
    int32_t baud, stopBits;
    speed_t speed;
    bool twoStopBits;
  };
  // Neighbouring rows differ in speed and stop bits. The line keeps its settings between opens, so
  // a row that was not applied would still show the values of the row before.
  const Case cases[] = {
      {115200, ONESTOPBIT, B115200, false},
      {9600, TWOSTOPBITS, B9600, true},
      {57600, ONESTOPBIT, B57600, false},
  };
  PseudoTerminal& line = Serve(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baud);
    // Software flow control on the line beforehand, which the handshake turns off.
    termios before = line.Settings();
    // Set anew for each case, because the previous open has cleared these flags.
    before.c_iflag |= IXON | IXOFF;
    ASSERT_EQ(tcsetattr(line.master(), TCSANOW, &before), 0);
    ASSERT_TRUE(line.Settings().c_iflag & IXON);

    EXPECT_EQ(m_lib.Initialize(0, c.baud, 8, NOPARITY, c.stopBits), 1);
    ASSERT_EQ(m_lib.OpenPort(3), 1);
    termios t = line.Settings();
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    // The mask covers data bits and parity together: equality with CS8 means 8 bits and parity off
    // in one check.
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB), CS8);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStopBits);
    EXPECT_TRUE(t.c_cflag & CRTSCTS);
    EXPECT_TRUE(t.c_iflag & INPCK);
    EXPECT_FALSE(t.c_iflag & (IXON | IXOFF));
    EXPECT_EQ(m_lib.ClosePort(), 1);
  }
}

// Initialize on an open port changes only the stored values. The line stays at 115200 with one
// stop bit until the port is closed and opened again, and then runs at 9600 with two.
TEST_F(KrvCom, LineSettingsTakeEffectAtTheNextOpen) {
  PseudoTerminal& line = Serve(2);
  OpenAdapterLine(2);
  EXPECT_EQ(m_lib.Initialize(0, 9600, 8, NOPARITY, TWOSTOPBITS), 1);
  termios t = line.Settings();
  EXPECT_EQ(cfgetospeed(&t), B115200);
  EXPECT_FALSE(t.c_cflag & CSTOPB);

  EXPECT_EQ(m_lib.ClosePort(), 1);
  ASSERT_EQ(m_lib.OpenPort(2), 1);
  t = line.Settings();
  EXPECT_EQ(cfgetospeed(&t), B9600);
  EXPECT_TRUE(t.c_cflag & CSTOPB);
}

// Real time: the read time-out is 100 ms.
TEST_F(KrvCom, ReadTimeOutTakesEffectAtTheNextOpenAndZeroWaitsForEveryByte) {
  PseudoTerminal& line = Serve(4);
  EXPECT_EQ(m_lib.SetComTimeout(100, 0), 1);
  OpenAdapterLine(4);
  EXPECT_EQ(m_lib.SetComTimeout(0, 0), 1);  // for the next open only

  char buffer[5] = {};
  // The read runs on a second thread so that the test can put a limit on the wait and send more
  // bytes in the meantime.
  auto read = [&] {
    return std::async(std::launch::async, [&] { return m_lib.GetSerialData(buffer, 4); });
  };
  line.Send("ab");
  // Both bytes must be waiting before the read starts, so that the read ends through its time-out
  // with exactly these two.
  line.WaitUntilQueued(2);
  // Taken before the read starts, so the measured time can only be longer than the read itself and
  // the lower bound below holds.
  const auto start = Clock::now();
  std::future<int32_t> partial = read();
  // A future from std::async waits for its thread when destroyed. Leaving the test with the read
  // still blocked would hang, so the missing bytes are sent first.
  if (partial.wait_for(5s) != std::future_status::ready) {
    line.Send("cd");  // releases a read that waits for every byte
    FAIL() << "the read waited for all four bytes";
  }
  EXPECT_EQ(partial.get(), 2);
  EXPECT_GE(Clock::now() - start, 100ms);
  // The buffer is one byte longer than the largest read and starts zeroed, so its contents are
  // always a terminated string.
  EXPECT_STREQ(buffer, "ab");

  EXPECT_EQ(m_lib.ClosePort(), 1);
  ASSERT_EQ(m_lib.OpenPort(4), 1);
  line.Send("ab");
  std::future<int32_t> whole = read();
  // 300 ms is three times the earlier time-out: a read still using the 100 ms would have returned
  // by now with two bytes.
  EXPECT_EQ(whole.wait_for(300ms), std::future_status::timeout)
      << "returned with two bytes of four";
  line.Send("cd");
  ASSERT_EQ(whole.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(whole.get(), 4);
  EXPECT_STREQ(buffer, "abcd");
}

// Real time: the write time-out is 100 ms, and nobody reads the other side.
TEST_F(KrvCom, WriteTimeOutEndsAWriteTheLineCannotTake) {
  PseudoTerminal& line = Serve(6);
  EXPECT_EQ(m_lib.SetComTimeout(0, 100), 1);
  OpenAdapterLine(6);
  // 1 << 20 is 1048576 bytes, far more than the line buffers while the other side is not read, so
  // the write has to block.
  const std::vector<char> bytes(1 << 20, 'x');
  const auto start = Clock::now();
  std::future<int32_t> send = std::async(std::launch::async, [&] {
    return m_lib.SendSerialData(bytes.data(), static_cast<int32_t>(bytes.size()));
  });
  // After a missed deadline the other side is drained until the write finishes; otherwise the
  // future's destructor would wait for it forever.
  if (send.wait_for(5s) != std::future_status::ready) {
    while (send.wait_for(1ms) != std::future_status::ready) line.Receive(1 << 16, 10);
    FAIL() << "the write waited until the other side took every byte";
  }
  // The count returned covers only what the line took before the time-out, so it must be below the
  // full size.
  EXPECT_LT(send.get(), static_cast<int32_t>(bytes.size()));
  EXPECT_GE(Clock::now() - start, 100ms);
}

// ClosePort answers 1 whether or not a port is open, so callers may call it at any time. After
// closing, a send returns 0 and nothing reaches the line.
TEST_F(KrvCom, ClosePortReleasesAnOpenPortAndOtherwiseDoesNothing) {
  PseudoTerminal& line = Serve(3);
  EXPECT_EQ(m_lib.ClosePort(), 1);  // nothing opened yet
  OpenAdapterLine(3);
  EXPECT_EQ(PortState(3), "held");
  EXPECT_EQ(m_lib.ClosePort(), 1);
  EXPECT_EQ(PortState(3), "free");
  EXPECT_EQ(m_lib.ClosePort(), 1);
  EXPECT_EQ(m_lib.SendSerialData("x", 1), 0);
  EXPECT_EQ(line.Receive(1, 0), "");
}

// Terminate answers 1 but does not release the port: the probe still finds it held, and sending
// goes on working without another open.
TEST_F(KrvCom, TerminateLeavesThePortOpenAndInUse) {
  PseudoTerminal& line = Serve(7);
  OpenAdapterLine(7);
  EXPECT_EQ(m_lib.Terminate(), 1);
  EXPECT_EQ(PortState(7), "held");
  EXPECT_EQ(m_lib.SendSerialData("QU\r", 3), 3);
  EXPECT_EQ(line.Receive(3), "QU\r");
}

// Nothing is served here, so COM4: does not exist. Sending and reading then return 0, and closing
// still returns 1.
TEST_F(KrvCom, AFailedOpenLeavesNoPortToUseOrClose) {
  EXPECT_EQ(m_lib.Initialize(0, 115200, 8, 0, 0), 1);
  EXPECT_EQ(m_lib.OpenPort(4), 0);  // no COM4:
  EXPECT_EQ(m_lib.SendSerialData("x", 1), 0);
  char buffer[1];
  EXPECT_EQ(m_lib.GetSerialData(buffer, 1), 0);
  EXPECT_EQ(m_lib.ClosePort(), 1);
}

TEST_F(KrvCom, SettingsTheLineRefusesFailTheOpenButHoldThePortUntilClosed) {
  Serve(2);
  // The row without Initialize must stay first, since the settings stored by the later rows remain
  // in the library.
  const struct {
    const char* what;
    bool initialize;
    int32_t baud, byteSize, parity;
  } cases[] = {
      {"never initialised: baud rate 0, 0 data bits", false, 0, 0, 0},
      {"no such baud rate", true, 12345, 8, NOPARITY},
      {"parity, which a pseudo-terminal cannot carry", true, 115200, 8, ODDPARITY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.initialize) {
      EXPECT_EQ(m_lib.Initialize(0, c.baud, c.byteSize, c.parity, ONESTOPBIT), 1);
    }
    EXPECT_EQ(m_lib.OpenPort(2), 0);
    // The device was opened before its settings were refused, and it stays open although OpenPort
    // returned 0. A caller has to call ClosePort after such a failure too, or the port remains
    // held.
    EXPECT_EQ(PortState(2), "held");
    EXPECT_EQ(m_lib.ClosePort(), 1);
    EXPECT_EQ(PortState(2), "free");
  }
  // Valid settings then open the same port, so the refusals leave no lasting effect.
  OpenAdapterLine(2);
}

// Callers close first: the old port is forgotten and stays held by the process.
TEST_F(KrvCom, OpenPortWhileOpenForgetsTheOldPort) {
  Serve(5);
  PseudoTerminal& com6 = Serve(6);
  OpenAdapterLine(5);
  ASSERT_EQ(m_lib.OpenPort(6), 1);
  EXPECT_EQ(m_lib.SendSerialData("6", 1), 1);
  EXPECT_EQ(com6.Receive(1), "6");
  EXPECT_EQ(m_lib.ClosePort(), 1);
  EXPECT_EQ(PortState(6), "free");
  // The library remembers one port at a time. ClosePort released COM6, the latest; the handle of
  // COM5 was overwritten, so nothing can close it any more.
  EXPECT_EQ(PortState(5), "held");

  // A failed open forgets the port before it just the same.
  ASSERT_EQ(m_lib.OpenPort(6), 1);
  // Here no new handle takes the place of the old one. The later ClosePort has nothing to close,
  // and COM6 stays held.
  EXPECT_EQ(m_lib.OpenPort(4), 0);  // no COM4:
  EXPECT_EQ(m_lib.SendSerialData("6", 1), 0);
  EXPECT_EQ(m_lib.ClosePort(), 1);
  EXPECT_EQ(PortState(6), "held");
}

TEST_F(KrvCom, NullPointersAndNegativeCountsGiveZeroAndTouchNothing) {
  PseudoTerminal& line = Serve(8);
  OpenAdapterLine(8);
  // Queued before the bad calls, so that a read which ignored its bad arguments would have bytes
  // to take.
  line.Send("xyz");
  // Three dashes and the terminator fill the buffer; any byte written by a refused read would
  // show.
  char buffer[4] = "---";
  EXPECT_EQ(m_lib.SendSerialData(nullptr, 3), 0);
  EXPECT_EQ(m_lib.SendSerialData("abc", -1), 0);
  EXPECT_EQ(m_lib.SendSerialData("abc", INT32_MIN), 0);
  EXPECT_EQ(m_lib.GetSerialData(nullptr, 3), 0);
  EXPECT_EQ(m_lib.GetSerialData(buffer, -1), 0);
  EXPECT_EQ(m_lib.GetSerialData(buffer, INT32_MIN), 0);
  EXPECT_STREQ(buffer, "---");
  EXPECT_EQ(m_lib.GetComPortNo(nullptr), 0);

  // Nothing was sent and nothing consumed.
  EXPECT_EQ(m_lib.SendSerialData("ok", 2), 2);
  EXPECT_EQ(line.Receive(2), "ok");
  // All three bytes are still there in order, so none of the refused reads consumed one.
  EXPECT_EQ(m_lib.GetSerialData(buffer, 3), 3);
  EXPECT_STREQ(buffer, "xyz");
}

// The first three characters of the key decide, in either case, and what follows them is ignored.
// They are compared as whole 16-bit units: the last two keys would pass if only the low bytes were
// looked at. 0 means no port, as valid numbers start at 1.
TEST_F(KrvCom, GetComPortNoAsksTheFinderOnlyForAKeyBeginningWithKrv) {
  // An active driver that is not an adapter; the finder has to pass over it and take the second
  // entry.
  AddDriver(L"1", L"SERIAL_DRIVER", L"COM1:");
  AddDriver(L"2", L"VELMOR_DEVICES-KRV-AO10-SIM", L"COM7:");
  const struct {
    std::u16string key;
    int32_t port;
  } cases[] = {
      {u"KRV", 7},      {u"krv", 7}, {u"kRv", 7},      {u"KRV-MX10", 7}, {u"krvanything", 7},
      {u"", 0},         {u"K", 0},   {u"KR", 0},       {u"XRV", 0},      {u"KRW", 0},
      {u" KRV", 0},     {u"VRK", 0}, {u"\u014BRV", 0},  // its low byte is 'K'
      {u"K\u0152V", 0},                                 // its low byte is 'R'
  };
  for (const auto& c : cases) {
    // The key is narrowed for the failure message alone. The two keys with wide characters lose
    // their high bytes there and print as "KRV".
    EXPECT_EQ(m_lib.GetComPortNo(c.key.c_str()), c.port) << std::string(c.key.begin(), c.key.end());
  }
}

// The identifier in the registry is matched with regard to case, unlike the caller's key: the
// lower-case entry for COM5: is not found.
TEST_F(KrvCom, GetComPortNoGivesZeroWithoutAnAdapter) {
  AddDriver(L"1", L"SERIAL_DRIVER", L"COM1:");
  AddDriver(L"2", L"velmor_devices-krv-mx10", L"COM5:");
  EXPECT_EQ(m_lib.GetComPortNo(u"KRV"), 0);
}

// Copies of the library in folders of their own, each with or without a port finder beside it.
TEST(KrvComPortFinder, TheFinderBesideTheLibraryAnswers) {
  TempRoot root;
  // The same adapter is registered for all three cases, so the result depends only on the finder
  // in the folder.
  AddDriver(L"1", L"VELMOR_DEVICES-KRV-MX10", L"COM3:");
  const struct {
    const char* name;
    const char* finder;
    int32_t port;
  } cases[] = {
      {"none", nullptr, 0},
      {"without-export", KRVMX10_NOEXPORT_LIBRARY, 0},
      {"real", KRVMX10_LIBRARY, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = root.path() / "libs" / c.name;
    fs::create_directories(folder);
    fs::copy_file(KRVCOM_LIBRARY, folder / "libKRVCom.so");
    // Copied under the name libKrvmx10.so, whatever the source is called, because the library
    // looks for its finder by that name. A finder that lacks the expected function counts as none
    // and gives 0.
    if (c.finder) fs::copy_file(c.finder, folder / "libKrvmx10.so");
    // Each copy has its own path and so becomes a separate library instance; a finder loaded in
    // one case cannot serve the next.
    KrvComLibrary lib(folder / "libKRVCom.so");
    ASSERT_EQ(lib.error(), "");
    EXPECT_EQ(lib.GetComPortNo(u"KRV"), c.port);
  }
}

// Every name the dynamic symbol table of `file` defines for others to bind to.
std::set<std::string> DefinedDynamicSymbols(const char* file) {
  std::ifstream in(file, std::ios::binary);
  const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto read = [&image](auto& out, std::size_t at) {
    // The offset is compared first, so the subtraction cannot wrap below zero. With 100 bytes and
    // offset 90 there are 10 left, too few for a 64-byte header, and the read throws.
    if (at > image.size() || image.size() - at < sizeof out)
      throw std::runtime_error("truncated ELF file");
    std::memcpy(&out, image.data() + at, sizeof out);
  };
  Elf64_Ehdr header;
  read(header, 0);
  // The code below uses the Elf64 structures, whose layout does not fit a 32-bit file.
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) {
    throw std::runtime_error("not a 64-bit ELF file");
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  for (std::size_t i = 0; i < sections.size(); ++i)
    read(sections[i], header.e_shoff + i * header.e_shentsize);
  std::set<std::string> names;
  for (const Elf64_Shdr& section : sections) {
    if (section.sh_type != SHT_DYNSYM) continue;
    // For a symbol table sh_link is the index of the section that holds its names; at() throws
    // when the index is out of range.
    const Elf64_Shdr& strings = sections.at(section.sh_link);
    for (std::size_t i = 0; i < section.sh_size / sizeof(Elf64_Sym); ++i) {
      Elf64_Sym symbol;
      read(symbol, section.sh_offset + i * sizeof symbol);
      const int bind = ELF64_ST_BIND(symbol.st_info);
      // Undefined entries are the library's own imports, and local ones cannot be bound from
      // outside. Unique symbols are counted, because the dynamic linker shares them between
      // libraries like global ones.
      if (symbol.st_shndx == SHN_UNDEF ||
          (bind != STB_GLOBAL && bind != STB_WEAK && bind != STB_GNU_UNIQUE)) {
        continue;
      }
      // Only the start of the name needs checking: c_str() ends the image with a null, so even an
      // unterminated last name stops there.
      if (strings.sh_offset + symbol.st_name >= image.size())
        throw std::runtime_error("bad symbol name");
      names.emplace(image.c_str() + strings.sh_offset + symbol.st_name);
    }
  }
  return names;
}

// The sets are compared as a whole, so an extra export fails the test just as a missing one does.
TEST(KrvComExports, OnlyTheEightFunctionsLeaveTheLibrary) {
  const std::set<std::string> expected = {"Initialize",    "Terminate",   "SetComTimeout",
                                          "OpenPort",      "ClosePort",   "SendSerialData",
                                          "GetSerialData", "GetComPortNo"};
  EXPECT_EQ(DefinedDynamicSymbols(KRVCOM_LIBRARY), expected);
}

class KrvComWithKrvsim : public KrvCom {
 protected:
  std::unique_ptr<Child> StartKrvsim(const std::string& model, int port) {
    auto sim = std::make_unique<Child>(std::vector<std::string>{
        KRVSIM_PATH, "--wire", "fast", "--model", model, "--port", std::to_string(port)});
    // Waits for the line that says the port is being served, so the caller can look for the
    // adapter as soon as this returns.
    EXPECT_TRUE(sim->WaitForOutput("serving " + ComName(port))) << sim->err();
    return sim;
  }
};

TEST_F(KrvComWithKrvsim, FindsOpensAndAsksTheSimulatedAdapter) {
  auto sim = StartKrvsim("KRV-AO10", 8);
  const int32_t port = m_lib.GetComPortNo(u"KRV");
  ASSERT_EQ(port, 8);
  EXPECT_EQ(m_lib.Initialize(0, 115200, 8, 0, 0), 1);
  // Set before OpenPort, since time-outs apply from the next open on. They also keep the test from
  // hanging if no answer comes.
  EXPECT_EQ(m_lib.SetComTimeout(1000, 1000), 1);
  ASSERT_EQ(m_lib.OpenPort(port), 1);
  EXPECT_EQ(m_lib.SendSerialData("QU\r", 3), 3);
  char answer[40];
  // The answer fills the array exactly and leaves no room for a terminator, so the string below is
  // built with an explicit length.
  ASSERT_EQ(m_lib.GetSerialData(answer, sizeof answer), 40);
  EXPECT_NE(std::string(answer, sizeof answer).find("KRV-AO10"), std::string::npos);
  EXPECT_EQ(m_lib.ClosePort(), 1);
  EXPECT_EQ(m_lib.Terminate(), 1);

  // The simulator must end cleanly, with exit code 0, before the last lookup, which expects its
  // registry entry to be gone.
  sim->Signal(SIGTERM);
  EXPECT_EQ(sim->Wait(), 0);
  EXPECT_EQ(m_lib.GetComPortNo(u"krv"), 0) << "the unplugged adapter is gone from the registry";
}

TEST_F(KrvComWithKrvsim, TheCClientNamesTheAdapterOrSaysThereIsNone) {
  // Run before any simulator starts: the test's fresh registry holds no adapter, so the client
  // exits with 1 and its message goes to the error output.
  Child none({KRVCOM_C_CLIENT});
  EXPECT_EQ(none.Wait(), 1);
  EXPECT_EQ(none.err(), "krvcom-client: no KRV adapter found\n");

  auto sim = StartKrvsim("KRV-AI10", 3);
  Child client({KRVCOM_C_CLIENT});
  EXPECT_EQ(client.Wait(), 0) << client.err();
  EXPECT_TRUE(client.out().starts_with("COM3: ") && client.out().ends_with("\n")) << client.out();
  EXPECT_NE(client.out().find("KRV-AI10"), std::string::npos) << client.out();
}

TEST_F(KrvComWithKrvsim, ThePythonClientNamesTheAdapter) {
  if (std::string_view(PYTHON3_PATH).empty()) GTEST_SKIP() << "no python3 found";
  // python3 itself does not load a sanitizer's run time, which an instrumented library needs.
  if (KRV_SANITIZED) GTEST_SKIP() << "the library is instrumented";
  auto sim = StartKrvsim("KRV-MX10", 5);
  // The script gets the library's path as its argument, so it loads the same file that the other
  // tests use.
  Child client({PYTHON3_PATH, KRVCOM_PY_CLIENT, KRVCOM_LIBRARY});
  EXPECT_EQ(client.Wait(), 0) << client.err();
  EXPECT_TRUE(client.out().starts_with("COM5: ") && client.out().ends_with("\n")) << client.out();
  EXPECT_NE(client.out().find("KRV-MX10"), std::string::npos) << client.out();
}

}  // namespace
}  // namespace krv::test

// The port finder as its callers use it: libKrvmx10.so loaded with LoadLibrary and the finder
// looked up by name, over registries laid out case by case.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/loader.h"
#include "platform/core/registry.h"
#include "portfind/krvmx10.h"
#include "tests/support/temp_root.h"

namespace {

using FindComPort = decltype(&Krvmx10FindComPort);

// Holds raw bytes and a type rather than text, so a case can store what a well-behaved driver
// would not: a missing terminator, an odd size or a type other than a string.
struct Value {
  std::wstring name;
  DWORD type;
  std::vector<BYTE> bytes;
};

// Sizes are in bytes, as the registry stores them. The terminator is counted only on request;
// c_str() guarantees that it is there to be copied.
std::vector<BYTE> WideBytes(const std::wstring& text, bool terminated) {
  const auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
  return {bytes, bytes + (text.size() + (terminated ? 1 : 0)) * sizeof(wchar_t)};
}

Value Pnp(const std::wstring& id) { return {L"PnpId", REG_SZ, WideBytes(id, true)}; }
Value Name(const std::wstring& name) { return {L"Name", REG_SZ, WideBytes(name, true)}; }
// Stored without a terminator.
Value Bare(const std::wstring& value, const std::wstring& text) { return {value, REG_SZ, WideBytes(text, false)}; }

// One subkey of Drivers\Active. The finder visits these in name order, so the key text decides
// which driver is seen first.
struct Driver {
  std::wstring key;
  std::vector<Value> values;
};

// Needs a TempRoot that is already alive, since the keys go into the registry of the current root.
// The assertions return from this function only; the calling test carries on, already marked as
// failed.
void Install(const std::vector<Driver>& drivers) {
  for (const Driver& driver : drivers) {
    HKEY key = nullptr;
    std::wstring path = L"Drivers\\Active\\" + driver.key;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                             nullptr),
              ERROR_SUCCESS);
    for (const Value& value : driver.values) {
      ASSERT_EQ(RegSetValueEx(key, value.name.c_str(), 0, value.type, value.bytes.data(),
                              static_cast<DWORD>(value.bytes.size())),
                ERROR_SUCCESS);
    }
    RegCloseKey(key);
  }
}

// Each is 23 characters long, and the length cases below count on that: 23 + 232 makes 255.
const std::wstring kMx10 = L"VELMOR_DEVICES-KRV-MX10";
const std::wstring kAi10 = L"VELMOR_DEVICES-KRV-AI10";
const std::wstring kAo10 = L"VELMOR_DEVICES-KRV-AO10";

// The names of the functions and data a shared library exports.
std::vector<std::string> DefinedExports(const char* file) {
  std::ifstream in(file, std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Copies one structure out of the image after checking that it lies wholly inside, so a cut or
  // unreadable file ends in an exception and not in a read past the end.
  auto read = [&image](auto& out, std::size_t at) {
    if (at + sizeof out > image.size()) throw std::runtime_error("truncated ELF file");
    std::memcpy(&out, image.data() + at, sizeof out);
  };
  Elf64_Ehdr header;
  read(header, 0);
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  // Steps by the entry size given in the header, not by the size of the structure, as the ELF
  // format lays down.
  for (std::size_t i = 0; i < sections.size(); ++i) read(sections[i], header.e_shoff + i * header.e_shentsize);
  std::vector<std::string> names;
  for (const Elf64_Shdr& section : sections) {
    if (section.sh_type != SHT_DYNSYM) continue;
    // For a symbol table, sh_link is the index of the section that holds its names; at() throws if
    // there is no such section.
    const Elf64_Shdr& strings = sections.at(section.sh_link);
    for (std::size_t i = 0; i < section.sh_size / sizeof(Elf64_Sym); ++i) {
      Elf64_Sym symbol;
      read(symbol, section.sh_offset + i * sizeof symbol);
      int bind = ELF64_ST_BIND(symbol.st_info);
      int type = ELF64_ST_TYPE(symbol.st_info);
      // Undefined symbols are what the library imports, and local ones cannot be linked against,
      // so neither counts as an export.
      if (symbol.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
      if (type != STT_FUNC && type != STT_OBJECT) continue;
      // st_name is an offset into the string section, and the name runs from there to its zero
      // byte.
      names.emplace_back(image.c_str() + strings.sh_offset + symbol.st_name);
    }
  }
  return names;
}

// Loads and frees the library around each test, so the finder is reached only by its exported name
// and each test begins with its own load.
class PortFinder : public ::testing::Test {
 protected:
  void SetUp() override {
    m_module = LoadLibrary(L"Krvmx10.dll");
    ASSERT_NE(m_module, nullptr) << GetLastError();
    m_find = reinterpret_cast<FindComPort>(GetProcAddress(m_module, L"Krvmx10FindComPort"));
    ASSERT_NE(m_find, nullptr);
  }
  void TearDown() override {
    // gtest runs TearDown even when SetUp failed, and then there may be no module to free.
    if (m_module) {
      EXPECT_TRUE(FreeLibrary(m_module));
    }
  }

  HMODULE m_module = nullptr;
  FindComPort m_find = nullptr;
};

// The identifier must begin with a known adapter name in exact letter case: text after AI10 is
// accepted, while MX1 or Mx10 is not. The number starts after the three characters of COM and ends
// at the first character that is no digit, so COM3:9 gives 3 and COM: gives 0. A number out of
// range gives 0 as well. Letter case is ignored only in the names of the values, not in their
// contents.
TEST_F(PortFinder, RecognisesTheAdaptersAndReadsTheirPortNumber) {
  struct Case {
    const char* what;
    std::vector<Driver> drivers;
    int port;
  } cases[] = {
      {"MX10 on COM5:", {{L"14", {Pnp(kMx10), Name(L"COM5:")}}}, 5},
      {"AI10 with a suffix", {{L"14", {Pnp(kAi10 + L"-0123\\ABCD"), Name(L"COM1:")}}}, 1},
      {"AO10 without a colon", {{L"14", {Pnp(kAo10), Name(L"COM7")}}}, 7},
      {"two digits", {{L"14", {Pnp(kMx10), Name(L"COM12:")}}}, 12},
      {"text after the colon", {{L"14", {Pnp(kMx10), Name(L"COM3:9")}}}, 3},
      {"no number", {{L"14", {Pnp(kMx10), Name(L"COM:")}}}, 0},
      {"name shorter than its prefix", {{L"14", {Pnp(kMx10), Name(L"CO")}}}, 0},
      {"empty name", {{L"14", {Pnp(kMx10), Name(L"")}}}, 0},
      {"lower case", {{L"14", {Pnp(L"velmor_devices-krv-mx10"), Name(L"COM5:")}}}, 0},
      {"one letter differs in case", {{L"14", {Pnp(L"VELMOR_DEVICES-KRV-Mx10"), Name(L"COM5:")}}}, 0},
      {"identifier cut short", {{L"14", {Pnp(L"VELMOR_DEVICES-KRV-MX1"), Name(L"COM5:")}}}, 0},
      {"another device", {{L"14", {Pnp(L"ACPI\\PNP0501"), Name(L"COM1:")}}}, 0},
      {"value names in other letter case",
       {{L"14", {{L"PNPID", REG_SZ, WideBytes(kMx10, true)}, {L"name", REG_SZ, WideBytes(L"COM6:", true)}}}},
       6},
      {"number out of range", {{L"14", {Pnp(kMx10), Name(L"COM99999999999:")}}}, 0},
  };
  for (const Case& c : cases) {
    // A new root for each case, made before Install, so no key from an earlier case can answer for
    // this one.
    krv::test::TempRoot root;
    Install(c.drivers);
    EXPECT_EQ(m_find(), c.port) << c.what;
  }
}

// A key counts only if it has both a matching PnpId and a Name; one that lacks either is passed
// over and the search goes on. Key 03 below is an adapter without a Name, so the answer 8 comes
// from 04. Keys 20 and 10 are created in that order, yet 10 is visited first and gives 6.
TEST_F(PortFinder, SkipsKeysThatDoNotQualifyAndTakesTheFirstThatDoesInNameOrder) {
  struct Case {
    const char* what;
    std::vector<Driver> drivers;
    int port;
  } cases[] = {
      {"other drivers, no PnpId, no Name, then an adapter",
       {{L"01", {Pnp(L"ACPI\\PNP0501"), Name(L"COM1:")}},
        {L"02", {Name(L"COM2:")}},
        {L"03", {Pnp(kMx10)}},
        {L"04", {Pnp(kAi10), Name(L"COM8:")}}},
       8},
      {"the first in name order wins, not the first created",
       {{L"20", {Pnp(kAo10), Name(L"COM3:")}}, {L"10", {Pnp(kMx10), Name(L"COM6:")}}},
       6},
      {"an adapter without a Name only", {{L"03", {Pnp(kMx10)}}}, 0},
      {"no adapter among many",
       {{L"1", {Pnp(L"A"), Name(L"COM1:")}}, {L"2", {Pnp(L"B"), Name(L"COM2:")}}, {L"3", {}}},
       0},
  };
  for (const Case& c : cases) {
    krv::test::TempRoot root;
    Install(c.drivers);
    EXPECT_EQ(m_find(), c.port) << c.what;
  }
}

// Each value has room for 256 characters: 23 + 232 = 255 plus a terminator fits, and so does 23 +
// 233 = 256 with none. A longer value is not cut short; its key is skipped and the next one is
// tried. The name is then narrowed to at most 32 characters.
TEST_F(PortFinder, StringsOfAnyLengthOrWithoutTerminatorStayInsideTheBuffers) {
  // Makes COM, the zeros and two digits come to 3 + 27 + 2 = 32 characters. With "123" at the end
  // the 3 is the 33rd character, so the port stays 12.
  std::wstring zeros(27, L'0');
  struct Case {
    const char* what;
    std::vector<Driver> drivers;
    int port;
  } cases[] = {
      {"PnpId longer than the buffer is skipped",
       {{L"1", {Pnp(kMx10 + std::wstring(2000, L'x')), Name(L"COM5:")}}, {L"2", {Pnp(kAi10), Name(L"COM2:")}}},
       2},
      {"PnpId of 255 characters fits", {{L"1", {Pnp(kMx10 + std::wstring(232, L'x')), Name(L"COM5:")}}}, 5},
      {"Name longer than the buffer is skipped",
       {{L"1", {Pnp(kMx10), Name(L"COM5:" + std::wstring(3000, L'x'))}}, {L"2", {Pnp(kAo10), Name(L"COM4:")}}},
       4},
      {"Name of 255 characters fits", {{L"1", {Pnp(kMx10), Name(L"COM9:" + std::wstring(250, L'x'))}}}, 9},
      {"32 narrow characters are kept", {{L"1", {Pnp(kMx10), Name(L"COM" + zeros + L"12")}}}, 12},
      {"the 33rd is dropped", {{L"1", {Pnp(kMx10), Name(L"COM" + zeros + L"123")}}}, 12},
      {"both without terminator", {{L"1", {Bare(L"PnpId", kMx10), Bare(L"Name", L"COM5")}}}, 5},
      {"buffers filled to the last character without terminator",
       {{L"1", {Bare(L"PnpId", kMx10 + std::wstring(233, L'x')), Bare(L"Name", L"COM7" + std::wstring(252, L' '))}}},
       7},
      {"a size that is not a whole number of characters",
       {{L"1", {Pnp(kMx10), {L"Name", REG_SZ, [] {
                               std::vector<BYTE> bytes = WideBytes(L"COM6", false);
                               // With the four-byte wchar_t of Linux, four characters take 16
                               // bytes and these two make 18. The incomplete fifth character must
                               // be dropped, which leaves COM6.
                               bytes.push_back('9');
                               bytes.push_back('9');
                               return bytes;
                             }()}}}},
       6},
      {"values that are not strings",
       {{L"1", {{L"PnpId", REG_DWORD, {0x56, 0, 0, 0}}, Name(L"COM5:")}},
        {L"2", {Pnp(kMx10), {L"Name", REG_BINARY, {}}}}},
       0},
  };
  for (const Case& c : cases) {
    krv::test::TempRoot root;
    Install(c.drivers);
    EXPECT_EQ(m_find(), c.port) << c.what;
  }
}

TEST_F(PortFinder, AMissingDriversKeyGivesZeroAndIsCreatedEmpty) {
  krv::test::TempRoot root;
  EXPECT_EQ(m_find(), 0);
  // Opening the key without creating it shows that the finder's own call made it.
  HKEY active = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"Drivers\\Active", 0, KEY_READ, &active), ERROR_SUCCESS);
  wchar_t name[16];
  // Counted in characters, not bytes, and including the terminator.
  DWORD length = 16;
  EXPECT_EQ(RegEnumKeyEx(active, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(active);
}

TEST_F(PortFinder, ADamagedRegistryGivesZero) {
  krv::test::TempRoot root;
  // Written before the first registry call under this root, so the finder meets the damage when it
  // opens the database.
  std::ofstream(krv::RegistryDatabasePath(), std::ios::binary) << std::string(8192, '\x7f');
  EXPECT_EQ(m_find(), 0);
}

// The first key has no Name, so every call has to walk past it to reach port 5, and calls that
// shared their position in the list would disagree.
TEST_F(PortFinder, CallsFromSeveralThreadsAgree) {
  krv::test::TempRoot root;
  Install({{L"1", {Pnp(kAo10)}}, {L"2", {Pnp(kMx10), Name(L"COM5:")}}});
  // Filled with -1, which the finder is not expected to return, so a slot that was never written
  // cannot pass for a result.
  std::vector<int> results(4 * 25, -1);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop goes on changing it. Each thread
    // writes its own 25 slots, thread 2 for instance 50 to 74, so the vector needs no lock.
    threads.emplace_back([this, t, &results] {
      for (int i = 0; i < 25; ++i) results[t * 25 + i] = m_find();
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(results, std::vector<int>(results.size(), 5));
}

// Compares the complete list, so a helper that becomes visible by accident fails the test just as
// a missing finder does.
TEST(PortFinderLibrary, ExportsTheFinderAndNothingElse) {
  EXPECT_EQ(DefinedExports(KRV_PORTFIND_LIBRARY), std::vector<std::string>{"Krvmx10FindComPort"});
}

TEST(PortFinderLibrary, TheFixtureWithoutExportLoadsButHasNoFinder) {
  krv::SetLibraryDirectoryForTesting(KRV_PORTFIND_NOEXPORT_DIR);
  HMODULE module = LoadLibrary(L"Krvmx10.dll");
  // Put back before the assertion, which would otherwise leave later tests loading from the
  // fixture's folder if it failed.
  krv::SetLibraryDirectoryForTesting({});
  ASSERT_NE(module, nullptr);
  // Cleared so that the code checked below must have been set by GetProcAddress.
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(module, L"Krvmx10FindComPort"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace

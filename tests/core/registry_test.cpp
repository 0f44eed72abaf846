/*
 * Checks the registry calls, in wide and narrow form, against a SQLite database file kept under a
 * temporary root. The helpers at the top shorten the calls and turn error codes into text, so a
 * failure shows up in the same comparison as the expected result. The tests go from keys, values
 * and handles to changed roots and two processes writing at once. The last group puts damaged or
 * foreign files at the database path and expects the calls to report a bad database instead of
 * using or altering it.
 */
#include "platform/core/registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;
using krv::test::ReadFile;
using krv::ScopedKey;

LONG Create(HKEY root, const wchar_t* path, ScopedKey& key, DWORD* disposition = nullptr) {
  return RegCreateKeyEx(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.out(), disposition);
}

LONG Open(HKEY root, const wchar_t* path, ScopedKey& key) {
  return RegOpenKeyEx(root, path, 0, KEY_READ, key.out());
}

// A wide string value as the handheld stores it: characters and terminator.
LONG SetString(HKEY key, const wchar_t* name, const std::wstring& text) {
  // The size is in bytes and includes the terminator: with a four-byte wchar_t, "COM5:" is stored
  // as 6 * 4 = 24 bytes.
  return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

LONG SetDword(HKEY key, const wchar_t* name, DWORD value) {
  return RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// Errors and unexpected types come back as text such as "<error 2>", so callers can compare one
// string for success and failure alike. Values longer than the 128-character buffer also come back
// as an error text.
std::wstring QueryString(HKEY key, const wchar_t* name) {
  std::array<wchar_t, 128> text{};
  DWORD size = sizeof text;
  DWORD type = REG_NONE;
  LONG error = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size);
  if (error != ERROR_SUCCESS) return L"<error " + std::to_wstring(error) + L">";
  if (type != REG_SZ) return L"<type " + std::to_wstring(type) + L">";
  // Going through c_str() cuts the text at its first terminator, so the stored terminator does not
  // take part in comparisons.
  return std::wstring(text.data(), size / sizeof(wchar_t)).c_str();
}

// Asks for index 0, 1, 2 and so on until ERROR_NO_MORE_ITEMS. Any other error discards the names
// gathered so far and returns a single error text, so a partial list cannot look complete.
std::vector<std::wstring> Subkeys(HKEY key) {
  std::vector<std::wstring> names;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    // Goes in as the buffer's capacity in characters and comes back as the name's length without
    // terminator, so it has to be set again for each index. Key names have at most 255 characters,
    // so 256 holds any of them.
    DWORD length = 256;
    FILETIME written{};
    LONG error = RegEnumKeyEx(key, index, name, &length, nullptr, nullptr, nullptr, &written);
    if (error == ERROR_NO_MORE_ITEMS) return names;
    if (error != ERROR_SUCCESS) return {L"<error " + std::to_wstring(error) + L">"};
    EXPECT_EQ(std::wcslen(name), length);
    names.emplace_back(name);
  }
}

class Registry : public ::testing::Test {
 protected:
  // Constructing a TempRoot points the registry at a new database and destroying it restores the
  // previous root, so a test starts without keys left by another.
  krv::test::TempRoot m_root;
};

TEST_F(Registry, CreateMakesEveryMissingLevelAndTellsWhetherItWasNew) {
  // The cases share one database and depend on their order: the first creates Drivers and Active
  // on the way to 14, which is why Drivers is later reported as already existing.
  struct Case {
    const wchar_t* path;
    DWORD disposition;
  } cases[] = {
      {L"Drivers\\Active\\14", REG_CREATED_NEW_KEY},
      {L"Drivers\\Active\\14", REG_OPENED_EXISTING_KEY},
      {L"DRIVERS\\active\\14", REG_OPENED_EXISTING_KEY},
      {L"Drivers", REG_OPENED_EXISTING_KEY},
      {L"Drivers\\Active\\15", REG_CREATED_NEW_KEY},
      {L"Drivers\\Builtin", REG_CREATED_NEW_KEY},
  };
  for (const Case& c : cases) {
    ScopedKey key;
    DWORD disposition = 0;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, c.path, key, &disposition), ERROR_SUCCESS) << c.path;
    EXPECT_EQ(disposition, c.disposition) << c.path;
  }
  ScopedKey drivers;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, L"drivers", drivers), ERROR_SUCCESS);
  // The names keep the spelling they were created with, although a later case reached the same
  // keys as DRIVERS\active.
  EXPECT_EQ(Subkeys(drivers), (std::vector<std::wstring>{L"Active", L"Builtin"}));
  ScopedKey active;
  ASSERT_EQ(Open(drivers, L"Active", active), ERROR_SUCCESS);
  EXPECT_EQ(Subkeys(active), (std::vector<std::wstring>{L"14", L"15"}));
  ScopedKey missing;
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, L"Drivers\\Missing\\14", missing), ERROR_FILE_NOT_FOUND);
  // A failed open leaves the caller's handle null.
  EXPECT_EQ(static_cast<HKEY>(missing), nullptr);
}

TEST_F(Registry, PathsWithEmptyOrOverlongLevelsAreRefused) {
  // 255 characters is the longest level accepted, and the limit applies to one level, not to the
  // whole path.
  std::wstring longest(255, L'k');
  std::wstring tooLong(256, L'k');
  struct Case {
    std::wstring path;
    LONG error;
  } cases[] = {
      {L"A\\\\B", ERROR_INVALID_PARAMETER}, {L"\\A", ERROR_INVALID_PARAMETER},
      {L"A\\", ERROR_INVALID_PARAMETER},    {tooLong, ERROR_INVALID_PARAMETER},
      {L"A\\" + tooLong, ERROR_INVALID_PARAMETER}, {longest, ERROR_SUCCESS},
  };
  for (const Case& c : cases) {
    ScopedKey key;
    EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, c.path.c_str(), key), c.error) << c.path.size();
  }
  // The refused path "A\" plus an overlong name must not leave an "A" behind, so the whole path
  // has to be checked before its first level is created.
  EXPECT_EQ(Subkeys(HKEY_LOCAL_MACHINE), std::vector<std::wstring>{longest});
}

TEST_F(Registry, SubkeysComeInNameOrderRegardlessOfCase) {
  for (const wchar_t* name : {L"b", L"D10", L"C", L"a", L"d2"}) {
    ScopedKey key;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, (std::wstring(L"Order\\") + name).c_str(), key), ERROR_SUCCESS);
  }
  ScopedKey order;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, L"Order", order), ERROR_SUCCESS);
  // Case is ignored, which puts C after b, but digits compare as characters, not as numbers: D10
  // comes before d2 because '1' sorts before '2'.
  EXPECT_EQ(Subkeys(order), (std::vector<std::wstring>{L"a", L"b", L"C", L"D10", L"d2"}));
  wchar_t name[16];
  DWORD length = 16;
  EXPECT_EQ(RegEnumKeyEx(order, 99, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
}

TEST_F(Registry, AnEnumeratedNameThatDoesNotFitWritesNothing) {
  ScopedKey key;
  ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"Drivers\\Active", key), ERROR_SUCCESS);
  struct Case {
    DWORD length;
    // The capacity must include the terminator: "Active" has 6 characters, so 6 is too small and 7
    // is the first that fits.
    LONG error;
  } cases[] = {{0, ERROR_MORE_DATA}, {1, ERROR_MORE_DATA}, {6, ERROR_MORE_DATA}, {7, ERROR_SUCCESS}};
  ScopedKey drivers;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, L"Drivers", drivers), ERROR_SUCCESS);
  for (const Case& c : cases) {
    std::array<wchar_t, 12> buffer;
    buffer.fill(L'#');
    DWORD length = c.length;
    // Keys report an empty class, so on success the first character becomes a terminator and the
    // length 0.
    wchar_t keyClass[4] = {L'#', L'#', L'#', L'#'};
    DWORD classLength = 4;
    ASSERT_EQ(RegEnumKeyEx(drivers, 0, buffer.data(), &length, nullptr, keyClass, &classLength, nullptr),
              c.error)
        << c.length;
    // On success the buffer holds seven written characters followed by untouched '#' marks; on
    // failure all twelve marks must remain.
    std::wstring expected = c.error == ERROR_SUCCESS ? std::wstring(L"Active") + L'\0' : L"";
    expected.resize(buffer.size(), L'#');
    EXPECT_EQ(std::wstring(buffer.data(), buffer.size()), expected) << c.length;
    // When the name does not fit, the length stays as passed in. The needed size is not reported
    // here, unlike with RegQueryValueEx.
    EXPECT_EQ(length, c.error == ERROR_SUCCESS ? 6u : c.length);
    if (c.error == ERROR_SUCCESS) {
      EXPECT_EQ(keyClass[0], L'\0');
      EXPECT_EQ(classLength, 0u);
    }
  }
}

TEST_F(Registry, ValuesReportTheirSizeAndNeverOverflowTheBuffer) {
  ScopedKey key;
  ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"Drivers\\Active\\14", key), ERROR_SUCCESS);
  std::wstring unterminated = L"COM";
  std::vector<BYTE> binary = {1, 2, 3};
  struct Case {
    const wchar_t* name;
    DWORD type;
    std::vector<BYTE> bytes;
  } cases[] = {
      {L"Name", REG_SZ, {}},
      {L"Empty", REG_SZ, {}},
      {L"Raw", REG_SZ, {}},
      {L"Port", REG_DWORD, {5, 0, 0, 0}},
      {L"Blob", REG_BINARY, binary},
      {L"Nothing", REG_BINARY, {}},
  };
  // Gives a text's bytes as they lie in memory, with or without terminator. The string cases are
  // filled in below because their size depends on the width of wchar_t.
  auto wideBytes = [](const std::wstring& text, bool terminated) {
    const auto* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    return std::vector<BYTE>(bytes, bytes + (text.size() + (terminated ? 1 : 0)) * sizeof(wchar_t));
  };
  cases[0].bytes = wideBytes(L"COM5:", true);
  cases[1].bytes = wideBytes(L"", true);
  cases[2].bytes = wideBytes(unterminated, false);
  ASSERT_EQ(cases[0].bytes.size(), 6 * sizeof(wchar_t));

  for (const Case& c : cases) {
    ASSERT_EQ(RegSetValueEx(key, c.name, 0, c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size())),
              ERROR_SUCCESS)
        << c.name;
    auto needed = static_cast<DWORD>(c.bytes.size());
    DWORD type = REG_NONE;
    DWORD size = 0;
    // With no data buffer the call succeeds and reports only type and size, which is how a caller
    // learns how much to allocate.
    ASSERT_EQ(RegQueryValueEx(key, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS) << c.name;
    EXPECT_EQ(size, needed) << c.name;
    EXPECT_EQ(type, c.type) << c.name;

    constexpr BYTE kGuard = 0xAB;
    std::array<BYTE, 64> buffer;
    // An empty value has no buffer that is too small, and needed - 1 would wrap around to the
    // largest DWORD.
    if (needed > 0) {
      buffer.fill(kGuard);
      size = needed - 1;
      // One byte short is enough to fail. The size is then raised to what is needed, while the
      // buffer must keep all its guard bytes: no partial copy.
      EXPECT_EQ(RegQueryValueEx(key, c.name, nullptr, nullptr, buffer.data(), &size), ERROR_MORE_DATA);
      EXPECT_EQ(size, needed) << c.name;
      EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](BYTE b) { return b == kGuard; })) << c.name;
    }
    buffer.fill(kGuard);
    size = needed;
    ASSERT_EQ(RegQueryValueEx(key, c.name, nullptr, nullptr, buffer.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, needed);
    // The bytes come back exactly as stored. "Raw" was written without a terminator and must not
    // gain one, so callers cannot rely on a string value being terminated.
    EXPECT_EQ(std::vector<BYTE>(buffer.begin(), buffer.begin() + needed), c.bytes) << c.name;
    EXPECT_TRUE(std::all_of(buffer.begin() + needed, buffer.end(), [](BYTE b) { return b == kGuard; }))
        << c.name;
  }

  DWORD size = 4;
  BYTE data[4];
  EXPECT_EQ(RegQueryValueEx(key, L"Missing", nullptr, nullptr, data, &size), ERROR_FILE_NOT_FOUND);
  // A data buffer without a size pointer is refused, since the call could not know how much it may
  // write.
  EXPECT_EQ(RegQueryValueEx(key, L"Name", nullptr, nullptr, data, nullptr), ERROR_INVALID_PARAMETER);
  DWORD two = 2;
  EXPECT_EQ(RegSetValueEx(key, L"Short", 0, REG_DWORD, reinterpret_cast<BYTE*>(&two), 2),
            ERROR_INVALID_PARAMETER);
  // The refused two-byte DWORD must not have left a value behind.
  EXPECT_EQ(RegQueryValueEx(key, L"Short", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, ValueNamesCompareWithoutCaseAndKeepTheirFirstSpelling) {
  ScopedKey key;
  ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"Drivers\\Active\\14", key), ERROR_SUCCESS);
  ASSERT_EQ(SetString(key, L"PnpId", L"first"), ERROR_SUCCESS);
  // Differs from the line before only in case, so it replaces the data of the same value; the name
  // stays PnpId as first written.
  ASSERT_EQ(SetString(key, L"PNPID", L"second"), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, L"", 7), ERROR_SUCCESS);
  EXPECT_EQ(QueryString(key, L"pnpid"), L"second");

  std::vector<std::wstring> names;
  for (DWORD index = 0;; ++index) {
    wchar_t name[32];
    DWORD length = 32;
    DWORD type = REG_NONE;
    if (RegEnumValue(key, index, name, &length, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.push_back(std::wstring(name) + L":" + std::to_wstring(type));
  }
  // The unnamed value sorts first. The numbers are the types: 4 is REG_DWORD and 1 is REG_SZ.
  EXPECT_EQ(names, (std::vector<std::wstring>{L":4", L"PnpId:1"}));
  DWORD value = 0;
  DWORD size = sizeof value;
  // A null name means the unnamed value, the same one that was set through L"". The cast picks the
  // wide overload, because a bare nullptr would fit the narrow one as well.
  EXPECT_EQ(RegQueryValueEx(key, static_cast<LPCWSTR>(nullptr), nullptr, nullptr,
                            reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 7u);
}

TEST_F(Registry, EnumeratedValuesThatDoNotFitWriteNothing) {
  ScopedKey key;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Values", key), ERROR_SUCCESS);
  ASSERT_EQ(SetString(key, L"Name", L"COM5:"), ERROR_SUCCESS);
  struct Case {
    DWORD nameLength;
    DWORD dataSize;
    LONG error;
  } cases[] = {{4, 64, ERROR_MORE_DATA}, {5, 23, ERROR_MORE_DATA}, {5, 24, ERROR_SUCCESS}};
  for (const Case& c : cases) {
    std::array<wchar_t, 8> name;
    name.fill(L'#');
    std::array<BYTE, 64> data;
    data.fill(0xAB);
    DWORD nameLength = c.nameLength;
    DWORD dataSize = c.dataSize;
    ASSERT_EQ(RegEnumValue(key, 0, name.data(), &nameLength, nullptr, nullptr, data.data(), &dataSize),
              c.error);
    if (c.error == ERROR_SUCCESS) {
      EXPECT_EQ(std::wstring(name.data()), L"Name");
      EXPECT_EQ(nameLength, 4u);
      EXPECT_EQ(dataSize, 24u);
      EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(data.data())), L"COM5:");
      // The first byte behind the data must still be the filler.
      EXPECT_EQ(data[24], 0xAB);
    } else {
      EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](wchar_t ch) { return ch == L'#'; }));
      EXPECT_TRUE(std::all_of(data.begin(), data.end(), [](BYTE b) { return b == 0xAB; }));
    }
  }
}

TEST_F(Registry, NarrowFormsSpeakUtf8) {
  ScopedKey key;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Software\\Fonts", key), ERROR_SUCCESS);
  ASSERT_EQ(SetString(key, L"Face", L"ＭＳ　ゴシック"), ERROR_SUCCESS);
  ScopedKey narrow;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "software\\fonts", 0, KEY_READ, narrow.out()), ERROR_SUCCESS);
  std::string face = "ＭＳ　ゴシック";
  DWORD size = 0;
  ASSERT_EQ(RegQueryValueEx(narrow, "Face", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  // The narrow size counts UTF-8 bytes, not characters: seven characters of three bytes each plus
  // the terminator make 22.
  EXPECT_EQ(size, face.size() + 1);
  std::vector<char> bytes(size);
  ASSERT_EQ(RegQueryValueEx(narrow, "Face", nullptr, nullptr, reinterpret_cast<BYTE*>(bytes.data()), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::string(bytes.data(), size), face + '\0');

  const char data[] = "データ";
  ASSERT_EQ(RegSetValueEx(narrow, "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(data), sizeof data),
            ERROR_SUCCESS);
  ASSERT_EQ(RegQueryValueEx(key, L"Text", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  // Ten narrow bytes went in, three characters of three bytes and a terminator; stored wide, they
  // are four characters.
  EXPECT_EQ(size, 4 * sizeof(wchar_t));
  EXPECT_EQ(QueryString(key, L"Text"), L"データ");

  // Only text is converted between the two forms; a DWORD written through the narrow call must
  // read back unchanged through the wide one.
  DWORD value = 0x01020304;
  ASSERT_EQ(RegSetValueEx(narrow, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4),
            ERROR_SUCCESS);
  DWORD read = 0;
  size = sizeof read;
  ASSERT_EQ(RegQueryValueEx(key, L"Number", nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(read, value);
  ScopedKey created;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Fonts\\日本", 0, nullptr, 0, KEY_ALL_ACCESS,
                           nullptr, created.out(), &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  EXPECT_EQ(Subkeys(key), std::vector<std::wstring>{L"日本"});
}

TEST_F(Registry, NarrowFormsRefuseBytesThatAreNotUtf8) {
  ScopedKey key;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Software", key), ERROR_SUCCESS);
  const char good[] = "ok";
  // The four strings hold a byte that UTF-8 never uses, a sequence that ends too early, an
  // overlong encoding and an encoded surrogate. A lenient decoder might let the last two through.
  for (const char* bad : {"a\xFF", "\xE3\x80", "\xC0\xAF", "\xED\xA0\x80"}) {
    SCOPED_TRACE(bad);
    ScopedKey other;
    EXPECT_EQ(RegCreateKeyEx(key, bad, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, other.out(), nullptr),
              ERROR_NO_UNICODE_TRANSLATION);
    EXPECT_EQ(RegOpenKeyEx(key, bad, 0, KEY_READ, other.out()), ERROR_NO_UNICODE_TRANSLATION);
    EXPECT_EQ(RegSetValueEx(key, bad, 0, REG_SZ, reinterpret_cast<const BYTE*>(good), sizeof good),
              ERROR_NO_UNICODE_TRANSLATION);
    // String data is checked as well as names: here the name is valid and only the value's bytes
    // are not.
    EXPECT_EQ(RegSetValueEx(key, "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(bad),
                            static_cast<DWORD>(std::strlen(bad) + 1)),
              ERROR_NO_UNICODE_TRANSLATION);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(key, bad, nullptr, nullptr, nullptr, &size), ERROR_NO_UNICODE_TRANSLATION);
  }
  // Bytes are bytes in a binary value.
  const BYTE blob[] = {0xFF, 0xC0, 0xAF};
  EXPECT_EQ(RegSetValueEx(key, "Blob", 0, REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);
  // None of the refused calls may have created a key or, as checked next, a value.
  EXPECT_EQ(Subkeys(key), std::vector<std::wstring>{});
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueEx(key, "Name", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, CurrentUserAndLocalMachineAreSeparate) {
  ScopedKey machine;
  ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"Drivers\\Active", machine), ERROR_SUCCESS);
  ASSERT_EQ(SetString(machine, L"Where", L"machine"), ERROR_SUCCESS);
  ScopedKey user;
  // The key exists only under the machine root so far, so the lookup must not fall through from
  // one root to the other.
  EXPECT_EQ(Open(HKEY_CURRENT_USER, L"Drivers", user), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(Create(HKEY_CURRENT_USER, L"Drivers\\Active", user), ERROR_SUCCESS);
  ASSERT_EQ(SetString(user, L"Where", L"user"), ERROR_SUCCESS);
  EXPECT_EQ(QueryString(machine, L"Where"), L"machine");
  EXPECT_EQ(QueryString(user, L"Where"), L"user");
  EXPECT_EQ(Subkeys(HKEY_CURRENT_USER), std::vector<std::wstring>{L"Drivers"});
}

TEST_F(Registry, DeletingKeysAndValues) {
  ScopedKey leaf;
  ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"Drivers\\Active\\14", leaf), ERROR_SUCCESS);
  ASSERT_EQ(SetString(leaf, L"Name", L"COM5:"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(leaf, L"PnpId", L"x"), ERROR_SUCCESS);

  EXPECT_EQ(RegDeleteValue(leaf, L"name"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(leaf, L"Name"), ERROR_FILE_NOT_FOUND);
  // 2 is ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(QueryString(leaf, L"Name"), L"<error 2>");
  EXPECT_EQ(QueryString(leaf, L"PnpId"), L"x");

  // The order matters: Drivers\Active is refused while 14 still exists, and the last case fails
  // because the one before it has just deleted that key under another spelling.
  struct Case {
    const wchar_t* path;
    LONG error;
  } cases[] = {
      {L"Drivers\\Active", ERROR_ACCESS_DENIED},  // still has a subkey
      {L"Drivers\\Missing", ERROR_FILE_NOT_FOUND},
      {L"Drivers\\Missing\\14", ERROR_FILE_NOT_FOUND},
      {L"", ERROR_INVALID_PARAMETER},
      {L"drivers\\active\\14", ERROR_SUCCESS},
      {L"Drivers\\Active\\14", ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, c.path), c.error) << c.path;

  // The handle outlives its key and says so.
  EXPECT_EQ(QueryString(leaf, L"PnpId"), L"<error 1018>");
  EXPECT_EQ(SetString(leaf, L"PnpId", L"y"), ERROR_KEY_DELETED);
  ScopedKey below;
  EXPECT_EQ(Create(leaf, L"Below", below), ERROR_KEY_DELETED);
  EXPECT_EQ(Open(leaf, L"Below", below), ERROR_KEY_DELETED);
  EXPECT_EQ(Subkeys(leaf), std::vector<std::wstring>{L"<error 1018>"});

  // Recreated, it is a new key without the old values.
  ScopedKey again;
  DWORD disposition = 0;
  ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"Drivers\\Active\\14", again, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  EXPECT_EQ(QueryString(again, L"PnpId"), L"<error 2>");
  // The old handle belongs to the deleted key, not to the path, so it must not come back to life
  // when a key of the same name is created.
  EXPECT_EQ(QueryString(leaf, L"PnpId"), L"<error 1018>");
}

TEST_F(Registry, HandlesAreCheckedAndCloseOnce) {
  // A plain HKEY is used because the test closes the key itself and then goes on using the stale
  // handle.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"Drivers", 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
  // Closing a predefined root succeeds, so code that closes whatever key it was given need not
  // treat roots apart.
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueEx(key, L"Name", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"Drivers", 0, nullptr, 0, KEY_READ, nullptr, nullptr,
                           nullptr),
            ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, FollowsAChangedRootWhileOpenKeysStayWithTheirDatabase) {
  ScopedKey first;
  ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"Drivers\\Active\\14", first), ERROR_SUCCESS);
  ASSERT_EQ(SetString(first, L"Name", L"COM5:"), ERROR_SUCCESS);
  {
    // From here until the end of the block new lookups go to this root's database, which starts
    // without the key.
    krv::test::TempRoot second;
    ScopedKey probe;
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, L"Drivers\\Active\\14", probe), ERROR_FILE_NOT_FOUND);
    ScopedKey other;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"Drivers\\Active\\14", other), ERROR_SUCCESS);
    ASSERT_EQ(SetString(other, L"Name", L"COM9:"), ERROR_SUCCESS);
    EXPECT_TRUE(fs::exists(second.path() / "registry.db"));
    EXPECT_EQ(krv::RegistryDatabasePath(), second.path() / "registry.db");
    // The handle opened earlier still reads its own database, COM5: and not COM9:, although the
    // current root is another.
    EXPECT_EQ(QueryString(first, L"Name"), L"COM5:");
  }
  // The inner root is gone, so the same path leads to the first database again, unaffected by the
  // write of COM9:.
  ScopedKey again;
  ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, L"Drivers\\Active\\14", again), ERROR_SUCCESS);
  EXPECT_EQ(QueryString(again, L"Name"), L"COM5:");
}

// Two processes start at the same moment on a database that does not exist yet and each write
// their values one by one; none may fail and nothing may be lost.
TEST_F(Registry, TwoProcessesWriteAtOnce) {
  constexpr int kWrites = 150;
  // The pipe serves as a starting gate: nothing is ever written to it, and both children block in
  // read until the last write end is closed. No registry call comes before the forks, since an
  // open SQLite connection must not be carried into a child.
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  pid_t children[2];
  for (int child = 0; child < 2; ++child) {
    children[child] = fork();
    ASSERT_GE(children[child], 0);
    if (children[child] == 0) {
      // Each child has to close its own copy of the write end, or its read would never see the end
      // of the pipe.
      close(start[1]);
      char go;
      if (read(start[0], &go, 1) != 0) _exit(3);  // wait until the parent closes its end
      int failures = 0;
      for (int i = 0; i < kWrites; ++i) {
        // Each child spreads its 150 writes over ten keys, 15 values each, so the first ten rounds
        // create keys and the later ones open them again.
        std::wstring path = L"Shared\\p" + std::to_wstring(child) + L"\\" + std::to_wstring(i % 10);
        HKEY key = nullptr;
        if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                           &key, nullptr) != ERROR_SUCCESS) {
          ++failures;
          continue;
        }
        DWORD value = static_cast<DWORD>(i);
        std::wstring name = L"v" + std::to_wstring(i);
        if (RegSetValueEx(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&value),
                          sizeof value) != ERROR_SUCCESS) {
          ++failures;
        }
        RegCloseKey(key);
      }
      // Leaves through _exit so that the child does not run the fixture's cleanup, which would
      // take the temporary root away from the other processes.
      _exit(failures == 0 ? 0 : 1);
    }
  }
  close(start[0]);
  // Closing the last write end releases both children at nearly the same moment.
  close(start[1]);
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  // Counts what is really stored, because a child can only report calls that failed, not values
  // lost later. Ten keys with 15 distinct names each must add up to 150 per child.
  for (int child = 0; child < 2; ++child) {
    int values = 0;
    for (int leaf = 0; leaf < 10; ++leaf) {
      ScopedKey key;
      std::wstring path = L"Shared\\p" + std::to_wstring(child) + L"\\" + std::to_wstring(leaf);
      ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, path.c_str(), key), ERROR_SUCCESS);
      for (DWORD index = 0;; ++index) {
        wchar_t name[16];
        DWORD length = 16;
        if (RegEnumValue(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        ++values;
      }
    }
    EXPECT_EQ(values, kWrites) << child;
  }
}

class DamagedRegistry : public Registry {
 protected:
  // Tries creating, opening, reading and writing, because each must report ERROR_BADDB. The detail
  // text is read last and must name the database file, so a user can tell which file to look at.
  void ExpectBadDatabase() {
    ScopedKey key;
    EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, L"Drivers\\Active", key), ERROR_BADDB);
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, L"Drivers", key), ERROR_BADDB);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(HKEY_CURRENT_USER, L"Name", nullptr, nullptr, nullptr, &size), ERROR_BADDB);
    EXPECT_EQ(SetDword(HKEY_CURRENT_USER, L"Name", 1), ERROR_BADDB);
    EXPECT_NE(krv::RegistryErrorDetail().find(krv::RegistryDatabasePath().string()), std::string::npos)
        << krv::RegistryErrorDetail();
  }
  // Expects recovery within the same process once the bad file is gone, so an earlier failure must
  // not be remembered. The key being new shows that a fresh database was started.
  void ExpectWorkingAgain() {
    ScopedKey key;
    DWORD disposition = 0;
    EXPECT_EQ(Create(HKEY_LOCAL_MACHINE, L"Drivers\\Active", key, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  }
};

TEST_F(DamagedRegistry, GarbageInTheFileIsAnErrorNotACrash) {
  {
    // The inner block closes the stream, so the whole text is in the file before the registry
    // opens it.
    std::ofstream file(krv::RegistryDatabasePath(), std::ios::binary);
    for (int i = 0; i < 512; ++i) file << "this is not a database " << i << '\n';
  }
  ExpectBadDatabase();
  fs::remove(krv::RegistryDatabasePath());
  ExpectWorkingAgain();
}

TEST_F(DamagedRegistry, AFolderInPlaceOfTheFileIsAnError) {
  fs::create_directory(krv::RegistryDatabasePath());
  ExpectBadDatabase();
  // This removes only an empty folder and throws otherwise, so it would also show if something had
  // been put inside.
  fs::remove(krv::RegistryDatabasePath());
  ExpectWorkingAgain();
}

TEST_F(DamagedRegistry, DamagedPagesBehindAGoodHeaderAreAnError) {
  fs::path file = krv::RegistryDatabasePath();
  {
    // An open key stays with its database, so this one is closed at the end of the block, before
    // the root changes.
    ScopedKey key;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"Drivers\\Active\\14", key), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, L"Name", L"COM5:"), ERROR_SUCCESS);
  }
  {
    // Leaving for another root closes the connection, which folds the journal into the file.
    krv::test::TempRoot elsewhere;
    ScopedKey key;
    ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, L"Other", key), ERROR_SUCCESS);
  }
  // With a journal left over, SQLite could read good pages from it and the damage below might go
  // unnoticed.
  ASSERT_FALSE(fs::exists(file.string() + "-wal"));
  auto size = fs::file_size(file);
  ASSERT_GT(size, 1024u);
  {
    std::fstream damage(file, std::ios::in | std::ios::out | std::ios::binary);
    // The first 100 bytes are SQLite's file header. Leaving them intact lets the file pass as a
    // database, so the damage is met only when its pages are read. The byte at 100, the type of
    // the first page, becomes 0xE6, which is no valid page type.
    damage.seekp(100);
    for (std::uintmax_t at = 100; at < size; ++at) damage.put(static_cast<char>(0x5A ^ (at * 7)));
  }
  ExpectBadDatabase();
}

// Another layout, or another program's database, is refused before anything in it changes: the
// file and its journal keep every byte, the journal mode included.
TEST_F(DamagedRegistry, AForeignDatabaseIsRefusedAndLeftAsItWas) {
  struct Case {
    const char* sql;
    bool leaveJournal;  // close without folding the WAL journal into the file
    const char* reason;
  };
  // The first two cases set a user_version and must be refused by that number. The other two keep
  // SQLite's default of 0, so they have to be recognised by the tables they contain.
  const Case cases[] = {
      {"PRAGMA user_version = 7; CREATE TABLE keys(id, name);", false, "unknown layout version 7"},
      {"PRAGMA journal_mode = WAL; PRAGMA user_version = 2; CREATE TABLE t(x); INSERT INTO t VALUES(1);",
       true, "unknown layout version 2"},
      {"CREATE TABLE notes(text); INSERT INTO notes VALUES('mine');", false, "not a registry database"},
      {"PRAGMA journal_mode = WAL; CREATE TABLE notes(text); INSERT INTO notes VALUES('mine');", true,
       "not a registry database"},
  };
  fs::path file = krv::RegistryDatabasePath();
  fs::path journal = file.string() + "-wal";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    fs::remove(file);
    // The side files go too, since SQLite could otherwise take an old journal for part of the next
    // case's database.
    fs::remove(journal);
    fs::remove(file.string() + "-shm");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // The last connection to close normally folds the journal into the file and deletes it.
    // Switching that off leaves content in the journal that a careless open would merge, changing
    // both files.
    if (c.leaveJournal) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close(db);
    // Makes sure the setup really produced the intended state; without a journal the comparison
    // below would prove nothing for that case.
    ASSERT_EQ(fs::exists(journal), c.leaveJournal);
    std::string before = ReadFile(file);
    std::string journalBefore = ReadFile(journal);

    ExpectBadDatabase();
    EXPECT_NE(krv::RegistryErrorDetail().find(c.reason), std::string::npos) << krv::RegistryErrorDetail();
    EXPECT_TRUE(ReadFile(file) == before);  // not EXPECT_EQ: a failure would print every byte
    EXPECT_TRUE(ReadFile(journal) == journalBefore);
  }
}

}  // namespace

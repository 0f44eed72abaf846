/*
 * Checks how library names are turned into shared objects, where they are searched for, and how
 * handles and exports behave. Most tests load a small fixture library and call its one export,
 * which answers 42, to prove that the right file was loaded. Copies of it under other names,
 * placed in a temporary folder, show which folders are searched. The override set by
 * SetLibraryDirectoryForTesting() outlasts a test unless it is cleared, so the fixture class
 * clears it.
 */
#include "platform/core/loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_root.h"

namespace {

namespace fs = std::filesystem;

using Answer = int (*)();
using CallerLoad = int (*)(const wchar_t*);

// The test program runs from bin/; the build puts one fixture beside it and the others in
// ../lib, as an installed program finds its libraries.
class Loader : public ::testing::Test {
 protected:
  // Runs even when an ASSERT has left the test early, so an override cannot reach the next test.
  // An empty path restores the usual search.
  void TearDown() override { krv::SetLibraryDirectoryForTesting({}); }
  krv::test::TempRoot m_scratch;
};

// A missing export gives -1, which cannot be mistaken for the fixture's 42.
int AnswerOf(HMODULE module) {
  auto answer = reinterpret_cast<Answer>(GetProcAddress(module, L"KrvLoaderFixtureAnswer"));
  return answer ? answer() : -1;
}

// The extension .dll, in capitals or not, may be present or absent; the rest of the name is
// case-sensitive. A name already in the form lib*.so is not accepted as it stands. Names with a
// slash or backslash, or with nothing before the extension, are refused as invalid before they
// count as not found.
TEST_F(Loader, MapsHandheldNamesToSharedObjectsInTheProgramsFolders) {
  struct Case {
    const wchar_t* name;
    DWORD error;  // 0: loads
  } cases[] = {
      {L"KrvLoaderFixture.dll", 0},
      {L"KrvLoaderFixture.DLL", 0},
      {L"KrvLoaderFixture", 0},
      {L"KrvLoaderBesideProgram.dll", 0},
      {L"krvloaderfixture.dll", ERROR_MOD_NOT_FOUND},
      {L"Missing.dll", ERROR_MOD_NOT_FOUND},
      {L"libKrvLoaderFixture.so", ERROR_MOD_NOT_FOUND},
      {L"../lib/KrvLoaderFixture.dll", ERROR_INVALID_PARAMETER},
      {L"\\Windows\\KrvLoaderFixture.dll", ERROR_INVALID_PARAMETER},
      {L".dll", ERROR_INVALID_PARAMETER},
      {L"", ERROR_INVALID_PARAMETER},
      {nullptr, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    HMODULE module = LoadLibrary(c.name);
    // A wstring must not be built from null, and one of the cases is null.
    std::wstring what = c.name ? c.name : L"(null)";
    if (c.error == 0) {
      ASSERT_NE(module, nullptr) << what << " " << GetLastError();
      EXPECT_EQ(AnswerOf(module), 42);
      EXPECT_TRUE(FreeLibrary(module));
    } else {
      EXPECT_EQ(module, nullptr) << what;
      EXPECT_EQ(GetLastError(), c.error) << what;
    }
  }
}

// The copy could be loaded as CwdOnly.dll if the current directory were searched, so the failure
// proves that it is not.
TEST_F(Loader, NeverLooksInTheCurrentDirectory) {
  fs::copy_file(fs::path(KRV_LOADER_FIXTURE), m_scratch.path() / "libCwdOnly.so");
  fs::path before = fs::current_path();
  fs::current_path(m_scratch.path());
  HMODULE module = LoadLibrary(L"CwdOnly.dll");
  // Taken at once, before the directory is restored and before any check can leave the test, so
  // neither disturbs the error code or the working directory of later tests.
  DWORD error = GetLastError();
  fs::current_path(before);
  EXPECT_EQ(module, nullptr);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(Loader, ATestDirectoryReplacesTheSearchAndCanBeUndone) {
  fs::copy_file(fs::path(KRV_LOADER_FIXTURE), m_scratch.path() / "libElsewhere.so");
  // A file that is found but is no library must give ERROR_BAD_EXE_FORMAT, distinct from one that
  // is not there.
  std::ofstream(m_scratch.path() / "libBroken.so") << "not a shared object";
  krv::SetLibraryDirectoryForTesting(m_scratch.path());
  HMODULE module = LoadLibrary(L"Elsewhere.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(AnswerOf(module), 42);
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(LoadLibrary(L"KrvLoaderFixture.dll"), nullptr);  // the usual folders are not searched
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(LoadLibrary(L"Broken.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));

  krv::SetLibraryDirectoryForTesting({});
  // With the override gone, both results turn round: the copy is out of reach and the usual
  // fixture loads again.
  EXPECT_EQ(LoadLibrary(L"Elsewhere.dll"), nullptr);
  module = LoadLibrary(L"KrvLoaderFixture.dll");
  EXPECT_NE(module, nullptr);
  EXPECT_TRUE(FreeLibrary(module));
}

// Wide and narrow names must lead to the same address, in exact case. A plain symbol lookup in a
// loaded library also covers the libraries it depends on, so malloc would be found unless such
// results were turned away.
TEST_F(Loader, FindsOnlyTheLibrarysOwnExportsByWideOrNarrowName) {
  HMODULE module = LoadLibrary(L"KrvLoaderFixture.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_NE(GetProcAddress(module, L"KrvLoaderFixtureAnswer"), nullptr);
  EXPECT_EQ(GetProcAddress(module, "KrvLoaderFixtureAnswer"), GetProcAddress(module, L"KrvLoaderFixtureAnswer"));
  struct Case {
    const char* name;
    DWORD error;
  } misses[] = {
      {"krvloaderfixtureanswer", ERROR_PROC_NOT_FOUND},
      {"KrvLoaderFixture", ERROR_PROC_NOT_FOUND},
      {"malloc", ERROR_PROC_NOT_FOUND},  // the C library's, which the fixture depends on
      {nullptr, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : misses) {
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(module, c.name), nullptr) << (c.name ? c.name : "(null)");
    EXPECT_EQ(GetLastError(), c.error) << (c.name ? c.name : "(null)");
  }
  EXPECT_TRUE(FreeLibrary(module));
}

// Loading twice gives the same handle and counts two loads. The first free leaves the library
// usable, the second unloads it, and a third is refused, as are lookups through the stale handle,
// a null handle and an address that never was one.
TEST_F(Loader, EachLoadIsFreedOnceAndStrayHandlesAreRefused) {
  HMODULE first = LoadLibrary(L"KrvLoaderFixture.dll");
  HMODULE second = LoadLibrary(L"KrvLoaderFixture.dll");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(AnswerOf(second), 42);  // still loaded once more
  EXPECT_TRUE(FreeLibrary(second));
  SetLastError(0);
  EXPECT_FALSE(FreeLibrary(first));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetProcAddress(first, "KrvLoaderFixtureAnswer"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(FreeLibrary(nullptr));
  int local = 0;
  EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(&local)));
}

// A library caller searches its own folder and ../lib beside it, not the program's.
TEST_F(Loader, ALibrarySearchesFromItsOwnFolder) {
  // Lays out a miniature installation: the caller library in modules/, one fixture copy beside it
  // and another in the neighbouring lib/. The path of the caller's own file is what its search
  // must start from.
  fs::path own = m_scratch.path() / "modules";
  fs::path above = m_scratch.path() / "lib";
  fs::create_directories(own);
  fs::create_directories(above);
  fs::copy_file(fs::path(KRV_LOADER_CALLER), own / "libKrvLoaderCaller.so");
  fs::copy_file(fs::path(KRV_LOADER_FIXTURE), own / "libBesideCaller.so");
  fs::copy_file(fs::path(KRV_LOADER_FIXTURE), above / "libAboveCaller.so");

  // The override serves only to load the caller from the temporary folder. It is lifted straight
  // away, so the later loads go by the usual rules.
  krv::SetLibraryDirectoryForTesting(own);
  HMODULE caller = LoadLibrary(L"KrvLoaderCaller.dll");
  krv::SetLibraryDirectoryForTesting({});
  ASSERT_NE(caller, nullptr);
  auto load = reinterpret_cast<CallerLoad>(GetProcAddress(caller, L"KrvLoaderCallerLoad"));
  ASSERT_NE(load, nullptr);
  struct Case {
    const wchar_t* name;
    // The caller returns the fixture's answer or the negated error code, so one number tells both
    // outcomes apart.
    int result;
  } cases[] = {
      {L"BesideCaller.dll", 42},
      {L"AboveCaller.dll", 42},
      {L"KrvLoaderFixture.dll", -ERROR_MOD_NOT_FOUND},  // the program's ../lib, not the caller's
      {L"KrvLoaderBesideProgram.dll", -ERROR_MOD_NOT_FOUND},
  };
  for (const Case& c : cases) EXPECT_EQ(load(c.name), c.result) << c.name;
  EXPECT_EQ(LoadLibrary(L"BesideCaller.dll"), nullptr);  // nor does the program see the caller's
  // Freed last, because `load` points into this library.
  EXPECT_TRUE(FreeLibrary(caller));
}

}  // namespace

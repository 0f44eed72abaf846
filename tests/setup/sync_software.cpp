/*
 * Writes the registry key and copies the program file separately, so a test can set up one without
 * the other, for example a key that names a folder where no program exists.
 */
#include "tests/setup/sync_software.h"

#include <gtest/gtest.h>

#include "platform/core/registry.h"

namespace krv::test {
namespace {

HKEY CreateServicesKey() {
  HKEY key = nullptr;
  EXPECT_EQ(
      RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows CE Services", 0, nullptr,
                     REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  return key;
}

}  // namespace

// The appended zero makes the stored size count the terminator, as REG_SZ data should: a folder of
// 4 characters is written as 5 bytes.
void SetInstalledDir(const std::string& folder) { SetInstalledDirRaw(REG_SZ, folder + '\0'); }

void SetInstalledDirRaw(DWORD type, const std::string& bytes) {
  HKEY key = CreateServicesKey();
  EXPECT_EQ(RegSetValueEx(key, "InstalledDir", 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                          static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

void CreateServicesKeyOnly() { RegCloseKey(CreateServicesKey()); }

void InstallManager(const std::filesystem::path& folder, const std::filesystem::path& program) {
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(program, folder / "CEAppMgr.exe",
                             std::filesystem::copy_options::overwrite_existing);
}

}  // namespace krv::test

// A stand-in "synchronisation software" for the installer's tests: the registry value that
// names its folder, and the application manager program in that folder.
#pragma once

#include <filesystem>
#include <string>

#include "platform/core/types.h"

namespace krv::test {

// HKEY_LOCAL_MACHINE "SOFTWARE\Microsoft\Windows CE Services", value "InstalledDir" (REG_SZ).
void SetInstalledDir(const std::string& folder);
// The key with a value of any type and bytes under that name, or with no such value at all.
void SetInstalledDirRaw(DWORD type, const std::string& bytes);
void CreateServicesKeyOnly();

// Copies `program` into `folder` as CEAppMgr.exe, creating the folder.
void InstallManager(const std::filesystem::path& folder, const std::filesystem::path& program);

}  // namespace krv::test

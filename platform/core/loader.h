// Run-time loading of the system's shared libraries by their handheld names: "Name.dll" is
// libName.so, looked up only in the calling module's own library directory (the folder of
// the program or library that calls, and ../lib beside it), never in the current directory.
#pragma once

#include <filesystem>

#include "platform/core/types.h"

using FARPROC = void (*)();

HMODULE LoadLibrary(LPCWSTR fileName);
// The handheld looks exports up by wide name; the narrow form is the desktop's.
FARPROC GetProcAddress(HMODULE module, LPCWSTR procName);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);

namespace krv {

// Makes LoadLibrary look in `directory` instead (an empty path restores the default), so a
// test can offer a missing or different library.
void SetLibraryDirectoryForTesting(const std::filesystem::path& directory);

}  // namespace krv

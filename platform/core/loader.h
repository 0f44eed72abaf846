// Run-time loading of the system's shared libraries by their handheld names: "Name.dll" is
// libName.so, looked up only in the calling module's own library directory (the folder of
// the program or library that calls, ../lib beside it, and the installed library folder as
// seen from the installed program folder), never in the current directory.
#pragma once

#include <filesystem>

#include "platform/core/types.h"

using FARPROC = void (*)();

// A library file was found but the dynamic loader refused it.
inline constexpr LONG ERROR_BAD_EXE_FORMAT = 193;

// Takes a plain file name only ("Krvmx10.dll", or "Krvmx10" without the extension; the stem's
// letter case is kept, the extension's is not); a name with a folder in it is
// ERROR_INVALID_PARAMETER, a name found nowhere ERROR_MOD_NOT_FOUND. The calling module is the
// one whose copy of this platform makes the call: the program, or a library such as KRVCom.
HMODULE LoadLibrary(LPCWSTR fileName);
// The handheld looks exports up by wide name; the narrow form is the desktop's. Only the
// library's own exports are found, not those of the libraries it depends on.
FARPROC GetProcAddress(HMODULE module, LPCWSTR procName);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);

namespace krv {

// Makes LoadLibrary look in `directory` instead (an empty path restores the default), so a
// test can offer a missing or different library.
void SetLibraryDirectoryForTesting(const std::filesystem::path& directory);

}  // namespace krv

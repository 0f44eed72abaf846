// Starting a program and waiting for it, the desktop's way (narrow, UTF-8). The command line
// is split into arguments as the handheld's platform splits it, and the program is started
// directly: no shell ever sees the line, so nothing in it is run as a command.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/handles.h"  // CloseHandle closes both handles of a process
#include "platform/core/types.h"

struct SECURITY_ATTRIBUTES;

// wShowWindow takes the SW_ values of the user-interface runtime (platform/ui/window.h).
inline constexpr DWORD STARTF_USESHOWWINDOW = 0x00000001;

inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
inline constexpr DWORD STILL_ACTIVE = 259;

// The window a started program should show first; a Linux program decides that itself, so
// the request is accepted and has no effect.
struct STARTUPINFO {
  DWORD cb;
  DWORD dwFlags;
  WORD wShowWindow;
};

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;  // the main thread, which ends with the process
  DWORD dwProcessId;
  DWORD dwThreadId;
};

// `applicationName` may name the program (else the line's first argument does; either is a
// path, not searched for). The program gets this one's environment, current directory and
// standard streams. Inherited handles, creation flags, an environment block and a working
// directory are not offered: they must be FALSE, 0 and null (else ERROR_INVALID_PARAMETER).
// A file that is not a program fails with ERROR_BAD_EXE_FORMAT (loader.h).
BOOL CreateProcess(LPCSTR applicationName, LPSTR commandLine,
                   SECURITY_ATTRIBUTES* processAttributes, SECURITY_ATTRIBUTES* threadAttributes,
                   BOOL inheritHandles, DWORD creationFlags, LPVOID environment,
                   LPCSTR currentDirectory, STARTUPINFO* startupInfo,
                   PROCESS_INFORMATION* processInformation);

// On a process (or its thread) handle: WAIT_OBJECT_0 once it has exited, WAIT_TIMEOUT when
// `milliseconds` passed on the current clock first, WAIT_FAILED for a handle that is not open.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// STILL_ACTIVE while it runs; a program ended by signal N reports 128 + N, as the shell does.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);

namespace krv {

// Blanks (spaces and tabs) separate arguments; double quotes group blanks into one argument
// and are removed, so "" is an empty argument and a"b c"d is one; backslashes are ordinary.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// True while process `pid` exists, whether or not this user may signal it; false for an id that
// names no single process (0 or below).
bool ProcessAlive(pid_t pid);

}  // namespace krv

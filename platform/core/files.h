// The desktop's file services, narrow (UTF-8) paths. The read-only attribute is the absence of
// every write permission bit, so it means the same to this platform and to the shell; root's
// power to write anyway is not used: a read-only file is never overwritten.
#pragma once

#include "platform/core/types.h"

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

inline constexpr LONG ERROR_PATH_NOT_FOUND = 3;
inline constexpr LONG ERROR_FILE_EXISTS = 80;

// 0 when `path` exists and allows `mode` (0 exists, 2 write, 4 read, 6 both), else -1 with errno.
int _access(const char* path, int mode);
// Creates one folder level; 0, or -1 with errno (EEXIST, ENOENT ...).
int _mkdir(const char* path);

// The characters written (without the terminator), or, when `buffer` is too small, the size it
// needs including the terminator; 0 on failure.
DWORD GetCurrentDirectory(DWORD bufferLength, LPSTR buffer);

// The program's own file (only `module` null is known): as GetCurrentDirectory, the characters
// written, or the size needed including the terminator; 0 on failure.
DWORD GetModuleFileName(HMODULE module, LPSTR buffer, DWORD bufferLength);

// Copies the content into a new file that replaces `newFile` in one step; the copy is writable
// (and executable when the source is). Fails with ERROR_ACCESS_DENIED on a read-only target and
// with ERROR_FILE_EXISTS on any existing target when `failIfExists` is set.
BOOL CopyFile(LPCSTR existingFile, LPCSTR newFile, BOOL failIfExists);

DWORD GetFileAttributes(LPCSTR path);
// Only FILE_ATTRIBUTE_READONLY has a meaning here: setting it removes every write bit,
// clearing it gives the owner write permission again.
BOOL SetFileAttributes(LPCSTR path, DWORD attributes);

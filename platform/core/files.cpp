/*
 * Offers desktop-style file calls over POSIX ones, turning errno into the platform's last-error
 * code, except in _access and _mkdir, which leave errno for the caller. One test of a file's mode
 * bits decides what is read-only for the access check, the copy and both attribute calls. Copying
 * fills a temporary file beside the target and renames it into place only once it is complete, so
 * a failure on the way leaves an existing target as it was.
 */
#include "platform/core/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

#include "platform/core/posix_error.h"

namespace {

using krv::ErrorFromErrno;

constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

// Looks at the mode bits alone, not at who is asking: 0444 & 0222 is 0, so read-only, while 0464
// keeps the group's bit and is not.
bool IsReadOnly(const struct stat& info) { return (info.st_mode & kAnyWrite) == 0; }

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

std::string FolderOf(const std::string& path) {
  std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool CopyContent(int from, int to) {
  char buffer[65536];
  for (;;) {
    ssize_t got = read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t done = 0; done < got;) {
      ssize_t put = write(to, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return false;
      done += put;
    }
  }
}

// A new file beside `target`, created with the usual permissions (the umask applies).
int CreateSibling(const std::string& target, mode_t mode, std::string& name) {
  std::string folder = FolderOf(target);
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = folder + "/.copy-" + std::to_string(random()) + ".tmp";
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    // Only a name already taken is worth another try; any other failure returns at once with errno
    // set for the caller.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

int _access(const char* path, int mode) {
  if (!path || (mode & ~6) != 0) {
    errno = EINVAL;
    return -1;
  }
  struct stat info;
  if (stat(path, &info) != 0) return -1;
  if ((mode & 2) && IsReadOnly(info)) {
    errno = EACCES;
    return -1;
  }
  return 0;
}

int _mkdir(const char* path) {
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  return mkdir(path, 0777);
}

DWORD GetCurrentDirectory(DWORD bufferLength, LPSTR buffer) {
  char* current = getcwd(nullptr, 0);
  if (!current) {
    SetLastError(ErrorFromErrno(errno));
    return 0;
  }
  std::string folder = current;
  free(current);
  // For "/tmp" a buffer of 5 is enough and 4 is returned; with a smaller one the result is 5 and
  // nothing is written.
  if (!buffer || folder.size() + 1 > bufferLength) return static_cast<DWORD>(folder.size() + 1);
  std::memcpy(buffer, folder.c_str(), folder.size() + 1);
  return static_cast<DWORD>(folder.size());
}

DWORD GetModuleFileName(HMODULE module, LPSTR buffer, DWORD bufferLength) {
  if (module) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  char file[4096];
  ssize_t length = readlink("/proc/self/exe", file, sizeof file);
  // readlink cuts a long path silently and adds no terminator, so a result that fills the array
  // may be incomplete and is refused.
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof file) {
    SetLastError(length < 0 ? ErrorFromErrno(errno) : ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto size = static_cast<DWORD>(length);
  if (!buffer || size + 1 > bufferLength) return size + 1;
  std::memcpy(buffer, file, size);
  buffer[size] = '\0';
  return size;
}

BOOL CopyFile(LPCSTR existingFile, LPCSTR newFile, BOOL failIfExists) {
  if (!existingFile || !newFile) return Fail(ERROR_INVALID_PARAMETER);
  int from = open(existingFile, O_RDONLY | O_CLOEXEC);
  if (from < 0) return Fail(ErrorFromErrno(errno));
  struct stat source;
  if (fstat(from, &source) != 0 || !S_ISREG(source.st_mode)) {
    close(from);
    return Fail(ERROR_ACCESS_DENIED);
  }

  struct stat existing;
  // rename needs write permission on the folder, not on the file it replaces, so without this test
  // a read-only target would be replaced.
  if (stat(newFile, &existing) == 0) {
    DWORD refusal = failIfExists                 ? ERROR_FILE_EXISTS
                    : !S_ISREG(existing.st_mode) ? ERROR_ACCESS_DENIED
                    : IsReadOnly(existing)       ? ERROR_ACCESS_DENIED
                                                 : ERROR_SUCCESS;
    if (refusal != ERROR_SUCCESS) {
      close(from);
      return Fail(refusal);
    }
  }

  std::string target = newFile;
  std::string temporary;
  // A source of 0755 asks for 0777, which a umask of 022 turns into 0755; one of 0444 asks for
  // 0666 and becomes 0644.
  int to = CreateSibling(target, 0666 | (source.st_mode & 0111), temporary);
  if (to < 0) {
    DWORD error = errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno);
    close(from);
    return Fail(error);
  }
  bool copied = CopyContent(from, to);
  int copyError = errno;
  close(from);
  // close can report a write error that came late, so it counts as a failed copy; an earlier error
  // is kept.
  if (close(to) != 0 && copied) {
    copied = false;
    copyError = errno;
  }
  if (copied) {
    // The target may have appeared since the stat above; RENAME_NOREPLACE then fails with EEXIST,
    // reported as ERROR_FILE_EXISTS.
    int placed = failIfExists ? renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(),
                                          RENAME_NOREPLACE)
                              : rename(temporary.c_str(), target.c_str());
    if (placed == 0) return TRUE;
    copyError = errno;
  }
  unlink(temporary.c_str());
  return Fail(ErrorFromErrno(copyError));
}

DWORD GetFileAttributes(LPCSTR path) {
  struct stat info;
  if (!path || stat(path, &info) != 0) {
    SetLastError(path ? ErrorFromErrno(errno) : ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = 0;
  if (S_ISDIR(info.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (IsReadOnly(info)) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

BOOL SetFileAttributes(LPCSTR path, DWORD attributes) {
  struct stat info;
  if (!path) return Fail(ERROR_INVALID_PARAMETER);
  if (stat(path, &info) != 0) return Fail(ErrorFromErrno(errno));
  mode_t mode = info.st_mode & 07777;
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    mode &= ~kAnyWrite;
  } else if (IsReadOnly(info)) {
    // Only a file without write bits gains one: 0444 becomes 0644, while 0464 stays as it is.
    mode |= S_IWUSR;
  }
  if (chmod(path, mode) != 0) return Fail(ErrorFromErrno(errno));
  return TRUE;
}

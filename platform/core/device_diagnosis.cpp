/*
 * Explains in words why a serial port cannot be used. CheckDeviceOpens resolves the device name to
 * a file, sends network lines down their own path, and otherwise probes in order: the link, its
 * target, the open, the terminal test and the lock. The first step that fails decides the message,
 * mostly through DescribeTtyFailure, which hands permission and busy errors to helpers that look
 * up owners and holders. The code here stores nothing between calls, so an answer describes one
 * moment only.
 */
#include "platform/core/device_diagnosis.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/core/device_holders.h"
#include "platform/core/driver_entry.h"
#include "platform/core/root.h"
#include "platform/core/serial.h"
#include "platform/core/serial_transports.h"
#include "platform/core/text.h"

namespace krv {
namespace {

namespace fs = std::filesystem;

// The lookup returns storage that later lookups may overwrite, so the name is copied into a string
// at once. An id with no account is shown as its number.
std::string UserName(uid_t uid) {
  if (const passwd* p = getpwuid(uid)) return p->pw_name;
  return std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  if (const group* g = getgrgid(gid)) return g->gr_name;
  return std::to_string(gid);
}

// The mask drops the file type bits: a character device with st_mode 020660 gives "0660".
std::string Mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Reading a file's status needs no permission on the file itself, so owner, group and mode can be
// told even for a device that refused to open.
std::string Permission(const fs::path& tty) {
  struct stat st {};
  if (stat(tty.c_str(), &st) != 0) return "permission denied on " + tty.string();
  const std::string group = GroupName(st.st_gid);
  std::string text = "permission denied on " + tty.string() + " (owner " + UserName(st.st_uid) +
                     ", group " + group + ", mode " + Mode(st.st_mode) + "): ";
  // Both group bits must be set for membership to help: 0660 passes, while 0640 leaves 0040 and
  // gets the advice that changes the device first.
  if ((st.st_mode & 0060) == 0060) {
    return text + "join its group with `sudo usermod -aG " + group +
           " $USER`, then log in again";
  }
  return text + "only its owner may use it: give it a group, e.g. `sudo chgrp dialout " +
         tty.string() + " && sudo chmod g+rw " + tty.string() +
         "`, join it with `sudo usermod -aG dialout $USER`, then log in again";
}

std::string Held(const fs::path& tty) {
  std::vector<DeviceHolder> found = ProcessesHolding(tty);
  // Having the device open is weaker evidence than holding it, so those processes are named only
  // when no holder was found.
  if (found.empty()) found = ProcessesWithOpen(tty);
  std::string holders = DescribeHolders(found);
  return tty.string() + " is held by another program" +
         (holders.empty() ? std::string(" (not one this user may see)") : ": " + holders);
}

}  // namespace

std::string DescribeTtyFailure(const fs::path& tty, int error) {
  switch (error) {
    case EACCES:
    case EPERM: return Permission(tty);
    case EBUSY:
    case EWOULDBLOCK: return Held(tty);
    case ENOENT:
    case ENXIO:
    case ENODEV: return tty.string() + " is gone (no such device): is the adapter plugged in?";
    case ENOTTY: return tty.string() + " is not a serial device";
    default: return "cannot open " + tty.string() + ": " + std::strerror(error);
  }
}

// A success releases whatever was opened, so it does not reserve the port: another program can
// still take it before the caller opens it.
ErrorOr<void> CheckDeviceOpens(const std::wstring& device) {
  const std::string name = ToUtf8(device);
  const fs::path path = DeviceFileOf(device);
  // An alias names its tty directly; a port's name is worth saying first.
  const std::string prefix = path.filename() == name ? name + " " : "";
  if (const std::string url = NetworkUrlOf(device); !url.empty()) {
    // Connecting again would only wait as long once more: the last attempt tells why.
    std::optional<std::string> failure = NetworkOpenFailure(url);
    // Without a recorded failure the port is really opened once, and the reason is asked for again
    // if that fails.
    if (!failure) {
      HANDLE port = CreateFile(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
      if (port != INVALID_HANDLE_VALUE) {
        CloseHandle(port);
        return {};
      }
      failure = NetworkOpenFailure(url);
    }
    return Error(prefix + failure.value_or("cannot open " + url));
  }
  std::error_code ec;
  // The link itself is examined, not what it leads to, so a dangling link gets past this test and
  // is reported below with its target.
  const fs::file_status link = fs::symlink_status(path, ec);
  if (!fs::exists(link)) {
    if (prefix.empty()) return Error(DescribeTtyFailure(path, ENOENT), ENOENT);
    return Error(name + " does not exist (no " + path.string() +
                 "): attach the adapter with `krvctl attach TTY`");
  }
  fs::path target = path;
  if (fs::is_symlink(link)) {
    target = fs::read_symlink(path, ec);
    // A relative link counts from its own directory, not the working directory: "ttyX" in /r/dev
    // becomes /r/dev/ttyX.
    if (target.is_relative()) target = path.parent_path() / target;
    if (!fs::exists(target, ec)) {
      return Error(name + " (" + path.string() + ") links to " + target.string() +
                   ", which is gone: plug the adapter in again, or `krvctl detach " + name + "`");
    }
  }
  // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the tty from becoming
  // this process's controlling terminal.
  const int fd = open(target.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Saved first, because building the message makes calls that may change errno.
    const int code = errno;
    return Error(prefix + DescribeTtyFailure(target, code), code);
  }
  // Later failures are stored instead of returned, so that every path reaches close(), which also
  // drops the lock taken by the probe.
  ErrorOr<void> opens;
  if (!isatty(fd)) {
    opens = Error(prefix + DescribeTtyFailure(target, ENOTTY), ENOTTY);
  } else if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    opens = Error(prefix + Held(target), EWOULDBLOCK);
  }
  close(fd);
  return opens;
}

std::string DescribeDevice(const std::wstring& device) {
  const fs::path path = DeviceFileOf(device);
  const std::string name = ToUtf8(device);
  if (path.filename() != name) return path.string();  // an alias: the tty itself
  std::error_code ec;
  // A name that is missing or is no link fails here and is shown alone. The target is not checked
  // for existence.
  const fs::path target = fs::read_symlink(path, ec);
  return ec ? name : name + " (" + target.string() + ")";
}

std::string DescribeNoAdapter() {
  // This check can create the root directory as a side effect.
  ErrorOr<void> root = CheckRootUsable();
  return root ? kNoAdapterText : root.error().message();
}

ErrorOr<void> CheckRootUsable() {
  const fs::path root = RootPath();
  std::error_code ec;
  if (!fs::exists(root, ec)) {
    fs::create_directories(root, ec);
    if (ec) {
      return Error("KRV_ROOT " + root.string() + " cannot be created: " + ec.message(),
                   ec.value());
    }
  }
  if (!fs::is_directory(root, ec)) {
    return Error("KRV_ROOT " + root.string() + " is not a directory");
  }
  // Adding files to a directory takes both write and search permission.
  if (access(root.c_str(), W_OK | X_OK) != 0) {
    return Error("KRV_ROOT " + root.string() + " is not writable: " + std::strerror(errno), errno);
  }
  return {};
}

}  // namespace krv

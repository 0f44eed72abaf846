/*
 * Finds the other processes that use a device. ProcessesHolding() joins the locks in /proc/locks,
 * matched by the file's identity, with UUCP lock files, matched by its name; ProcessesWithOpen()
 * goes through the open descriptors under /proc instead. Both begin with a stat() of the device
 * and return an empty list if that fails, so empty does not prove that the device is free. Neither
 * lists a pid twice, and both sort by pid before returning.
 */
#include "platform/core/device_holders.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <system_error>

#include "platform/core/process.h"

namespace krv {
namespace {

namespace fs = std::filesystem;

// A process that has ended or cannot be read gives an empty name, and DescribeHolders() then
// leaves out the parentheses.
std::string CommandOf(pid_t pid) {
  std::string command;
  std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), command);
  return command;
}

// The processes with a lock on the file: /proc/locks names the file as "MAJ:MIN:INODE" (device
// numbers in hex) after the lock's kind, mode, access and owner.
std::vector<DeviceHolder> Lockers(const struct stat& wanted) {
  std::vector<DeviceHolder> holders;
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, file;
    long pid = 0;
    if (!(fields >> number >> kind)) continue;
    if (kind == "->") fields >> kind;  // a waiter's line
    if (!(fields >> mode >> access >> pid >> file)) continue;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    // The inode is decimal, unlike the two numbers before it: "00:1a:77" gives major 0, minor 26
    // and inode 77.
    if (std::sscanf(file.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
    // The lock table names the file system that the device node lies on, hence st_dev and not
    // st_rdev, the device the node stands for.
    if (makedev(major, minor) != wanted.st_dev || inode != wanted.st_ino || pid == getpid()) {
      continue;
    }
    if (std::none_of(holders.begin(), holders.end(),
                     [pid](const DeviceHolder& h) { return h.pid == pid; })) {
      holders.push_back({static_cast<pid_t>(pid), CommandOf(static_cast<pid_t>(pid))});
    }
  }
  return holders;
}

std::vector<DeviceHolder> Openers(const struct stat& wanted) {
  std::vector<DeviceHolder> holders;
  std::error_code ec;
  // The error_code forms keep the walk from throwing. A process that ends meanwhile, or whose fd
  // folder is closed to this user, only cuts its own inner loop short.
  for (fs::directory_iterator proc("/proc", ec), end; !ec && proc != end; proc.increment(ec)) {
    const std::string name = proc->path().filename();
    char* rest = nullptr;
    const long pid = std::strtol(name.c_str(), &rest, 10);
    // Only names made wholly of digits are processes; for "self" or "meminfo" `rest` stops at a
    // letter.
    if (name.empty() || *rest != '\0' || pid == getpid()) continue;
    std::error_code fdError;
    for (fs::directory_iterator fd(proc->path() / "fd", fdError), fdEnd; !fdError && fd != fdEnd;
         fd.increment(fdError)) {
      struct stat open {};
      // stat() follows the descriptor's link to the file that was opened.
      if (stat(fd->path().c_str(), &open) != 0) continue;
      if (open.st_rdev != wanted.st_rdev || open.st_ino != wanted.st_ino ||
          open.st_dev != wanted.st_dev) {
        continue;
      }
      holders.push_back({static_cast<pid_t>(pid), CommandOf(static_cast<pid_t>(pid))});
      // One matching descriptor is enough; going on could list the same pid again.
      break;
    }
  }
  return holders;
}

// The live process a UUCP lock file names: its pid in ASCII (or, from old programs, binary).
std::optional<pid_t> LockFileOwner(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.empty()) return std::nullopt;
  long pid = std::strtol(text.c_str(), nullptr, 10);
  // Text is tried first, and strtol skips leading blanks, so "      1234\n" gives 1234. The bytes
  // are taken as a binary int only when no positive number came out and the size is exactly that
  // of an int.
  if (pid <= 0 && text.size() == sizeof(int)) {
    int binary = 0;
    std::memcpy(&binary, text.data(), sizeof binary);
    pid = binary;
  }
  // A lock file outlives a program that was killed, so a pid without a live process counts as no
  // owner.
  if (pid <= 0 || pid == getpid() || !ProcessAlive(static_cast<pid_t>(pid))) {
    return std::nullopt;
  }
  return static_cast<pid_t>(pid);
}

void SortById(std::vector<DeviceHolder>& holders) {
  std::sort(holders.begin(), holders.end(),
            [](const DeviceHolder& a, const DeviceHolder& b) { return a.pid < b.pid; });
}

}  // namespace

std::vector<DeviceHolder> ProcessesHolding(const std::filesystem::path& device) {
  struct stat wanted {};
  if (stat(device.c_str(), &wanted) != 0) return {};
  std::vector<DeviceHolder> holders = Lockers(wanted);
  std::error_code ec;
  // Links are resolved first, because lock files carry the tty's own name: a COM5: link to
  // /dev/ttyUSB0 is looked up as LCK..ttyUSB0. If resolving fails the name is empty and the loop
  // ends at once.
  const std::string name = fs::canonical(device, ec).filename();
  for (const char* folder : {"/var/lock", "/run/lock"}) {
    if (name.empty()) break;
    auto owner = LockFileOwner(fs::path(folder) / ("LCK.." + name));
    // The same owner can turn up twice: through a lock as well as a lock file, or in both folders
    // where one is a link to the other.
    if (owner && std::none_of(holders.begin(), holders.end(),
                              [&](const DeviceHolder& h) { return h.pid == *owner; })) {
      holders.push_back({*owner, CommandOf(*owner)});
    }
  }
  SortById(holders);
  return holders;
}

std::vector<DeviceHolder> ProcessesWithOpen(const std::filesystem::path& device) {
  struct stat wanted {};
  if (stat(device.c_str(), &wanted) != 0) return {};
  std::vector<DeviceHolder> holders = Openers(wanted);
  SortById(holders);
  return holders;
}

std::string DescribeHolders(const std::vector<DeviceHolder>& holders) {
  std::string text;
  for (const DeviceHolder& h : holders) {
    if (!text.empty()) text += ", ";
    text += "process " + std::to_string(h.pid);
    if (!h.command.empty()) text += " (" + h.command + ")";
  }
  return text;
}

}  // namespace krv

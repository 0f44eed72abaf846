// Which processes hold a device or have it open, found through /proc and the lock files (only
// the processes this user may look into), so that "held by another program" can say by which.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace krv {

struct DeviceHolder {
  pid_t pid;
  std::string command;  // the process's name, e.g. "minicom"
};

// The processes other than this one that hold `device`, lowest id first: a lock on it (as
// every port opener of this system takes) or a UUCP lock file for it (LCK..ttyUSB0, as
// minicom and its kind leave in /var/lock or /run/lock) that names a live process.
std::vector<DeviceHolder> ProcessesHolding(const std::filesystem::path& device);

// The processes other than this one that have `device` open, lowest id first. (The other
// side of a pseudo-terminal has both ends open without holding the line.)
std::vector<DeviceHolder> ProcessesWithOpen(const std::filesystem::path& device);

// "process 1234 (minicom)", several joined with ", "; empty when there are none.
std::string DescribeHolders(const std::vector<DeviceHolder>& holders);

}  // namespace krv

/*
 * Moves the process into a mount namespace of its own and mounts a size-limited tmpfs on the
 * folder, keeping the reason of the first step that failed; an empty reason tells the destructor
 * that there is a mount to detach.
 */
#include "tests/support/small_disk.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace krv::test {

SmallDisk::SmallDisk(const std::filesystem::path& folder, int kilobytes) : m_folder(folder) {
  const std::string size = "size=" + std::to_string(kilobytes) + "k";
  const char* failed = nullptr;
  if (unshare(CLONE_NEWNS) != 0) {
    failed = "unshare";
  } else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    // Mounts made from here on stay in this process's namespace.
    failed = "mount --make-rprivate /";
  } else if (mount("tmpfs", folder.c_str(), "tmpfs", 0, size.c_str()) != 0) {
    failed = "mount tmpfs";
  }
  if (failed) m_whyNot = failed + std::string(": ") + std::strerror(errno);
}

SmallDisk::~SmallDisk() {
  // MNT_DETACH takes the mount out of the tree at once, even while a file in it is still open,
  // where a plain unmount would fail as busy.
  if (m_whyNot.empty()) umount2(m_folder.c_str(), MNT_DETACH);
}

}  // namespace krv::test

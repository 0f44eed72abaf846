// A nearly full disk for one test: a tmpfs of a few KB mounted in a mount namespace of the
// test process's own (so nothing outside the test sees it), unmounted again at the end.
// Needs root; without it, or where mounting is not allowed (a container), a test skips.
#pragma once

#include <filesystem>
#include <string>

namespace krv::test {

class SmallDisk {
 public:
  // Mounts a tmpfs of `kilobytes` on `folder`, which exists.
  SmallDisk(const std::filesystem::path& folder, int kilobytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  // Empty when mounted, else why not (for GTEST_SKIP).
  const std::string& why_not() const { return m_whyNot; }

 private:
  std::filesystem::path m_folder;
  std::string m_whyNot;
};

}  // namespace krv::test

/*
 * Keeps a port's name as a symbolic link in the root's dev folder. Create() makes the folder and
 * leaves the linking to Retarget(); the destructor removes the name only while it still leads to
 * the target last set.
 */
#include "platform/core/device_link.h"

#include <unistd.h>

#include <system_error>

#include "platform/core/root.h"

namespace krv {

ErrorOr<std::unique_ptr<DeviceLink>> DeviceLink::Create(int port,
                                                        const std::filesystem::path& target) {
  std::filesystem::path dev = RootDirectory() / "dev";
  std::error_code ec;
  std::filesystem::create_directories(dev, ec);
  if (ec) return Error("cannot create " + dev.string() + ": " + ec.message(), ec.value());
  std::unique_ptr<DeviceLink> link(new DeviceLink(dev / ("COM" + std::to_string(port) + ":")));
  // On failure the object dies with m_target still empty, so its destructor leaves alone a link
  // that was there before.
  TRY(link->Retarget(target));
  return link;
}

ErrorOr<void> DeviceLink::Retarget(const std::filesystem::path& target) {
  std::filesystem::path temporary = m_path;
  temporary += ".new." + std::to_string(getpid());
  std::error_code ec;
  // Clears a leftover of the same name, on which create_symlink would fail.
  std::filesystem::remove(temporary, ec);
  std::filesystem::create_symlink(target, temporary, ec);
  if (!ec) std::filesystem::rename(temporary, m_path, ec);
  if (ec) {
    // Built before the clean-up, which overwrites `ec`.
    Error error("cannot link " + m_path.string() + " to " + target.string() + ": " + ec.message(),
                ec.value());
    std::filesystem::remove(temporary, ec);
    return error;
  }
  m_target = target;
  return {};
}

DeviceLink::~DeviceLink() {
  if (m_keep) return;
  std::error_code ec;
  if (std::filesystem::read_symlink(m_path, ec) == m_target && !ec) {
    std::filesystem::remove(m_path, ec);
  }
}

}  // namespace krv

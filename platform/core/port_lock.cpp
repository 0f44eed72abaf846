#include "platform/core/port_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/core/root.h"

namespace krv {

ErrorOr<std::unique_ptr<PortLock>> PortLock::Take() {
  const std::filesystem::path path = RootDirectory() / "ports.lock";
  // Read-only is enough for flock, so a lock file another user made serves too.
  const int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int error = errno;
    return Error("cannot open " + path.string() + ": " + std::strerror(error), error);
  }
  while (flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;  // the holders keep it for milliseconds: wait on
    const int error = errno;
    close(fd);
    return Error("cannot lock " + path.string() + ": " + std::strerror(error), error);
  }
  return std::unique_ptr<PortLock>(new PortLock(fd));
}

PortLock::~PortLock() { close(m_fd); }

}  // namespace krv

#include "platform/core/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace krv {
namespace {

namespace fs = std::filesystem;

}  // namespace

ErrorOr<fs::path> FollowLinks(fs::path target) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st{};
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    std::error_code error;
    fs::path next = fs::read_symlink(target, error);
    if (error) return Error(error.message(), error.value());
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return Error(std::strerror(ELOOP), ELOOP);
}

namespace {

fs::path FolderOf(const fs::path& file) {
  fs::path folder = file.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

ErrorOr<WholeFile> WholeFile::Open(const fs::path& target, bool streams) {
  auto refused = [&](const std::string& why, int error = 0) {
    return Error("cannot write " + target.string() + ": " + why, error);
  };
  struct stat st{};
  if (stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return refused("it is a folder", EISDIR);
    if (!S_ISREG(st.st_mode)) {
      if (!streams) return refused("it is no regular file, and this format cannot stream to one");
      // A device, FIFO or terminal takes the bytes as they come, as the shell's `>` gives them.
      const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (fd < 0) return refused(std::strerror(errno), errno);
      return WholeFile(target, target, fd, true);
    }
    if (access(target.c_str(), W_OK) != 0) return refused("not writable", EACCES);
  } else if (errno != ENOENT) {
    return refused(std::strerror(errno), errno);
  }

  ErrorOr<fs::path> resolved = FollowLinks(target);
  if (!resolved) return refused(resolved.error().message(), resolved.error().code());
  const fs::path folder = FolderOf(*resolved);
  std::string pattern = (folder / ("." + resolved->filename().string() + ".XXXXXX")).string();
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    return refused(std::strerror(errno), errno);
  }
  WholeFile file(target, pattern, fd, false);
  file.m_resolved = *resolved;
  return file;
}

WholeFile::WholeFile(fs::path target, fs::path path, int fd, bool direct)
    : m_target(std::move(target)),
      m_resolved(m_target),
      m_path(std::move(path)),
      m_temporary(direct ? fs::path() : m_path),
      m_fd(fd) {}

WholeFile::WholeFile(WholeFile&& other) noexcept
    : m_target(std::move(other.m_target)),
      m_resolved(std::move(other.m_resolved)),
      m_path(std::move(other.m_path)),
      m_temporary(std::exchange(other.m_temporary, {})),
      m_fd(std::exchange(other.m_fd, -1)) {}

WholeFile::~WholeFile() {
  if (m_fd >= 0) close(m_fd);
  if (!m_temporary.empty()) unlink(m_temporary.c_str());
}

Error WholeFile::Failed(int error) const {
  return Error("cannot write " + m_target.string() + ": " + std::strerror(error), error);
}

ErrorOr<void> WholeFile::Write(std::string_view bytes) {
  if (m_fd < 0) return Failed(EBADF);
  while (!bytes.empty()) {
    // EINTR ends it too: only a handler that wants blocking calls cut short (Ctrl-C on a FIFO
    // nobody reads) lets it through.
    const ssize_t n = write(m_fd, bytes.data(), bytes.size());
    if (n < 0) return Failed(errno);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

ErrorOr<void> WholeFile::Commit() {
  if (m_fd < 0) return Failed(EBADF);
  const int fd = std::exchange(m_fd, -1);
  if (direct()) {
    return close(fd) == 0 ? ErrorOr<void>() : ErrorOr<void>(Failed(errno));
  }
  close(fd);
  // A writer that makes the file from its name may have put a new one at path(): flush and
  // give permissions to whatever is there now.
  const int placed = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (placed < 0) return Failed(errno);
  struct stat old{};
  if (stat(m_resolved.c_str(), &old) == 0) {
    fchmod(placed, old.st_mode & 07777);
    // Root replacing someone's file keeps it theirs; anyone else cannot, and needs not.
    if (fchown(placed, old.st_uid, old.st_gid) != 0) errno = 0;
  } else {
    fchmod(placed, NewFileMode());
  }
  if (fsync(placed) != 0) {
    const int error = errno;
    close(placed);
    return Failed(error);
  }
  close(placed);
  if (rename(m_path.c_str(), m_resolved.c_str()) != 0) return Failed(errno);
  m_temporary.clear();
  // The rename itself reaches the disk with its folder.
  const int folder = open(FolderOf(m_resolved).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return {};
}

}  // namespace krv

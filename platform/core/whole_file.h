// A file written whole or not at all. The bytes go to a temporary file in the target's folder,
// which takes the target's place in one rename once it is complete and on the disk (fsync); a
// failure, or an end without Commit, removes the temporary file and leaves whatever was at the
// target as it was. A symlink is written through to the file it names, as the shell's
// redirection does.
//
// A target that is no regular file (a character device, a FIFO, a terminal, /dev/stdout) cannot
// be replaced: writers that stream write to it directly, the others are refused.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/core/error_or.h"

namespace krv {

// The file a write to `target` reaches: its symlinks followed as far as they go, also to a
// name that does not exist yet (a dangling link is written through, creating its target).
ErrorOr<std::filesystem::path> FollowLinks(std::filesystem::path target);

class WholeFile {
 public:
  // Opens the way to `target`; `streams` says whether the writer can write into a target that
  // is no regular file. The error names the target and says why.
  static ErrorOr<WholeFile> Open(const std::filesystem::path& target, bool streams);

  WholeFile(WholeFile&& other) noexcept;
  WholeFile& operator=(WholeFile&&) = delete;
  WholeFile(const WholeFile&) = delete;
  // Removes the temporary file unless Commit placed it.
  ~WholeFile();

  // Where the bytes go: the temporary file, or the target itself when it is no regular file.
  // A writer that makes the file itself from its name (and may replace it) writes here.
  const std::filesystem::path& path() const { return m_path; }
  // The target as asked, for messages.
  const std::filesystem::path& target() const { return m_target; }
  // Whether the target is written directly (it is no regular file).
  bool direct() const { return m_temporary.empty(); }

  // Appends `bytes` to path() through the descriptor opened on it.
  ErrorOr<void> Write(std::string_view bytes);
  // Flushes path() to the disk and renames it over the target (whose permissions and owner it
  // takes; a new file gets 0666 less the umask, as the shell gives). Once only.
  ErrorOr<void> Commit();

 private:
  WholeFile(std::filesystem::path target, std::filesystem::path path, int fd, bool direct);
  Error Failed(int error) const;

  std::filesystem::path m_target;     // as asked, for messages
  std::filesystem::path m_resolved;   // the file the rename replaces (symlinks followed)
  std::filesystem::path m_path;       // where the bytes go
  std::filesystem::path m_temporary;  // empty when the target is written directly
  int m_fd = -1;
};

}  // namespace krv

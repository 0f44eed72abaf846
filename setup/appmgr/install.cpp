#include "setup/appmgr/install.h"

#include <fcntl.h>
#include <libgcab.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

#include "platform/core/error_or.h"

namespace krv::appmgr {
namespace {

namespace fs = std::filesystem;

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using Object = std::unique_ptr<T, ObjectUnref>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, ErrorFree>;

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : m_fd(fd) {}
  ~Descriptor() {
    if (m_fd >= 0) close(m_fd);
  }
  Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(m_fd, other.m_fd);
    return *this;
  }
  int get() const { return m_fd; }
  explicit operator bool() const { return m_fd >= 0; }

 private:
  int m_fd;
};

using Levels = std::vector<std::string>;

Levels Split(const std::string& path) {
  Levels levels;
  for (std::string::size_type start = 0; start <= path.size();) {
    std::string::size_type end = std::min(path.find('/', start), path.size());
    if (end > start) levels.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return levels;
}

struct Entry {
  std::string path;  // relative to the install folder
  Levels folders;    // the folder holding it, level by level below the handheld's root
  std::string leaf;
  std::string temporary;  // its name while it is being written, beside the leaf
};

InstallResult Failure(std::string error) {
  InstallResult result;
  result.error = std::move(error);
  return result;
}

bool LooksExecutable(const char* head, ssize_t size) {
  return (size >= 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0) ||
         (size >= 2 && std::memcmp(head, "#!", 2) == 0);
}

// Why `name` in the folder `at` could not be used as a folder.
std::string Refusal(int at, const std::string& name, const fs::path& shown, int cause) {
  struct stat info {};
  if (fstatat(at, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
    return "refused: " + shown.string() + " is a symbolic link";
  }
  if (cause == ENOTDIR) return "refused: " + shown.string() + " is not a folder";
  return "cannot open " + shown.string() + ": " + std::strerror(cause);
}

// The handheld's tree, walked one level at a time from its root without following a symbolic
// link, so that nothing a link there points to is ever written. The root itself may be reached
// through links: it is where KRV_ROOT says, outside the tree.
class HandheldTree {
 public:
  explicit HandheldTree(fs::path root) : m_path(std::move(root)) {}

  ErrorOr<void> Open() {
    std::error_code made;
    fs::create_directories(m_path, made);
    m_root = Descriptor(open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!m_root) {
      return Error("cannot open " + m_path.string() + ": " + std::strerror(errno), errno);
    }
    return {};
  }

  // The folder that `levels` reach. Missing levels are created when `create`; otherwise a
  // missing level ends the walk with no descriptor and no error, since nothing below it exists.
  ErrorOr<Descriptor> Folder(const Levels& levels, bool create) {
    Descriptor at(fcntl(m_root.get(), F_DUPFD_CLOEXEC, 0));
    fs::path shown = m_path;
    for (std::size_t level = 0; level < levels.size() && at; ++level) {
      const std::string& name = levels[level];
      shown /= name;
      if (create && mkdirat(at.get(), name.c_str(), 0755) == 0) {
        m_created.emplace_back(levels.begin(), levels.begin() + static_cast<long>(level) + 1);
      } else if (create && errno != EEXIST) {
        return Error("cannot create " + shown.string() + ": " + std::strerror(errno), errno);
      }
      Descriptor next(
          openat(at.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!next && (create || errno != ENOENT)) {
        const int code = errno;
        return Error(Refusal(at.get(), name, shown, code), code);
      }
      at = std::move(next);
    }
    return at;
  }

  // Refuses a symbolic link where the file `leaf` of `levels` will go.
  ErrorOr<void> CheckLeaf(const Levels& levels, const std::string& leaf) {
    Descriptor folder = TRY(Folder(levels, false));
    struct stat info {};
    if (folder && fstatat(folder.get(), leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(info.st_mode)) {
      fs::path shown = m_path;
      for (const std::string& name : levels) shown /= name;
      return Error("refused: " + (shown / leaf).string() + " is a symbolic link");
    }
    return {};
  }

  // Removes the temporary files of `entries` and the folders this installation made.
  void Undo(const std::vector<const Entry*>& entries) {
    for (const Entry* entry : entries) {
      if (auto folder = Folder(entry->folders, false); folder && *folder) {
        unlinkat(folder->get(), entry->temporary.c_str(), 0);
      }
    }
    for (auto made = m_created.rbegin(); made != m_created.rend(); ++made) {
      Levels parent(made->begin(), made->end() - 1);
      if (auto folder = Folder(parent, false); folder && *folder) {
        unlinkat(folder->get(), made->back().c_str(), AT_REMOVEDIR);  // only while empty
      }
    }
  }

 private:
  fs::path m_path;
  Descriptor m_root;
  std::vector<Levels> m_created;
};

// What the extraction callback needs: libgcab asks before each entry whether to write it, and
// writes it below the path it was given. That path is /proc/self/fd, and each entry's name is
// set to "N/temporary" with N the descriptor of its folder, opened level by level just before,
// so no path through the tree is resolved again after its levels were checked.
struct Extraction {
  HandheldTree& tree;
  std::unordered_map<GCabFile*, const Entry*> entries;
  Descriptor folder;  // of the entry being written
  std::vector<const Entry*> started;
  // Why an entry was refused: libgcab's callback can only answer FALSE, so the reason waits here.
  std::optional<Error> failure;
};

gboolean BeforeEntry(GCabFile* file, gpointer data) {
  auto& extraction = *static_cast<Extraction*>(data);
  auto found = extraction.entries.find(file);
  if (extraction.failure || found == extraction.entries.end()) return FALSE;
  const Entry& entry = *found->second;
  auto folder = extraction.tree.Folder(entry.folders, true);
  if (!folder) {
    extraction.failure = folder.ReleaseError();
    return FALSE;
  }
  extraction.folder = folder.ReleaseValue();
  if (!extraction.folder) return FALSE;
  // A stale temporary file, or a link planted under its name, is removed rather than followed.
  unlinkat(extraction.folder.get(), entry.temporary.c_str(), 0);
  extraction.started.push_back(&entry);
  std::string name = std::to_string(extraction.folder.get()) + "/" + entry.temporary;
  gcab_file_set_extract_name(file, name.c_str());
  return TRUE;
}

// Gives a written entry its permissions and its name.
ErrorOr<void> Complete(HandheldTree& tree, const Entry& entry) {
  Descriptor folder = TRY(tree.Folder(entry.folders, false));
  if (!folder) return Error("cannot find the folder of " + entry.path);
  Descriptor file(openat(folder.get(), entry.temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  char head[4] = {};
  ssize_t got = file ? read(file.get(), head, sizeof head) : -1;
  if (got < 0 || fchmod(file.get(), LooksExecutable(head, got) ? 0755 : 0644) != 0 ||
      renameat(folder.get(), entry.temporary.c_str(), folder.get(), entry.leaf.c_str()) != 0) {
    return Error("cannot write " + entry.path + ": " + std::strerror(errno), errno);
  }
  return {};
}

}  // namespace

std::string SafeEntryPath(const std::string& entryName) {
  if (entryName.empty() || entryName.front() == '\\' || entryName.front() == '/') return {};
  std::string path;
  std::string::size_type start = 0;
  for (;;) {
    std::string::size_type end = entryName.find_first_of("\\/", start);
    std::string part = entryName.substr(start, end == std::string::npos ? end : end - start);
    if (part.empty() || part == "." || part == ".." || part.find(':') != std::string::npos) {
      return {};
    }
    if (!path.empty()) path += '/';
    path += part;
    if (end == std::string::npos) return path;
    start = end + 1;
  }
}

InstallResult InstallCabinet(const fs::path& cabinetFile, const fs::path& handheldRoot,
                             const std::string& installFolder) {
  Object<GFile> file(g_file_new_for_path(cabinetFile.c_str()));
  GError* raw = nullptr;
  Object<GFileInputStream> stream(g_file_read(file.get(), nullptr, &raw));
  GErrorPtr error(raw);
  if (!stream) return Failure("cannot open " + cabinetFile.string() + ": " + error->message);
  Object<GCabCabinet> cabinet(gcab_cabinet_new());
  if (!gcab_cabinet_load(cabinet.get(), G_INPUT_STREAM(stream.get()), nullptr, &raw)) {
    error.reset(raw);
    return Failure(cabinetFile.string() + " is not a readable cabinet: " + error->message);
  }

  // Every name is checked before anything is written.
  std::vector<std::pair<GCabFile*, Entry>> entries;
  std::set<std::string> seen;
  GPtrArray* folders = gcab_cabinet_get_folders(cabinet.get());
  for (guint i = 0; i < folders->len; ++i) {
    GSList* files = gcab_folder_get_files(GCAB_FOLDER(g_ptr_array_index(folders, i)));
    for (GSList* item = files; item; item = item->next) {
      GCabFile* cabinetEntry = GCAB_FILE(item->data);
      std::string name = gcab_file_get_name(cabinetEntry);
      Entry entry{SafeEntryPath(name), Split(installFolder), {}, {}};
      std::string refused;
      if (entry.path.empty())
        refused = "refused: the entry \"" + name + "\" would leave the install folder";
      if (refused.empty() && !seen.insert(entry.path).second)
        refused = "refused: the cabinet holds \"" + name + "\" twice";
      if (!refused.empty()) {
        g_slist_free(files);
        return Failure(refused);
      }
      Levels below = Split(entry.path);
      entry.leaf = below.back();
      entry.temporary = entry.leaf + ".installing";
      entry.folders.insert(entry.folders.end(), below.begin(), below.end() - 1);
      entries.emplace_back(cabinetEntry, std::move(entry));
    }
    g_slist_free(files);
  }

  HandheldTree tree(handheldRoot);
  if (auto opened = tree.Open(); !opened) return Failure(opened.error().message());
  for (const auto& [cabinetEntry, entry] : entries) {
    if (auto checked = tree.CheckLeaf(entry.folders, entry.leaf); !checked)
      return Failure(checked.error().message());
  }

  Extraction extraction{tree, {}, Descriptor(), {}, {}};
  for (const auto& [cabinetEntry, entry] : entries) extraction.entries[cabinetEntry] = &entry;
  Object<GFile> descriptors(g_file_new_for_path("/proc/self/fd"));
  bool extracted = gcab_cabinet_extract(cabinet.get(), descriptors.get(), BeforeEntry, nullptr,
                                        &extraction, nullptr, &raw);
  error.reset(raw);
  extraction.folder = Descriptor();
  if (!extracted || extraction.failure) {
    tree.Undo(extraction.started);
    if (extraction.failure) return Failure(extraction.failure->message());
    return Failure(cabinetFile.string() + " is not a readable cabinet: " + error->message);
  }

  InstallResult result;
  for (std::size_t done = 0; done < entries.size(); ++done) {
    if (auto completed = Complete(tree, entries[done].second); !completed) {
      std::vector<const Entry*> rest;
      for (std::size_t left = done; left < entries.size(); ++left)
        rest.push_back(&entries[left].second);
      tree.Undo(rest);
      result.error = completed.error().message();
      return result;
    }
    result.installed.push_back(installFolder + "/" + entries[done].second.path);
  }
  result.ok = true;
  return result;
}

}  // namespace krv::appmgr

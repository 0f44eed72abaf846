#include "setup/appmgr/install.h"

#include <fcntl.h>
#include <libgcab.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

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
using Error = std::unique_ptr<GError, ErrorFree>;

struct Entry {
  std::string path;  // relative to the install folder
  GBytes* content;   // owned by the cabinet
};

InstallResult Failure(std::string error) {
  InstallResult result;
  result.error = std::move(error);
  return result;
}

bool LooksExecutable(const guint8* data, gsize size) {
  return (size >= 4 && std::memcmp(data,
                                   "\x7f"
                                   "ELF",
                                   4) == 0) ||
         (size >= 2 && std::memcmp(data, "#!", 2) == 0);
}

bool WriteAll(int fd, const guint8* data, gsize size) {
  for (gsize done = 0; done < size;) {
    ssize_t put = write(fd, data + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    done += static_cast<gsize>(put);
  }
  return true;
}

// Writes the content beside `target` and moves it over the target in one step, so a reader
// never sees half a file and an existing link is replaced rather than followed.
std::string WriteFile(const fs::path& target, const guint8* data, gsize size) {
  fs::path temporary = target;
  temporary += ".installing";
  unlink(temporary.c_str());
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                LooksExecutable(data, size) ? 0755 : 0644);
  if (fd < 0) return "cannot create " + target.string() + ": " + std::strerror(errno);
  bool written = WriteAll(fd, data, size);
  int error = errno;
  if (close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && rename(temporary.c_str(), target.c_str()) == 0) return {};
  if (written) error = errno;
  unlink(temporary.c_str());
  return "cannot write " + target.string() + ": " + std::strerror(error);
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
  Error error(raw);
  if (!stream) return Failure("cannot open " + cabinetFile.string() + ": " + error->message);

  Object<GCabCabinet> cabinet(gcab_cabinet_new());
  if (!gcab_cabinet_load(cabinet.get(), G_INPUT_STREAM(stream.get()), nullptr, &raw) ||
      !gcab_cabinet_extract(cabinet.get(), nullptr, nullptr, nullptr, nullptr, nullptr, &raw)) {
    error.reset(raw);
    return Failure(cabinetFile.string() + " is not a readable cabinet: " + error->message);
  }

  std::vector<Entry> entries;
  GPtrArray* folders = gcab_cabinet_get_folders(cabinet.get());
  for (guint i = 0; i < folders->len; ++i) {
    GSList* files = gcab_folder_get_files(GCAB_FOLDER(g_ptr_array_index(folders, i)));
    for (GSList* item = files; item; item = item->next) {
      GCabFile* entry = GCAB_FILE(item->data);
      std::string name = gcab_file_get_name(entry);
      std::string path = SafeEntryPath(name);
      if (path.empty()) {
        g_slist_free(files);
        return Failure("refused: the entry \"" + name + "\" would leave the install folder");
      }
      entries.push_back({path, gcab_file_get_bytes(entry)});
    }
    g_slist_free(files);
  }

  InstallResult result;
  fs::path folder = handheldRoot / installFolder;
  for (const Entry& entry : entries) {
    fs::path target = folder / entry.path;
    std::error_code made;
    fs::create_directories(target.parent_path(), made);
    if (made)
      return Failure("cannot create " + target.parent_path().string() + ": " + made.message());
    gsize size = 0;
    const auto* data = entry.content
                           ? static_cast<const guint8*>(g_bytes_get_data(entry.content, &size))
                           : nullptr;
    if (std::string failed = WriteFile(target, data, size); !failed.empty()) return Failure(failed);
    result.installed.push_back(installFolder + "/" + entry.path);
  }
  result.ok = true;
  return result;
}

}  // namespace krv::appmgr

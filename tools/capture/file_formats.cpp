#include "tools/capture/file_formats.h"

#include <dlfcn.h>

#include <string>
#include <system_error>

namespace krv::capture {
namespace {

namespace fs = std::filesystem;

ErrorOr<const FileFormats*> Load() {
  const fs::path module = FileFormatsModule();
  // Never a relative path, which dlopen would take from the current folder.
  if (module.empty()) {
    return Error("cannot load the capture formats: the program's own file is unknown");
  }
  const std::string cannot = "cannot load the capture formats (" + module.string() + "): ";
  // Kept open for the life of the process: libsigrok and cairo keep state until it ends.
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return Error(cannot + dlerror());
  auto entry = reinterpret_cast<FileFormatsEntry>(dlsym(handle, kFileFormatsEntry));
  if (!entry) return Error(cannot + dlerror());
  return entry();
}

}  // namespace

fs::path FileFormatsModule() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error || !program.is_absolute()) return {};
  return (program.parent_path() / KRV_FORMATS_MODULE_FROM_BINDIR).lexically_normal();
}

ErrorOr<const FileFormats*> LoadFileFormats() {
  static const ErrorOr<const FileFormats*> formats = Load();
  return formats;
}

std::vector<LibraryVersion> FileFormatsLibraryVersions() {
  return {{"libsigrok", KRV_LIBSIGROK_VERSION, "the capture file formats"},
          {"libzip", KRV_LIBZIP_VERSION, "krvctl's header in sigrok session files"},
          {"cairo", KRV_CAIRO_VERSION, "the plots"}};
}

}  // namespace krv::capture

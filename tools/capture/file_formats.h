// The capture formats that need libsigrok, libzip, glib and cairo (the plots, libsigrok's
// formats that carry analog samples, the session file reader) live in the module
// krvctl-formats.so, which the program opens on first need, so that everything else it does
// starts without loading those libraries and the forty others they bring. The module sits in
// the package's own folder, ../lib/krv/ from the program's folder, installed
// (/usr/bin/krvctl, /usr/lib/krv/krvctl-formats.so) as in the build tree (bin/, lib/krv/).
// Both sides are built together by one compiler, so the interface is a C++ class, reached
// through the module's one exported function.
#pragma once

#include <filesystem>
#include <vector>

#include "platform/core/error_or.h"
#include "tools/capture/formats.h"

namespace krv::capture {

class FileFormats {
 public:
  virtual ~FileFormats() = default;
  // png and svg, then libsigrok's formats that carry analog samples, in its order; the
  // session file (srzip) with its reader (session_file.h). Each is written by its
  // `writeFile`, which lives in the module, as the module stays loaded once it is.
  virtual std::vector<CaptureFormat> Formats() const = 0;
};

// The module's entry point: its formats, made once, for the life of the process.
inline constexpr const char* kFileFormatsEntry = "krv_file_formats";
using FileFormatsEntry = const FileFormats* (*)();

// Where the program looks for the module: from its own file's folder,
// ../lib/krv/krvctl-formats.so; empty when the kernel does not tell the program's file.
std::filesystem::path FileFormatsModule();
// The module's formats, loaded on the first call; later calls give the same, or the same
// error: "cannot load the capture formats (PATH): " and the dynamic loader's reason.
ErrorOr<const FileFormats*> LoadFileFormats();

// The versions of the libraries the module is built against, for --version, which does not
// load it: libsigrok's, libzip's and cairo's, each with what it does.
struct LibraryVersion {
  const char* name;
  const char* version;
  const char* use;
};
std::vector<LibraryVersion> FileFormatsLibraryVersions();

}  // namespace krv::capture

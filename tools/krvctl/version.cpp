#include "tools/krvctl/version.h"

#include <sqlite3.h>

#include <CLI/Version.hpp>

#include "krv/version.h"
#include "tools/capture/file_formats.h"

namespace krv::krvctl {

std::string VersionText() {
  // The versions are the ones running where the library is loaded, built in where it is not:
  // the capture formats' libraries are loaded only for a file that needs them.
  std::vector<capture::LibraryVersion> libraries = capture::FileFormatsLibraryVersions();
  libraries.insert(libraries.end(),
                   {{"SQLite", sqlite3_libversion(),
                     "the registry, read by the port finder libKrvmx10.so"},
                    {"CLI11", CLI11_VERSION, "the command line"}});
  std::string text = VersionLine("krvctl");
  for (const capture::LibraryVersion& library : libraries) {
    text += "\n" + std::string(library.name) + " " + library.version + " (" + library.use + ")";
  }
  return text;
}

}  // namespace krv::krvctl

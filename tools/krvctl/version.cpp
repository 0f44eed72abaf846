#include "tools/krvctl/version.h"

#include <sqlite3.h>

#include <CLI/Version.hpp>

#include "krv/version.h"
#include "tools/capture/plot.h"
#include "tools/capture/sigrok.h"

namespace krv::krvctl {

std::string VersionText() {
  struct Library {
    const char* name;
    std::string version;
    const char* use;
  };
  // The versions are the ones running where the library is loaded, built in where it is not.
  const Library libraries[] = {
      {"libsigrok", capture::LibsigrokVersion(), "the capture file formats"},
      {"libzip", capture::LibzipVersion(), "krvctl's header in sigrok session files"},
      {"cairo", capture::CairoVersion(), "the plots"},
      {"SQLite", sqlite3_libversion(), "the registry, read by the port finder libKrvmx10.so"},
      {"CLI11", CLI11_VERSION, "the command line"},
  };
  std::string text = VersionLine("krvctl");
  for (const Library& library : libraries) {
    text += "\n" + std::string(library.name) + " " + library.version + " (" + library.use + ")";
  }
  return text;
}

}  // namespace krv::krvctl

// The application manager's ini file: a [CEAppManager] section names the format version and
// one component; the component's section describes it and lists its cabinet files.
//
//   [CEAppManager]
//   Version = 1.0
//   Component = KRVMX10
//
//   [KRVMX10]
//   Description = KRV-MX10 measurement application
//   CabFiles = KRVMX10.CAB
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/error_or.h"

namespace krv::appmgr {

struct Manifest {
  std::string version;
  std::string component;
  std::string description;
  std::vector<std::string> cabFiles;  // as written, relative to the ini file's folder
};

// An ini file names one component in a few lines; anything much larger is not one, and is
// refused rather than read whole.
inline constexpr std::size_t kMaxManifestBytes = 64 * 1024;

// Section and key names compare without regard to case; values lose surrounding blanks.
ErrorOr<Manifest> ParseManifest(std::string_view text);
ErrorOr<Manifest> LoadManifest(const std::filesystem::path& iniFile);

// Where a cabinet named in the ini file lies: backslashes are folder separators there.
std::filesystem::path CabinetPath(const std::filesystem::path& iniFile, const std::string& name);

}  // namespace krv::appmgr

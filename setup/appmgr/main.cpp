// CEAppMgr.exe INI-FILE: our stand-in for the synchronisation software's application manager.
// It installs the cabinet files that the ini file's component lists into the emulated
// handheld, below KRV_ROOT/handheld/Program Files/COMPONENT, and says what it installed.
#include <cstdio>
#include <filesystem>

#include "platform/core/root.h"
#include "setup/appmgr/install.h"
#include "setup/appmgr/manifest.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: CEAppMgr.exe INI-FILE\n");
    return 2;
  }
  std::filesystem::path ini = argv[1];
  krv::appmgr::ManifestResult loaded = krv::appmgr::LoadManifest(ini);
  if (!loaded.ok) {
    std::fprintf(stderr, "CEAppMgr.exe: %s: %s\n", ini.c_str(), loaded.error.c_str());
    return 1;
  }
  const krv::appmgr::Manifest& manifest = loaded.manifest;
  std::printf("installing %s (%s)\n", manifest.component.c_str(), manifest.description.c_str());
  std::filesystem::path handheld = krv::RootDirectory() / "handheld";
  for (const std::string& name : manifest.cabFiles) {
    krv::appmgr::InstallResult result = krv::appmgr::InstallCabinet(
        krv::appmgr::CabinetPath(ini, name), handheld, "Program Files/" + manifest.component);
    for (const std::string& path : result.installed) std::printf("installed %s\n", path.c_str());
    if (!result.ok) {
      std::fprintf(stderr, "CEAppMgr.exe: %s\n", result.error.c_str());
      return 1;
    }
  }
  return 0;
}

// CEAppMgr.exe INI-FILE: our stand-in for the synchronisation software's application manager.
// It installs the cabinet files that the ini file's component lists into the emulated
// handheld, below KRV_ROOT/handheld/Program Files/COMPONENT, and says what it installed.
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "krv/version.h"
#include "platform/core/root.h"
#include "setup/appmgr/install.h"
#include "setup/appmgr/manifest.h"

namespace {

const char kUsage[] = "Usage: CEAppMgr.exe [OPTION]... INI-FILE\n";

const char kHelp[] =
    "Installs the cabinet files that INI-FILE's component lists (CabFiles) into the emulated\n"
    "handheld, below KRV_ROOT/handheld/Program Files/COMPONENT, and says what it installed.\n"
    "The installer setup starts it on the SetupMX.ini it copied.\n"
    "\n"
    "Options:\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Exit status: 0 when everything was installed, 1 on a failure, 2 for a bad command line.\n"
    "\n"
    "Environment:\n"
    "  KRV_ROOT  the emulated system's state; default ${XDG_STATE_HOME:-$HOME/.local/state}/krv\n";

// Both texts are printed with nothing between them, so a caller that names an argument ends its
// own text with a space, and one with nothing to name passes "". The return value is the exit
// status for a bad command line, which main hands straight on.
int UsageError(const char* what, const char* argument) {
  std::fprintf(stderr, "CEAppMgr.exe: %s%s\n%sTry 'CEAppMgr.exe --help' for more information.\n",
               what, argument, kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* iniArgument = nullptr;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    // Arguments are judged from left to right, so --help or --version ends the run at once,
    // whatever follows it, while an unknown option or a second file ahead of it is reported
    // instead.
    if (!optionsEnded && argument == "--help") {
      std::printf("%s%s", kUsage, kHelp);
      return 0;
    }
    if (!optionsEnded && argument == "--version") {
      std::printf("%s\n", krv::VersionLine("CEAppMgr.exe").c_str());
      return 0;
    }
    if (!optionsEnded && argument == "--") {
      // After "--" even a name that starts with a dash is a file: "-- -my.ini" loads "-my.ini". A
      // lone "-" also counts as a file name, not as an option.
      optionsEnded = true;
    } else if (!optionsEnded && argument.starts_with("-") && argument != "-") {
      return UsageError("unknown option ", argv[i]);
    } else if (iniArgument) {
      return UsageError("one INI-FILE only, not also ", argv[i]);
    } else {
      iniArgument = argv[i];
    }
  }
  if (!iniArgument) return UsageError("INI-FILE is missing", "");
  std::filesystem::path ini = iniArgument;
  krv::ErrorOr<krv::appmgr::Manifest> loaded = krv::appmgr::LoadManifest(ini);
  if (!loaded) {
    std::fprintf(stderr, "CEAppMgr.exe: %s: %s\n", ini.c_str(), loaded.error().message().c_str());
    return 1;
  }
  const krv::appmgr::Manifest& manifest = *loaded;
  std::printf("installing %s (%s)\n", manifest.component.c_str(), manifest.description.c_str());
  std::filesystem::path handheld = krv::RootDirectory() / "handheld";
  // Cabinets are installed in the order listed, and the first failure ends the run; what earlier
  // cabinets installed stays in place.
  for (const std::string& name : manifest.cabFiles) {
    krv::appmgr::InstallResult result = krv::appmgr::InstallCabinet(
        krv::appmgr::CabinetPath(ini, name), handheld, "Program Files/" + manifest.component);
    // Printed before the result is checked, because a failed installation can still have put some
    // files under their final names.
    for (const std::string& path : result.installed) std::printf("installed %s\n", path.c_str());
    if (!result.ok) {
      std::fprintf(stderr, "CEAppMgr.exe: %s\n", result.error.c_str());
      return 1;
    }
  }
  return 0;
}

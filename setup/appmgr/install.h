// Installing a cabinet file into the emulated handheld: every entry is unpacked below one
// install folder, or, when any entry's name would leave that folder, nothing at all.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace krv::appmgr {

// Not an ErrorOr, on purpose: when an entry fails after earlier ones were completed, those
// stay installed, and the application manager lists them before it tells the failure; so the
// result carries both what was done and whether all of it was.
struct InstallResult {
  bool ok = false;
  std::string error;
  // The files written, relative to the handheld's root, with '/' separators.
  std::vector<std::string> installed;
};

// The cabinet entry name as a relative path ('\\' and '/' both separate), or empty when the
// name is empty, absolute, names a drive, or has an empty, "." or ".." component.
std::string SafeEntryPath(const std::string& entryName);

// Unpacks `cabinet` into handheldRoot/installFolder (installFolder relative, e.g.
// "Program Files/KRVMX10"). Programs and scripts stay executable: the cabinet format carries
// no execute permission, so they are known by their first bytes.
InstallResult InstallCabinet(const std::filesystem::path& cabinet,
                             const std::filesystem::path& handheldRoot,
                             const std::string& installFolder);

}  // namespace krv::appmgr

// The application manager's cabinet reader and installer on any file: it must refuse or
// install, and never write outside the install folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "fuzz/fuzz_root.h"
#include "setup/appmgr/install.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  const fs::path& root = krv::fuzz::FuzzRoot();
  fs::path cabinet = root / "INPUT.CAB";
  std::ofstream(cabinet, std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                  static_cast<std::streamsize>(size));
  fs::path handheld = root / "handheld";
  krv::appmgr::InstallResult result =
      krv::appmgr::InstallCabinet(cabinet, handheld, "Program Files/App");
  if (result.ok == !result.error.empty()) __builtin_trap();
  std::error_code ignored;
  for (const auto& item : fs::directory_iterator(root, ignored)) {
    if (item.path() != cabinet && item.path() != handheld) __builtin_trap();  // written outside
  }
  fs::remove_all(handheld, ignored);
  return 0;
}

// The application manager's ini reader on any text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "setup/appmgr/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  krv::ErrorOr<krv::appmgr::Manifest> result =
      krv::appmgr::ParseManifest(std::string_view(reinterpret_cast<const char*>(data), size));
  // A manifest that was accepted names one plain component and at least one cabinet; a
  // refusal says why.
  if (result ? result->component.empty() || result->cabFiles.empty()
             : result.error().message().empty()) {
    __builtin_trap();
  }
  return 0;
}

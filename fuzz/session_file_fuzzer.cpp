// The session-file (.sr) reader of krvctl show on any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/show_checks.h"
#include "tools/capture/session_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  krv::ErrorOr<krv::capture::SessionCapture> result =
      krv::capture::ReadSession(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!result) {
    krv::fuzz::CheckRefusal(result.error());
    return 0;
  }
  if (result->samplerateHz == 0) __builtin_trap();
  krv::fuzz::CheckPrintable(result->channel);
  krv::fuzz::CheckShown(result->record, 1.0 / static_cast<double>(result->samplerateHz));
  return 0;
}

// The text-image reader on any text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/gfx/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  krv::ErrorOr<krv::Surface> result =
      krv::ParseXpm(std::string_view(reinterpret_cast<const char*>(data), size));
  // A refusal says why; a picture has pixels.
  if (result.IsError() ? result.error().message().empty() : result->width() < 1) __builtin_trap();
  return 0;
}

// The text-image reader on any text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/gfx/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  krv::ImageResult result =
      krv::ParseXpm(std::string_view(reinterpret_cast<const char*>(data), size));
  if (result.image.has_value() == !result.error.empty()) __builtin_trap();
  return 0;
}

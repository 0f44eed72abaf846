/*
 * Converts between UTF-8 and wide strings that hold one code point per wchar_t, putting U+FFFD
 * wherever a value or sequence is invalid. Both decoding functions run the same loop, which
 * substitutes and counts; one ignores the count, the other rejects the text if it is not zero.
 */
#include "platform/core/text.h"

#include <cstdint>

namespace krv {

std::string ToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    auto c = static_cast<std::uint32_t>(wc);
    // Surrogates are replaced one by one, so a UTF-16 pair becomes two U+FFFD.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // U+20AC becomes E2 82 AC: the top 4 bits, then 6 and 6.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

namespace {

// Each invalid sequence becomes U+FFFD and is counted in `invalid`.
std::wstring Decode(std::string_view text, std::size_t& invalid) {
  invalid = 0;
  std::wstring out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    auto lead = static_cast<unsigned char>(text[i]);
    // Zero marks a byte that cannot lead: a continuation byte, or 0xF8 and above.
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) {
      out += L'\uFFFD';
      ++invalid;
      // Advancing one byte lets decoding resume at the next valid lead; a text ending in E2 82
      // yields two U+FFFD.
      ++i;
      continue;
    }
    // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
    std::uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
    bool valid = true;
    for (int k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      c = (c << 6) | (next & 0x3F);
    }
    // Indexed by length, this refuses overlong forms: C0 80 decodes to 0, below 0x80.
    static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (!valid || c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out += L'\uFFFD';
      ++invalid;
      ++i;
      continue;
    }
    out += static_cast<wchar_t>(c);
    i += length;
  }
  return out;
}

}  // namespace

std::wstring FromUtf8(std::string_view text) {
  std::size_t invalid = 0;
  return Decode(text, invalid);
}

std::optional<std::wstring> FromValidUtf8(std::string_view text) {
  std::size_t invalid = 0;
  std::wstring wide = Decode(text, invalid);
  // A U+FFFD properly encoded in the input is not counted, so it passes.
  if (invalid > 0) return std::nullopt;
  return wide;
}

}  // namespace krv

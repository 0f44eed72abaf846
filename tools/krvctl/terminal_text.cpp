/*
 * Copies printable ASCII and valid UTF-8 sequences through and escapes everything else a byte at a
 * time.
 */
#include "tools/krvctl/terminal_text.h"

#include <cstdio>

namespace krv::krvctl {
namespace {

void AppendEscaped(std::string& out, unsigned char byte) {
  // Room for the backslash, the x, two hex digits and the terminating zero.
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02x", byte);
  out += text;
}

// The length of the valid UTF-8 sequence at `at` that is not a C1 control, or 0.
std::size_t PrintableSequence(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  std::size_t length;
  char32_t code;
  // C0 and C1 could only start overlong forms, and F5 and up would pass U+10FFFF, so neither is
  // taken as a lead byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E3 81 82 goes from 3 to 0xC1 to 0x3042.
    code = code << 6 | (byte(i) & 0x3F);
  }
  // Overlong forms, surrogates, beyond U+10FFFF, and the C1 controls U+0080 to U+009F.
  constexpr char32_t kSmallest[] = {0, 0, 0xA0, 0x800, 0x10000};
  // Indexed by length. Two bytes start at 0xA0 rather than 0x80 to shut out C1: C2 9B gives 0x9B
  // and is refused.
  if (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
    return 0;
  }
  return length;
}

}  // namespace

std::string TerminalText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x20 && byte < 0x7F) {
      out += text[at++];
    } else if (std::size_t length = byte >= 0x80 ? PrintableSequence(text, at) : 0) {
      out.append(text, at, length);
      at += length;
    } else {
      AppendEscaped(out, byte);
      // Moves on by one byte only, so a valid character right after a broken sequence is still
      // recognised.
      ++at;
    }
  }
  return out;
}

}  // namespace krv::krvctl

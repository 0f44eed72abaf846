/*
 * Checks conversion between UTF-8 and wide strings: good text survives the round trip, and broken
 * input is replaced by FromUtf8 but rejected by FromValidUtf8.
 */
#include "platform/core/text.h"

#include <gtest/gtest.h>

namespace {

TEST(Text, RoundTripsJapaneseAndAstralCharacters) {
  std::wstring wide = L"通信コマンド\u3000応答 μｓ \U0001F600";
  EXPECT_EQ(krv::FromUtf8(krv::ToUtf8(wide)), wide);
  EXPECT_EQ(krv::ToUtf8(L"\u3000"), "\xE3\x80\x80");
}

TEST(Text, BrokenUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string bytes;
    std::wstring wide;
  };
  // Each bad byte gives one replacement character: the cut-short pair gives two, the three
  // surrogate bytes three.
  const Case cases[] = {
      {"a\xFF" "b", L"a\uFFFDb"},          // impossible lead byte
      {"\xE3\x80", L"\uFFFD\uFFFD"},       // cut short
      {"\xC0\xAF", L"\uFFFD\uFFFD"},       // overlong
      {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},  // surrogate
  };
  for (const Case& c : cases) {
    EXPECT_EQ(krv::FromUtf8(c.bytes), c.wide) << c.bytes;
    EXPECT_EQ(krv::FromValidUtf8(c.bytes), std::nullopt) << c.bytes;
  }
  EXPECT_EQ(krv::FromValidUtf8("ＭＳ\xE3\x80\x80ゴシック \xF0\x9F\x98\x80"), L"ＭＳ\u3000ゴシック \U0001F600");
  // Empty input is valid: the result is an empty string, not nullopt.
  EXPECT_EQ(krv::FromValidUtf8(""), L"");
}

}  // namespace

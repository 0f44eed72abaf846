/*
 * Checks that registered string tables can be loaded by id into wide and narrow buffers of limited
 * size, and that later entries replace earlier ones. Guard characters reveal writes past the
 * stated size.
 */
#include "platform/core/resources.h"

#include <gtest/gtest.h>

#include <string>

namespace krv {
namespace {

const StringResource kTable[] = {
    {7, L"コマンド"},
    {8, L"ABC"},
};
const StringResource kLater[] = {
    {8, L"XYZ"},
};

TEST(StringTable, WideLoadCopiesWhatFitsWithATerminator) {
  RegisterStringTable(kTable);
  struct Case {
    UINT id;
    int bufferMax;
    int copied;
    std::wstring text;
  };
  // The size includes the terminator but the result does not: a size of 4 gives three characters.
  // An unknown id gives an empty string.
  const Case cases[] = {
      {7, 16, 4, L"コマンド"}, {7, 4, 3, L"コマン"}, {7, 1, 0, L""}, {8, 4, 3, L"ABC"},
      {99, 16, 0, L""},
  };
  for (const Case& c : cases) {
    wchar_t buffer[17];
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    EXPECT_EQ(LoadString(nullptr, c.id, buffer, c.bufferMax), c.copied) << c.id;
    EXPECT_EQ(std::wstring(buffer), c.text);
    EXPECT_EQ(buffer[c.bufferMax], L'#');  // nothing written past the buffer
  }
  wchar_t none[1] = {L'#'};
  // With size 0 not even a terminator may be written.
  EXPECT_EQ(LoadString(nullptr, 7, none, 0), 0);
  EXPECT_EQ(none[0], L'#');
}

TEST(StringTable, NarrowLoadIsUtf8AndNeverCutsACharacter) {
  RegisterStringTable(kTable);
  struct Case {
    int bufferMax;
    std::string text;
  };
  // Each katakana letter is three bytes of UTF-8.
  const Case cases[] = {{13, "コマンド"}, {12, "コマン"}, {9, "コマ"}, {8, "コマ"}, {3, ""}};
  for (const Case& c : cases) {
    char buffer[17];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    // At size 12, eleven bytes remain beside the terminator, enough for three whole letters, so 9
    // is returned.
    EXPECT_EQ(LoadString(nullptr, 7, buffer, c.bufferMax), static_cast<int>(c.text.size()))
        << c.bufferMax;
    EXPECT_EQ(std::string(buffer), c.text);
    EXPECT_EQ(buffer[c.bufferMax], '#');
  }
}

TEST(StringTable, ALaterEntryWins) {
  RegisterStringTable(kTable);
  RegisterStringTable(kLater);
  EXPECT_EQ(LoadStringResource(8), L"XYZ");
  EXPECT_EQ(LoadStringResource(7), L"コマンド");
  EXPECT_EQ(LoadStringResource(1234), L"");
}

}  // namespace
}  // namespace krv

/*
 * Checks the string class as programs use it: formatting, appending, loading from a registered
 * string table, slicing, searching and direct buffer access.
 */
#include "platform/framework/cstring.h"

#include <gtest/gtest.h>

#include "platform/core/resources.h"
#include "platform/core/text.h"

// GoogleTest finds this through the argument's namespace, so it stays global, outside the unnamed
// namespace below.
void PrintTo(const CString& s, std::ostream* out) { *out << '"' << krv::ToUtf8(s.str()) << '"'; }

namespace {

struct FormatCase {
  const wchar_t* expected;
  CString actual;
};

CString Formatted(auto&&... args) {
  CString s;
  s.Format(args...);
  return s;
}

TEST(CStringTest, FormatPrintsEachArgumentAsItsConversionSays) {
  LONG port = 5;
  CString name(L"KRV");
  // Two rows print the same 64-bit value, 4294967301: %d keeps its low 32 bits and gives 5, %lld
  // prints it whole. In the last row each argument has the wrong kind for its conversion, and (?)
  // takes its place.
  const FormatCase cases[] = {
      {L"1.225v", Formatted(L"%.3fv", 1.225)},
      {L"0.000v", Formatted(L"%.3fv", 1.0408340855860843e-17)},
      {L"COM 3", Formatted(L"COM %d", 3)},
      {L"COM5:", Formatted(L"COM%ld:", port)},
      {L"5", Formatted(L"%d", (std::int64_t{1} << 32) + 5)},  // int is 32 bits
      {L"4294967301", Formatted(L"%lld", (std::int64_t{1} << 32) + 5)},
      {L"-1 ffffffff", Formatted(L"%d %x", -1, -1)},
      {L"[KRV] [ゴシック]", Formatted(L"[%s] [%S]", name, "ゴシック")},
      {L"[  2.5|7   |00ff]", Formatted(L"[%5.1f|%-4d|%04x]", 2.5, 7, 255)},
      {L"[   ab]", Formatted(L"[%*s]", 5, L"ab")},
      {L"100% x", Formatted(L"100%% %c", L'x')},
      {L"(?) and (?)", Formatted(L"%d and %s", L"text")},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(CStringTest, AppendFormatAddsToTheText) {
  CString s(L"SAMPLINGRATE ");
  s.AppendFormat(L"%s%s", L"1.02 ", L"μｓ");
  EXPECT_EQ(s, L"SAMPLINGRATE 1.02 μｓ");
  // 13 characters from the start, 5 from "1.02 " and 2 from the unit; characters count, not bytes.
  EXPECT_EQ(s.GetLength(), 20);
}

TEST(CStringTest, LoadStringFindsTheProgramsStrings) {
  static const StringResource table[] = {{129, L"KRV-MX10"}};
  krv::RegisterStringTable(table);
  CString s;
  EXPECT_TRUE(s.LoadString(129));
  EXPECT_EQ(s, L"KRV-MX10");
  EXPECT_FALSE(s.LoadString(4711));
  // The failed load also cleared the text the first load had left.
  EXPECT_TRUE(s.IsEmpty());
}

TEST(CStringTest, PiecesAndSearches) {
  CString s(L"COM12:");
  EXPECT_EQ(s.Left(3), L"COM");
  EXPECT_EQ(s.Mid(3, 2), L"12");
  EXPECT_EQ(s.Right(1), L":");
  EXPECT_EQ(s.Find(L'1'), 3);
  EXPECT_EQ(s.Find(L"9"), -1);
  EXPECT_EQ(s + L"x", L"COM12:x");
  LPWSTR buffer = s.GetBuffer(10);
  buffer[2] = L'\0';
  // Without a length, ReleaseBuffer measures up to the first null, here at index 2.
  s.ReleaseBuffer();
  EXPECT_EQ(s, L"CO");
}

}  // namespace

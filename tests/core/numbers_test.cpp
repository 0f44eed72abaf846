// The one strict reading of numbers from outside text: all of it or nothing.
#include "platform/core/numbers.h"

#include <gtest/gtest.h>

#include <limits>

namespace krv {
namespace {

// No blank, plus sign, base prefix or trailing character is tolerated. Base 16 takes "ff" without
// a prefix. 2147483648 is one more than a 32-bit int can hold and gives nothing instead of
// wrapping round.
TEST(ParseNumber, TakesTheWholeTextOrNothing) {
  EXPECT_EQ(ParseNumber<int>("42"), 42);
  EXPECT_EQ(ParseNumber<int>("-7"), -7);
  EXPECT_EQ(ParseNumber<long long>("ff", 16), 255);
  EXPECT_EQ(ParseNumber<double>("1.225542"), 1.225542);
  EXPECT_EQ(ParseNumber<double>("-0.5e-3"), -0.5e-3);
  for (const char* bad : {"", " 1", "1 ", "+1", "1x", "0x10", "1,5", "--1"}) {
    EXPECT_EQ(ParseNumber<int>(bad), std::nullopt) << '"' << bad << '"';
    EXPECT_EQ(ParseNumber<double>(bad), std::nullopt) << '"' << bad << '"';
  }
  EXPECT_EQ(ParseNumber<int>("2147483648"), std::nullopt) << "out of range";
  EXPECT_EQ(ParseNumber<int>("1.5"), std::nullopt);
}

// Spelled-out infinities and NaN are refused, and so is 1e999, which overflows a double. The
// largest double, written out in full, still has to be read back exactly.
TEST(ParseNumber, AFloatingPointNumberIsFinite) {
  for (const char* text : {"inf", "-inf", "nan", "infinity", "1e999"}) {
    EXPECT_EQ(ParseNumber<double>(text), std::nullopt) << text;
  }
  EXPECT_EQ(ParseNumber<double>(std::to_string(std::numeric_limits<double>::max())),
            std::numeric_limits<double>::max());
}

}  // namespace
}  // namespace krv

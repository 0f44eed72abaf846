/*
 * Checks that a signal's text survives parsing and describing, that evaluating it gives the
 * expected voltage at a given time, and that voltages turn into the expected converter codes.
 * Signal::Parse feeds both Describe and Evaluate, and Evaluate also takes the two DAC codes and a
 * random source. The converter functions are checked on their own, without a signal.
 */
#include "sim/signal.h"

#include <gtest/gtest.h>

namespace krv::sim {
namespace {

TEST(SignalText, ParsesEveryShapeAndRoundTrips) {
  struct Case {
    std::string text;
    std::string canonical;
  } cases[] = {
      {"sine:freq=50,amp=1.0,offset=1.2", "sine:freq=50,amp=1,offset=1.2"},
      {"sine", "sine:freq=50,amp=1,offset=1.225"},
      {"square:freq=10,duty=0.25,noise=0.01",
       "square:freq=10,amp=1,offset=1.225,duty=0.25,noise=0.01"},
      {"triangle:phase=90,amp=0.5", "triangle:freq=50,amp=0.5,offset=1.225,phase=90"},
      {"noise:amp=0.2,offset=1", "noise:amp=0.2,offset=1"},
      {"const:1.5", "const:1.5"},
      {"const:0,noise=0.1", "const:0,noise=0.1"},
      {"dac0", "dac0"},
      {"dac1:noise=0.002", "dac1:noise=0.002"},
  };
  for (const Case& c : cases) {
    auto s = Signal::Parse(c.text);
    ASSERT_TRUE(s) << c.text << ": " << ErrorMessageOf(s);
    EXPECT_EQ(s->Describe(), c.canonical);
    // Canonical text is a fixed point: the first pass may fill in defaults or turn 1.0 into 1, a
    // second changes nothing.
    auto again = Signal::Parse(s->Describe());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Describe(), c.canonical);
  }
}

TEST(SignalText, RefusesWhatItCannotMeanAndSaysWhy) {
  for (std::string text :
       {"", "saw", "sine:", "sine:freq", "sine:freq=x", "sine:freq=0", "sine:duty=0.5",
        "square:duty=2", "const:abc", "const:1,amp=2", "dac0:offset=1", "dac2", "sine:freq=10,",
        "noise:noise=-1", "sine:freq=nan"}) {
    auto parsed = Signal::Parse(text);
    EXPECT_FALSE(parsed) << text;
    EXPECT_FALSE(ErrorMessageOf(parsed).empty()) << text;
  }
}

TEST(SignalValue, FollowsItsShape) {
  Rng rng(1);
  std::array<std::uint16_t, 2> dac = {4095, 0};
  auto at = [&](std::string text, double t) {
    // Dereferences the parse result unchecked, so a text given here must be valid.
    return Evaluate(*Signal::Parse(text), t, dac, rng);
  };
  EXPECT_NEAR(at("sine:freq=1,amp=1,offset=1", 0.25), 2.0, 1e-12);
  EXPECT_NEAR(at("sine:freq=1,amp=1,offset=1,phase=90", 0.0), 2.0, 1e-12);
  // High for the first quarter of the 1 s period: 0.2 gives 1 + 0.5, 0.3 gives 1 - 0.5.
  EXPECT_DOUBLE_EQ(at("square:freq=1,amp=0.5,offset=1,duty=0.25", 0.2), 1.5);
  EXPECT_DOUBLE_EQ(at("square:freq=1,amp=0.5,offset=1,duty=0.25", 0.3), 0.5);
  // The triangle starts at its lowest point and peaks after half a period, so 0.75 is halfway
  // down.
  EXPECT_NEAR(at("triangle:freq=1,amp=1,offset=1", 0.0), 0.0, 1e-12);
  EXPECT_NEAR(at("triangle:freq=1,amp=1,offset=1", 0.5), 2.0, 1e-12);
  EXPECT_NEAR(at("triangle:freq=1,amp=1,offset=1", 0.75), 1.0, 1e-12);
  EXPECT_DOUBLE_EQ(at("const:0.7", 123.0), 0.7);
  EXPECT_DOUBLE_EQ(at("dac0", 0), 2.43);
  EXPECT_DOUBLE_EQ(at("dac1", 0), 0.0);
  for (int i = 0; i < 1000; ++i) {
    double v = at("noise:amp=0.1,offset=1", i);
    EXPECT_GE(v, 0.9);
    EXPECT_LE(v, 1.1);
  }
}

TEST(Converters, ClipAndRound) {
  EXPECT_EQ(AdCode(-0.5), 0);
  EXPECT_EQ(AdCode(0.0), 0);
  EXPECT_EQ(AdCode(1.225), 32768);  // 32767.5 rounds up
  EXPECT_EQ(AdCode(2.45), 65535);
  EXPECT_EQ(AdCode(9.0), 65535);
  // Full scale is reached at 2.43 V here, but at 2.45 V in AdCode.
  EXPECT_EQ(PortCode(2.43), 1023);
  EXPECT_EQ(PortCode(3.0), 1023);
  EXPECT_EQ(PortCode(0.0), 0);
  EXPECT_DOUBLE_EQ(DacVolts(4095), 2.43);
}

}  // namespace
}  // namespace krv::sim

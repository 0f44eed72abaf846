/*
 * Tests the adapter engine through bytes and explicit times: commands go in with a millisecond
 * value, and answers and notices come back as Output records. The Adapter helper keeps those
 * records and separates the answers of one call from the notices. Two parameter tables cover
 * single commands and triggered runs; the other tests cover settings, timing, sample blocks,
 * readings, pins and garbage input. The tests pass the time in themselves through Receive and
 * AdvanceTo, so expected moments are exact numbers.
 */
#include "sim/engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace krv::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes B(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Drives one engine and keeps everything it said.
struct Adapter {
  explicit Adapter(Model model = Model::kMx10) : engine(model) {}

  // Sends `text` at `now` and returns the answers (notices left out), concatenated.
  Bytes Send(std::string_view text, Millis now = 0) {
    std::size_t first = out.size();
    engine.Receive(B(text), now, out);
    Bytes answers;
    for (std::size_t i = first; i < out.size(); ++i) {
      if (!out[i].IsNotice())
        answers.insert(answers.end(), out[i].answer.begin(), out[i].answer.end());
    }
    return answers;
  }
  std::vector<Output> Notices() const {
    std::vector<Output> notices;
    for (const Output& o : out)
      if (o.IsNotice()) notices.push_back(o);
    return notices;
  }

  Engine engine;
  std::vector<Output> out;
};

const Bytes kOk = {0x00, 0x00};
Bytes Refused(Refusal why) { return {0x00, static_cast<std::uint8_t>(why)}; }

struct AnswerCase {
  Model model;
  std::string setup;  // sent first, answers ignored
  std::string command;
  Bytes answer;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.setup + c.command);
}

class Answers : public testing::TestWithParam<AnswerCase> {};

// Setup and command both run at time 0, so a setup of TS1 and TE leaves a run armed when the
// command arrives. That is how the table gets its kBusy answers, while HL is still accepted in
// that state.
TEST_P(Answers, AreTheAdaptersBytes) {
  const AnswerCase& c = GetParam();
  Adapter a(c.model);
  a.Send(c.setup);
  EXPECT_EQ(a.Send(c.command), c.answer) << c.setup << " then " << c.command;
}

const Bytes kBadArg = Refused(Refusal::kBadArgument);
const Bytes kNoModel = Refused(Refusal::kNotOnModel);
const Bytes kUnknown = Refused(Refusal::kUnknownCommand);
const Bytes kMode = Refused(Refusal::kPortMode);

// Strings with a zero byte are given their length, 7, because construction from a plain literal
// stops at the first zero. The DB rows show that its two data bytes are taken by position: 0D 0D
// is accepted as data although each byte equals CR. The code is sent high byte first, so 0F FF is
// 4095 and passes, while 10 00 is 4096 and is refused. The model is checked before the argument:
// TS9 on kAo10 gives kNotOnModel, not kBadArgument.
INSTANTIATE_TEST_SUITE_P(
    Commands, Answers,
    testing::Values(
        AnswerCase{Model::kMx10, "", "RS\r", {}}, AnswerCase{Model::kMx10, "", "RM1\r", kOk},
        AnswerCase{Model::kMx10, "", "RM2\r", kBadArg}, AnswerCase{Model::kAo10, "", "RM1\r", kOk},
        AnswerCase{Model::kMx10, "", "AD1\r", kOk}, AnswerCase{Model::kMx10, "", "AD2\r", kBadArg},
        AnswerCase{Model::kMx10, "", "SC5\r", kOk}, AnswerCase{Model::kMx10, "", "SC3\r", kBadArg},
        AnswerCase{Model::kMx10, "", "SK2\r", kOk}, AnswerCase{Model::kMx10, "", "SK3\r", kBadArg},
        AnswerCase{Model::kMx10, "", "SU1\r", kOk}, AnswerCase{Model::kMx10, "", "SU2\r", kBadArg},
        AnswerCase{Model::kAi10, "", "ML5\r", kOk}, AnswerCase{Model::kMx10, "", "ML6\r", kBadArg},
        AnswerCase{Model::kMx10, "", "TS6\r", kOk}, AnswerCase{Model::kMx10, "", "TS7\r", kBadArg},
        AnswerCase{Model::kMx10, "", "TS\r", kBadArg},
        AnswerCase{Model::kAo10, "", "AD0\r", kNoModel},
        AnswerCase{Model::kAo10, "", "TS9\r", kNoModel},
        AnswerCase{Model::kAo10, "", "TG\r", kNoModel},
        AnswerCase{Model::kAo10, "", "HL\r", kNoModel},
        AnswerCase{Model::kAo10, "", "BB0\r", kNoModel},
        AnswerCase{Model::kAo10, "", "CB2\r", kNoModel},
        AnswerCase{Model::kMx10, "", "TG\r", {0x02, 0x01}},
        AnswerCase{Model::kAi10, "TS3\r", "TE\r", {0x01, 0x02}},
        AnswerCase{Model::kMx10, "", "TE\r", Refused(Refusal::kNoTriggerSource)},
        AnswerCase{Model::kMx10, "TS1\rTE\r", "TS2\r", Refused(Refusal::kBusy)},
        AnswerCase{Model::kMx10, "TS1\rTE\r", "BB0\r", Refused(Refusal::kBusy)},
        AnswerCase{Model::kMx10, "TS1\rTE\r", "TG\r", Refused(Refusal::kBusy)},
        AnswerCase{Model::kMx10, "TS1\rTE\r", "HL\r", kOk},
        AnswerCase{Model::kMx10, "", "HL\r", kOk}, AnswerCase{Model::kMx10, "", "BB2\r", kBadArg},
        AnswerCase{Model::kMx10, "", "CB4\r", kBadArg},
        AnswerCase{Model::kMx10, "", std::string("DB1 \x0F\xFF\r"), kOk},
        AnswerCase{Model::kAo10, "", std::string("DB0 \x0D\x0D\r", 7), kOk},
        AnswerCase{Model::kAi10, "", std::string("DB0 \x00\x01\r", 7), kNoModel},
        AnswerCase{Model::kMx10, "", std::string("DB0 \x10\x00\r", 7), kBadArg},  // code 4096
        AnswerCase{Model::kMx10, "", std::string("DB2 \x00\x01\r", 7), kBadArg},
        // Channel characters below '0' (found by fuzzing: they wrote before the D/A codes).
        AnswerCase{Model::kMx10, "", std::string("DB/ \x00\x01\r", 7), kBadArg},
        AnswerCase{Model::kMx10, "", std::string("DB\x00 \x00\x01\r", 7), kBadArg},
        AnswerCase{Model::kMx10, "", std::string("DB0 \x00\x01X", 7), kBadArg},
        AnswerCase{Model::kMx10, "", "DB0\r", kBadArg},
        AnswerCase{Model::kAi10, "", "DB\r", kNoModel}, AnswerCase{Model::kAo10, "", "GA3\r", kOk},
        AnswerCase{Model::kMx10, "", "GB3\r", kBadArg}, AnswerCase{Model::kMx10, "", "GD2\r", kOk},
        AnswerCase{Model::kMx10, "", "GE1\r", kUnknown},
        AnswerCase{Model::kMx10, "", "PA1\r", kMode},
        AnswerCase{Model::kMx10, "GA3\r", "PA1\r", kMode},
        AnswerCase{Model::kMx10, "GC1\r", "PC1\r", kOk},
        AnswerCase{Model::kMx10, "GC1\r", "PC2\r", kBadArg},
        AnswerCase{Model::kMx10, "", "QP0\r", {0x01}},  // pulled up
        AnswerCase{Model::kMx10, "GD2\rPD0\r", "QP3\r", {0x00}},
        AnswerCase{Model::kMx10, "", "QP4\r", kBadArg},
        AnswerCase{Model::kMx10, "", "CB3\r", kMode},
        AnswerCase{Model::kMx10, "", "XY\r", kUnknown},
        AnswerCase{Model::kMx10, "", "rs\r", kUnknown},
        AnswerCase{Model::kMx10, "", "\r", kUnknown},
        AnswerCase{Model::kMx10, "", "QUX\r", kBadArg},
        AnswerCase{Model::kMx10, "", "RM1\r\nHL\r\n", {0, 0, 0, 0}}));  // a terminal's CR LF

TEST(Identification, IsFortyBytesNamingTheModelThenZeros) {
  for (Model model : {Model::kMx10, Model::kAi10, Model::kAo10}) {
    Adapter a(model);
    Bytes id = a.Send("QU\r");
    ASSERT_EQ(id.size(), 40u);
    std::string text(id.begin(), id.end());
    std::size_t end = text.find('\0');
    ASSERT_NE(end, std::string::npos);
    EXPECT_NE(text.substr(0, end).find(ModelName(model)), std::string::npos);
    EXPECT_EQ(text.find_first_not_of('\0', end), std::string::npos) << "zero-padded";
  }
}

TEST(Settings, AreKeptOnlyWhenAcceptedAndResetByRs) {
  Adapter a;
  a.Send("AD1\rSC5\rSK2\rSU1\rML4\rTS5\rGA3\rGB2\rPB1\r");
  a.Send(std::string("DB1 \x0A\xBC\r"));
  a.Send("AD2\rSC3\rML9\rTS8\rGB3\rPA1\r");  // all refused: nothing changes
  a.Send(std::string("DB0 \x10\x00\r", 7));
  AdapterState s = a.engine.state();
  EXPECT_EQ(s.inputMode, 1);
  EXPECT_EQ(s.periodMantissa, 5);
  EXPECT_EQ(s.periodDecade, 2);
  EXPECT_EQ(s.periodUnit, 1);
  EXPECT_EQ(s.memoryLength, 4);
  EXPECT_EQ(s.triggerSource, 5);
  EXPECT_EQ(s.portMode, (std::array<int, 4>{3, 2, 0, 0}));
  EXPECT_EQ(s.portOutput, (std::array<bool, 4>{false, true, false, false}));
  EXPECT_EQ(s.dac, (std::array<std::uint16_t, 2>{0, 0x0ABC}));

  EXPECT_EQ(a.Send("RS\r"), Bytes{});
  // The state was copied into s, so it has to be fetched again to see the reset.
  s = a.engine.state();
  EXPECT_EQ(s.periodMantissa, 1);
  EXPECT_EQ(s.memoryLength, 0);
  EXPECT_EQ(s.triggerSource, 0);
  EXPECT_EQ(s.portMode, (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_EQ(s.dac, (std::array<std::uint16_t, 2>{0, 0}));
}

// The period is 1020 ns times the mantissa, times ten to the power of the decade, times 1000 when
// the unit is 1. SC5 with SK1 gives 1020 x 5 x 10 = 51000 ns; 1024 samples then take 52.224 ms,
// and the fill time rounds up to 53 ms. The last case comes to exactly 522240 ms and so isn't
// rounded.
TEST(Period, FollowsMantissaDecadeAndUnit) {
  struct Case {
    std::string settings;
    std::int64_t nanos;
    Millis fill1024;
  } cases[] = {
      {"", 1020, 2},                           // 1.02 us x 1024 = 1.04 ms
      {"SC2\r", 2040, 3},                      // 2.09 ms
      {"SC5\rSK1\r", 51000, 53},               // 52.2 ms
      {"SC1\rSK2\rSU0\r", 102000, 105},        // 104.4 ms
      {"SC2\rSK0\rSU1\r", 2040000, 2089},      // 2088.96 ms
      {"SC5\rSK2\rSU1\r", 510000000, 522240},  // 510 ms x 1024
  };
  for (const Case& c : cases) {
    Adapter a;
    a.Send(c.settings);
    EXPECT_EQ(PeriodNanos(a.engine.state()), c.nanos) << c.settings;
    EXPECT_EQ(a.engine.FillDuration(), c.fill1024) << c.settings;
  }
  Adapter a;
  a.Send("ML4\r");
  EXPECT_EQ(a.engine.FillDuration(), 17);  // 16384 x 1.02 us = 16.7 ms
}

struct Notice {
  Millis at;
  Bytes bytes;
  bool operator==(const Notice&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Notice& n) {
  os << "{" << n.at << ":";
  for (auto b : n.bytes) os << " " << int(b);
  return os << "}";
}

struct RunCase {
  std::string name;
  std::string setup;
  std::function<void(Engine&)> script;
  std::vector<Notice> notices;  // by t = 10000
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class Runs : public testing::TestWithParam<RunCase> {};

// The settings give a fill time of 53 ms, so completion is expected 53 ms after the trigger. The
// script runs before the start command at 100, which lets it schedule edges that come before
// arming. The notices are compared as a whole list, so an extra, repeated or missing one fails.
TEST_P(Runs, SendEachNoticeOnceAtItsTransition) {
  const RunCase& c = GetParam();
  Adapter a;
  a.Send("SC5\rSK1\rSU0\r");  // 51 us x 1024 samples: 53 ms to fill
  a.Send(c.setup);
  if (c.script) c.script(a.engine);
  a.Send(c.setup.find("TS") == std::string::npos ? "TG\r" : "TE\r", 100);
  // Steps of 7 ms jump over transitions, so a notice must carry the moment of its transition and
  // not that of the call: a trigger at 400 is first passed by the step to 401.
  for (Millis t = 100; t <= 10000; t += 7) a.engine.AdvanceTo(t, a.out);
  std::vector<Notice> got;
  for (const Output& o : a.Notices()) got.push_back({o.at, o.answer});
  EXPECT_EQ(got, c.notices);
}

const Bytes kArmed(kNoticeArmed.begin(), kNoticeArmed.end());
const Bytes kFilling(kNoticeFilling.begin(), kNoticeFilling.end());
const Bytes kComplete(kNoticeComplete.begin(), kNoticeComplete.end());

// Inputs count as edges, not levels, and only while the run is armed. The external trigger and the
// comparator start low and port B starts high, so some scripts first move the pin away from the
// level they wait for. In the port B output case the adapter drives the pin itself, so the outside
// change is not seen and the run stays armed. The automatic trigger is counted from arming: 100 +
// 1500 = 1600.
INSTANTIATE_TEST_SUITE_P(
    Triggers, Runs,
    testing::Values(RunCase{"immediate", "", nullptr, {{100, kFilling}, {153, kComplete}}},
                    RunCase{"ext_rising",
                            "TS1\r",
                            [](Engine& e) { e.ScheduleInput(Input::kExternalTrigger, true, 400); },
                            {{100, kArmed}, {400, kFilling}, {453, kComplete}}},
                    RunCase{"ext_rising_ignores_falling",
                            "TS1\r",
                            [](Engine& e) {
                              e.ScheduleInput(Input::kExternalTrigger, true, 50);  // before arming
                              e.ScheduleInput(Input::kExternalTrigger, false, 300);
                              // The line is high from 50 on, so it has to fall at 300 before this
                              // can be a rising edge.
                              e.ScheduleInput(Input::kExternalTrigger, true, 700);
                            },
                            {{100, kArmed}, {700, kFilling}, {753, kComplete}}},
                    RunCase{"ext_falling",
                            "TS2\r",
                            [](Engine& e) {
                              e.ScheduleInput(Input::kExternalTrigger, true, 200);
                              e.ScheduleInput(Input::kExternalTrigger, false, 900);
                            },
                            {{100, kArmed}, {900, kFilling}, {953, kComplete}}},
                    RunCase{"comparator_plus_above",
                            "TS3\r",
                            [](Engine& e) { e.ScheduleInput(Input::kComparator, true, 250); },
                            {{100, kArmed}, {250, kFilling}, {303, kComplete}}},
                    RunCase{"comparator_minus_above",
                            "TS4\r",
                            [](Engine& e) {
                              e.ScheduleInput(Input::kComparator, true, 0);
                              e.ScheduleInput(Input::kComparator, false, 5000);
                            },
                            {{100, kArmed}, {5000, kFilling}, {5053, kComplete}}},
                    RunCase{"port_b_rising",
                            "TS5\r",
                            [](Engine& e) {
                              e.ScheduleInput(Input::kPortB, false, 0);
                              e.ScheduleInput(Input::kPortB, true, 600);
                            },
                            {{100, kArmed}, {600, kFilling}, {653, kComplete}}},
                    RunCase{"port_b_falling",
                            "TS6\r",
                            [](Engine& e) { e.ScheduleInput(Input::kPortB, false, 333); },
                            {{100, kArmed}, {333, kFilling}, {386, kComplete}}},
                    RunCase{"port_b_output_driven_pin_ignores_outside",
                            "TS6\rGB2\rPB1\r",
                            [](Engine& e) { e.ScheduleInput(Input::kPortB, false, 333); },
                            {{100, kArmed}}},
                    RunCase{"wrong_input_never_triggers",
                            "TS1\r",
                            [](Engine& e) { e.ScheduleInput(Input::kComparator, true, 300); },
                            {{100, kArmed}}},
                    RunCase{"auto_trigger",
                            "TS4\r",
                            [](Engine& e) { e.SetAutoTrigger(1500); },
                            {{100, kArmed}, {1600, kFilling}, {1653, kComplete}}}),
    [](const testing::TestParamInfo<RunCase>& p) { return p.param.name; });

TEST(Run, PortBOutputCanTriggerItsOwnRun) {
  Adapter a;
  // PB0 before TE puts the driven pin low, so PB1 at 20 makes the edge TS5 waits for. The default
  // fill time is 2 ms, so the run is complete at 22 and the third notice is there by 100.
  a.Send("GB2\rPB0\rTS5\rTE\r", 10);
  a.Send("PB1\r", 20);  // the pin rises under the adapter's own drive
  a.engine.AdvanceTo(100, a.out);
  ASSERT_EQ(a.Notices().size(), 3u);
  EXPECT_EQ(a.Notices()[1].at, 20);
  EXPECT_EQ(a.Notices()[1].answer, kFilling);
}

// The first run fills in 2 ms with 1.0 V. The second would take 522240 ms and is stopped after 10;
// advancing to 600000 goes beyond its planned end, so a completion that wasn't cancelled would
// show up as a fourth notice. Memory still reads 1.0 V because the samples of a stopped run don't
// replace the stored ones.
TEST(Run, StopBeforeCompletionKeepsTheOldMemoryAndSendsNoMore) {
  Adapter a;
  a.engine.SetSignal(0, Signal::Constant(1.0));
  a.Send("TG\r", 0);
  a.engine.AdvanceTo(10, a.out);
  a.engine.SetSignal(0, Signal::Constant(2.0));
  a.Send("SC5\rSK2\rSU1\rTG\r", 20);  // 522 s to fill
  a.Send("HL\r", 30);
  a.engine.AdvanceTo(600'000, a.out);
  EXPECT_EQ(a.Notices().size(), 3u);  // filling, complete, filling
  EXPECT_EQ(a.engine.memory(0)[0], AdCode(1.0));
  EXPECT_EQ(a.engine.NextEvent(), std::nullopt);
}

TEST(Run, AutoTriggerOfAStoppedRunDoesNotFireTheNext) {
  Adapter a;
  a.engine.SetAutoTrigger(1000);
  a.Send("TS1\rTE\r", 0);
  a.Send("HL\r", 100);
  a.Send("TE\r", 500);  // its own edge is due at 1500, the stopped run's at 1000
  // 1200 lies between the stopped run's 1000 and this run's 1500, so an edge left over from the
  // first run would show here as kFilling.
  a.engine.AdvanceTo(1200, a.out);
  EXPECT_EQ(a.engine.state().run, RunState::kArmed);
  a.engine.AdvanceTo(1500, a.out);
  EXPECT_EQ(a.engine.state().run, RunState::kFilling);
}

TEST(Block, HoldsTheConfiguredSignal) {
  Adapter a;
  a.engine.SetSignal(0, Signal::Sine(5000.0, 1.0, 1.2));
  a.engine.SetSignal(1, Signal::Dac(0));
  a.Send(std::string("DB0 \x08\x00\r", 7));  // code 2048
  a.Send("ML1\rTG\r", 1000);
  a.engine.AdvanceTo(2000, a.out);
  Bytes b0 = a.Send("BB0\r", 2000);
  Bytes b1 = a.Send("BB1\r", 2000);
  // Three header bytes and two bytes per sample: 2 x 2048 + 3 = 4099 = 0x1003. The first header
  // byte holds 0x20 plus the channel, and the next two hold the whole length, header included,
  // high byte first.
  ASSERT_EQ(b0.size(), 2u * 2048 + 3);
  EXPECT_EQ(b0[0], 0x20);
  EXPECT_EQ(b1[0], 0x21);
  EXPECT_EQ((b0[1] << 8) | b0[2], 0x1003);
  for (int k = 0; k < 2048; k += 97) {
    // Signals run on the engine's absolute time: the trigger at 1000 ms is t = 1.0 s, and sample k
    // comes k periods of 1.02 us later.
    double t = 1.0 + k * 1.02e-6;
    double v = 1.2 + std::sin(2 * M_PI * 5000.0 * t);
    EXPECT_EQ((b0[3 + 2 * k] << 8) | b0[4 + 2 * k], AdCode(v)) << k;
    EXPECT_EQ((b1[3 + 2 * k] << 8) | b1[4 + 2 * k], AdCode(2048 * 2.43 / 4095)) << k;
  }
}

// No run has filled the memory, yet a block of the current length is returned. ML0 gives 1024
// samples and 2051 bytes, sent as 08 03. The length field has 16 bits, so this holds at ML5 only
// while SampleCount(5) is at most 32766, since 2 x 32766 + 3 = 65535.
TEST(Block, LengthFollowsTheMemoryLengthNow) {
  for (int ml = 0; ml <= 5; ++ml) {
    Adapter a;
    a.Send("ML" + std::to_string(ml) + "\r");
    Bytes block = a.Send("BB1\r");
    std::size_t n = static_cast<std::size_t>(SampleCount(ml));
    ASSERT_EQ(block.size(), 2 * n + 3) << ml;
    EXPECT_EQ(static_cast<std::size_t>((block[1] << 8) | block[2]), 2 * n + 3);
  }
}

TEST(SingleReading, SamplesBothChannelsNow) {
  Adapter a;
  a.engine.SetSignal(0, Signal::Constant(2.45));
  a.engine.SetSignal(1, Signal::Constant(-1.0));  // clipped
  // After the 0x12 come two bytes per channel, high byte first: 2.45 V is full scale and gives
  // FFFF, -1 V is held at 0, and half scale below gives 8000.
  EXPECT_EQ(a.Send("CB2\r"), (Bytes{0x12, 0xFF, 0xFF, 0x00, 0x00}));
  a.engine.SetSignal(0, Signal::Constant(1.225));
  EXPECT_EQ(a.Send("CB2\r"), (Bytes{0x12, 0x80, 0x00, 0x00, 0x00}));
}

// The 1000 Hz signal would be at the same phase at each whole millisecond. More than 40 different
// codes in 50 readings are possible only if a reading is taken at a varying point within its
// millisecond.
TEST(SingleReading, SeesAFastSignalAtDifferentPointsOfItsCycle) {
  Adapter a;
  a.engine.SetSignal(0, Signal::Sine(1000.0, 1.0, 1.225));  // a whole cycle every millisecond
  std::set<int> codes;
  for (Millis t = 0; t < 50; ++t) {
    Bytes r = a.Send("CB2\r", t);
    codes.insert((r[1] << 8) | r[2]);
  }
  EXPECT_GT(codes.size(), 40u);
}

// Port A converts against 2.43 V to 10 bits: 1.215 / 2.43 x 1023 = 511.5, sent as 0x0200 after the
// 0x13. With D/A channel 1 wired to it and set to code 4095, it reads the largest value, 0x03FF.
TEST(PortA, ReadsItsVoltageInTenBitsOnlyInAdMode) {
  Adapter a;
  a.engine.SetPortAVoltage(Signal::Constant(1.215));
  EXPECT_EQ(a.Send("CB3\r"), Refused(Refusal::kPortMode));
  a.Send("GA3\r");
  EXPECT_EQ(a.Send("CB3\r"), (Bytes{0x13, 0x02, 0x00}));  // 511.5 rounds to 512
  a.engine.SetPortAVoltage(Signal::Dac(1));
  a.Send(std::string("DB1 \x0F\xFF\r"));
  EXPECT_EQ(a.Send("CB3\r"), (Bytes{0x13, 0x03, 0xFF}));
}

// In mode 1 a port set to 1 can be pulled low from outside, while in mode 2 it keeps its own
// level. With ports 2 and 3 looped, port 2 as an input takes the level that port 3 drives, and
// falls back to its own outside level when port 3 is no output.
TEST(Gpio, PinLevelsFollowModeOutsideLevelAndLoopback) {
  struct Case {
    std::string commands;
    std::function<void(Engine&)> wiring;
    int port;
    std::uint8_t level;
  } cases[] = {
      {"", nullptr, 2, 1},
      {"", [](Engine& e) { e.ScheduleInput(Input::kPortC, false, 0); }, 2, 0},
      {"GC2\rPC1\r", [](Engine& e) { e.ScheduleInput(Input::kPortC, false, 0); }, 2, 1},
      {"GC1\rPC1\r", [](Engine& e) { e.ScheduleInput(Input::kPortC, false, 0); }, 2, 0},
      {"GC1\rPC1\r", nullptr, 2, 1},
      {"GC1\rPC0\r", nullptr, 2, 0},
      {"GD2\rPD0\r", [](Engine& e) { e.LoopGpio(2, 3); }, 2, 0},
      {"GD2\rPD1\r", [](Engine& e) { e.LoopGpio(2, 3); }, 2, 1},
      {"GD0\r",
       [](Engine& e) {
         e.LoopGpio(2, 3);
         e.ScheduleInput(Input::kPortC, false, 0);
       },
       2, 0},  // the other port is no output: the pin's own outside level
  };
  for (const Case& c : cases) {
    Adapter a;
    if (c.wiring) c.wiring(a.engine);
    a.Send(c.commands, 1);
    EXPECT_EQ(a.Send("QP" + std::to_string(c.port) + "\r", 1), Bytes{c.level}) << c.commands;
  }
}

TEST(Garbage, NeverStopsTheAdapterFromAnsweringAgain) {
  Rng rng(7);
  Adapter a;
  Bytes noise(200'000);
  for (auto& b : noise) b = static_cast<std::uint8_t>(rng.Next());
  a.engine.Receive(noise, 0, a.out);
  for (const Output& o : a.out) {
    EXPECT_LE(o.command.size(), CommandFramer::kMaxLine);
    EXPECT_LE(o.answer.size(), 2u * kMaxSamples + 3);
  }
  a.out.clear();
  // Three CRs are needed because an open DB command can take two of them as its data bytes,
  // leaving the third to end it.
  a.Send("\r\r\rHL\r", 1);  // close a half command, then stop a run the noise began
  Bytes id = a.Send("QU\r", 2);
  ASSERT_EQ(id.size(), 40u);
  EXPECT_NE(std::string(id.begin(), id.end()).find("KRV-MX10"), std::string::npos);
}

// One refusal, 00 01, for the 100 characters as a whole, then 00 00 for RM1, so skipping the long
// line doesn't swallow the command after it.
TEST(Garbage, AnOverlongLineIsSkippedToItsCrAndRefusedOnce) {
  Adapter a;
  Bytes answers = a.Send(std::string(100, 'A') + "\rRM1\r");
  EXPECT_EQ(answers, (Bytes{0x00, 0x01, 0x00, 0x00}));
}

}  // namespace
}  // namespace krv::sim

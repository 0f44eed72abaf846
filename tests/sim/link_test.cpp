// Every operation of CAdapterLink against the simulated adapter: the bytes the adapter got,
// what it kept, what the link kept, and what the user saw.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/text.h"
#include "tests/support/link_fixture.h"

namespace krv::sim {
namespace {

using LinkOnSimulator = test::LinkTest;
// The error texts as the user reads them.
using test::LineClosedText;
using test::ResponseErrorText;
using test::SendErrorText;
using test::TimeoutText;

using Commands = std::vector<std::string>;

// The tests run CAdapterLink against an in-process adapter on a virtual clock, so time-outs and
// wire times can be checked to the millisecond without real waiting. Case structs pair a call on
// the link with its expected outcome, and parameterized fixtures make the call and compare result,
// commands, kept state and message boxes. Refusals come from a disagreement over model, value or
// moment; faults come from a text given to AddFault. The adapter has to be plugged before a signal
// or fault is set on it; the Connect cases create it themselves and leave the opening to the link.
struct OperationCase {
  std::string name;
  std::function<BOOL(CAdapterLink&)> operation;
  Commands sent;
  std::function<void(const AdapterState&, const CAdapterLink&)> kept;
};

// googletest finds this by argument-dependent lookup; without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const OperationCase& c, std::ostream* os) { *os << c.name; }

class Operations : public LinkOnSimulator, public testing::WithParamInterface<OperationCase> {};

// Comparing the whole command list also catches an extra or repeated command, and the empty box
// list shows that success is silent.
TEST_P(Operations, ReachTheAdapterAndAreKeptOnBothSides) {
  const OperationCase& c = GetParam();
  Plug();
  EXPECT_TRUE(c.operation(link));
  EXPECT_EQ(adapter->Commands(), c.sent);
  c.kept(adapter->State(), link);
  EXPECT_TRUE(BoxTexts().empty());
}

// In da_code_with_cr_bytes both data bytes equal the carriage return that ends a command, so the
// adapter has to take them by count. In da_full_scale 4095 is 0x0FFF, sent high byte first. In
// port_output the 7 goes out as 1, and the mode is set before the level. The last argument names
// each test after its case, so case names must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    All, Operations,
    testing::Values(
        OperationCase{"input_mode",
                      [](CAdapterLink& l) { return l.SetInputMode(1); },
                      {"AD1\r"},
                      [](const AdapterState& s, const CAdapterLink& l) {
                        EXPECT_EQ(s.inputMode, 1);
                        EXPECT_EQ(l.m_inputMode, 1);
                      }},
        OperationCase{"mantissa",
                      [](CAdapterLink& l) { return l.SetPeriodMantissa(2); },
                      {"SC5\r"},
                      [](const AdapterState& s, const CAdapterLink& l) {
                        // The link takes an index while the wire carries the digit: index 2 is
                        // sent as SC5, so the adapter keeps 5 and the link 2.
                        EXPECT_EQ(s.periodMantissa, 5);
                        EXPECT_EQ(l.m_periodMantissa, 2);
                      }},
        OperationCase{"decade",
                      [](CAdapterLink& l) { return l.SetPeriodDecade(2); },
                      {"SK2\r"},
                      [](const AdapterState& s, const CAdapterLink& l) {
                        EXPECT_EQ(s.periodDecade, 2);
                        EXPECT_EQ(l.m_periodDecade, 2);
                      }},
        OperationCase{"unit",
                      [](CAdapterLink& l) { return l.SetPeriodUnit(1); },
                      {"SU1\r"},
                      [](const AdapterState& s, const CAdapterLink& l) {
                        EXPECT_EQ(s.periodUnit, 1);
                        EXPECT_EQ(l.m_periodUnit, 1);
                      }},
        OperationCase{"memory_length",
                      [](CAdapterLink& l) { return l.SetMemoryLength(5); },
                      {"ML5\r"},
                      [](const AdapterState& s, const CAdapterLink& l) {
                        EXPECT_EQ(s.memoryLength, 5);
                        EXPECT_EQ(l.m_memoryLength, 5);
                      }},
        OperationCase{"trigger_source",
                      [](CAdapterLink& l) { return l.SetTriggerSource(6); },
                      {"TS6\r"},
                      [](const AdapterState& s, const CAdapterLink& l) {
                        EXPECT_EQ(s.triggerSource, 6);
                        EXPECT_EQ(l.m_triggerSource, 6);
                      }},
        OperationCase{
            "da_code_with_cr_bytes",
            [](CAdapterLink& l) { return l.WriteDaValue(0, 0x0D0D); },
            {std::string("DB0 \x0D\x0D\r", 7)},
            [](const AdapterState& s, const CAdapterLink&) { EXPECT_EQ(s.dac[0], 0x0D0D); }},
        OperationCase{
            "da_full_scale",
            [](CAdapterLink& l) { return l.WriteDaValue(1, 4095); },
            {"DB1 \x0F\xFF\r"},
            [](const AdapterState& s, const CAdapterLink&) { EXPECT_EQ(s.dac[1], 4095); }},
        OperationCase{"port_mode",
                      [](CAdapterLink& l) { return l.SetPortMode(0, 3); },
                      {"GA3\r"},
                      [](const AdapterState& s, const CAdapterLink& l) {
                        EXPECT_EQ(s.portMode[0], 3);
                        EXPECT_EQ(l.m_portMode[0], 3);
                      }},
        OperationCase{
            "port_output",
            [](CAdapterLink& l) { return l.SetPortMode(1, 2) && l.SetPortOutput(1, 7); },
            {"GB2\r", "PB1\r"},
            [](const AdapterState& s, const CAdapterLink&) { EXPECT_TRUE(s.portOutput[1]); }},
        OperationCase{
            "stop",
            [](CAdapterLink& l) { return l.StopSampling(); },
            {"HL\r"},
            [](const AdapterState& s, const CAdapterLink&) { EXPECT_EQ(s.run, RunState::kIdle); }}),
    [](const testing::TestParamInfo<OperationCase>& p) { return p.param.name; });

TEST_F(LinkOnSimulator, SingleReadingsComeBackAsTheirVolts) {
  Plug();
  // Channel 0 has a fixed voltage, but channel 1 is looped to D/A output 0, so the write of 2048
  // has to come before the reading.
  adapter->SetSignal(0, Signal::Constant(1.0));
  adapter->SetSignal(1, Signal::Dac(0));
  adapter->SetPortAVoltage(Signal::Constant(1.215));  // 10-bit code 0x200
  ASSERT_TRUE(link.WriteDaValue(0, 2048));
  double ch0 = -1, ch1 = -1, porta = -1;
  ASSERT_TRUE(link.ReadSingleSample(&ch0, &ch1));
  // The expected value goes through AdCode too, because 1.0 V comes back as the voltage of its
  // 16-bit code, not as exactly 1.0.
  EXPECT_DOUBLE_EQ(ch0, AdRawToVolts(AdCode(1.0)));
  // Code 2048 of 4095 on a 2.43 V scale is about 1.2153 V; reading it back may be off by one input
  // step, 2.45 / 65535 or about 37 microvolts.
  EXPECT_NEAR(ch1, 2048 * 2.43 / 4095, 2.45 / 65535);
  ASSERT_TRUE(link.SetPortMode(0, 3));
  ASSERT_TRUE(link.ReadPortVoltage(&porta));
  // Code 512 of 1023 on the 2.43 V scale: 512 x 2.43 / 1023 = 1.21619 V, slightly above the 1.215
  // V applied.
  EXPECT_DOUBLE_EQ(porta, 1.2161876832844576);
  EXPECT_TRUE(BoxTexts().empty());
}

// A test may plug a second adapter; the link then talks to it alone.
TEST_F(LinkOnSimulator, PluggingAgainOpensTheLinkOnTheNewAdapter) {
  Plug();
  adapter->SetSignal(0, Signal::Constant(1.0));
  Plug();
  adapter->SetSignal(0, Signal::Constant(2.0));
  double ch0 = -1, ch1 = -1;
  ASSERT_TRUE(link.ReadSingleSample(&ch0, &ch1));
  EXPECT_DOUBLE_EQ(ch0, AdRawToVolts(AdCode(2.0)));
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(LinkOnSimulator, InputLevelsFollowTheOutsideAndLoopedOutputs) {
  Plug();
  // Input 3 follows the output of port 2, which is put in mode 2 before the steps drive it.
  adapter->LoopGpio(3, 2);
  adapter->SetInput(Input::kPortB, false);
  ASSERT_TRUE(link.SetPortMode(2, 2));
  struct Step {
    unsigned port;
    // A negative value leaves port 2 alone; 0 or 1 is driven before the input is read.
    int driveC;
    unsigned char level;
  } steps[] = {{1, -1, 0}, {0, -1, 1}, {3, 1, 1}, {3, 0, 0}};
  // Port 1 is held low from outside, port 0 has nothing set and reads high, and port 3 repeats the
  // 1 and then the 0 driven on port 2.
  for (const Step& s : steps) {
    if (s.driveC >= 0) {
      ASSERT_TRUE(link.SetPortOutput(2, s.driveC));
    }
    // Neither 0 nor 1, so a call that returned TRUE without storing a level would fail the
    // comparison.
    unsigned char value = 0xEE;
    ASSERT_TRUE(link.ReadPortInput(s.port, &value));
    EXPECT_EQ(value, s.level) << s.port;
  }
  EXPECT_EQ(adapter->Commands().back(), "QP3\r");
}

TEST_F(LinkOnSimulator, AFullBlockIsReadAcrossSecondsAtTheWireRate) {
  Plug();
  adapter->SetSignal(0, Signal::Constant(1.0));
  // Length n stands for 1024 x 2^n samples, so 4 gives the 16384 read below.
  ASSERT_TRUE(link.SetMemoryLength(4));
  ASSERT_TRUE(link.SetTriggerSource(0));
  ASSERT_TRUE(link.StartSampling());
  unsigned char a = 0, b = 0;
  ASSERT_TRUE(link.ReadNotice(&a, &b));
  // With trigger source 0 the notices are 2, 2 and then 2, 3; the triggered run in the next test
  // also gets a 2, 1.
  EXPECT_EQ((std::pair<int, int>{a, b}), (std::pair<int, int>{2, 2}));
  ASSERT_TRUE(link.ReadNotice(&a, &b));
  EXPECT_EQ((std::pair<int, int>{a, b}), (std::pair<int, int>{2, 3}));
  std::vector<double> volts(16384, -1.0);
  Millis before = clock.Now();
  ASSERT_TRUE(link.ReadSamples(0, volts.data(), 16384));
  // The block is 2 x 16384 + 3 = 32771 bytes, which at 11,520 bytes a second takes 2844.7 ms,
  // rounded up to 2845. That is longer than the one-second read time-out, so the block read has to
  // outlast it while data keeps coming.
  EXPECT_EQ(clock.Now() - before, 2845);
  for (double v : volts) ASSERT_DOUBLE_EQ(v, AdRawToVolts(AdCode(1.0)));
  ASSERT_TRUE(link.StopSampling());
  EXPECT_EQ(adapter->Commands(), (Commands{"ML4\r", "TS0\r", "TG\r", "BB0\r", "HL\r"}));
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(LinkOnSimulator, ATriggeredRunIsSilentUntilItsEdge) {
  // Instant pacing takes the wire time out, leaving the trigger delay and the sampling time on the
  // clock.
  Plug({.pacing = Pacing::kInstant});
  adapter->SetSignal(1, Signal::Sine(1000.0, 1.0, 1.225));
  adapter->TriggerAfter(2500);
  ASSERT_TRUE(link.SetTriggerSource(1));
  ASSERT_TRUE(link.StartSampling());
  Millis armed = clock.Now();
  std::vector<std::pair<int, int>> notices;
  int silentSeconds = 0;
  while (notices.empty() || notices.back() != std::pair<int, int>{2, 3}) {
    unsigned char a = 0, b = 0;
    // FALSE here is a read that ran into its one-second time-out; the run is still waiting, so the
    // loop counts it and listens again.
    if (link.ReadNotice(&a, &b)) {
      notices.emplace_back(a, b);
    } else {
      ++silentSeconds;
    }
    ASSERT_LT(silentSeconds, 10);
  }
  EXPECT_EQ(notices, (std::vector<std::pair<int, int>>{{2, 1}, {2, 2}, {2, 3}}));
  // Two whole one-second waits fit into the 2500 ms before the edge; the read after them is
  // answered halfway through its second.
  EXPECT_EQ(silentSeconds, 2);
  // 1024 samples at 1.02 microseconds last 1.04 ms, so the run ends 2501.04 ms after arming, which
  // the millisecond clock shows as 2502.
  EXPECT_EQ(clock.Now() - armed, 2502);
  std::vector<double> volts(1024);
  ASSERT_TRUE(link.ReadSamples(1, volts.data(), 1024));
  std::vector<std::uint16_t> memory = adapter->Memory(1);
  for (int k = 0; k < 1024; ++k) {
    // The signal is a function of clock time, so the phase of sample k follows from the arming
    // time, the 2500 ms delay and k sampling periods.
    double t = (armed + 2500) / 1000.0 + k * 1.02e-6;
    // One code of slack: a sample right on a code boundary may round either way.
    ASSERT_NEAR(volts[k], AdRawToVolts(AdCode(1.225 + std::sin(2 * M_PI * 1000.0 * t))),
                1.5 * 2.45 / 65535)
        << k;
  }
  EXPECT_TRUE(BoxTexts().empty()) << "silence is no error while a run waits";
}

// linkModel is what the link believes and adapterModel what is really plugged in: a link that
// believes in an MX10 still sends commands that an AO10 or AI10 refuses.
struct RefusalCase {
  std::string name;
  Model adapterModel;
  AdapterModel linkModel;
  std::function<BOOL(CAdapterLink&)> operation;
  std::wstring box;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class AdapterRefuses : public LinkOnSimulator, public testing::WithParamInterface<RefusalCase> {};

// When the link and the adapter disagree, the adapter's nonzero status reaches the user.
TEST_P(AdapterRefuses, AndTheUserSeesTheResponseError) {
  const RefusalCase& c = GetParam();
  Plug({.model = c.adapterModel}, c.linkModel);
  EXPECT_FALSE(c.operation(link));
  // Exactly one box: the steps before the refused one must have succeeded silently, otherwise &&
  // would stop early and show a different text.
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{c.box});
}

// Code 4096 is the first to need a thirteenth bit, and it is the adapter that turns it down, not
// the link.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdapterRefuses,
    testing::Values(
        RefusalCase{"no_ad_on_ao10", Model::kAo10, ADAPTER_KRV_MX10,
                    [](CAdapterLink& l) { return l.SetInputMode(0); }, ResponseErrorText(L"ADn")},
        RefusalCase{"no_single_reading_on_ao10", Model::kAo10, ADAPTER_KRV_MX10,
                    [](CAdapterLink& l) {
                      double a = 0, b = 0;
                      return l.ReadSingleSample(&a, &b);
                    },
                    TimeoutText(L"CB2")},  // a two-byte refusal is short of the five bytes
        RefusalCase{"no_da_on_ai10", Model::kAi10, ADAPTER_KRV_MX10,
                    [](CAdapterLink& l) { return l.WriteDaValue(0, 100); },
                    ResponseErrorText(L"DB")},
        RefusalCase{"da_code_beyond_twelve_bits", Model::kMx10, ADAPTER_KRV_MX10,
                    [](CAdapterLink& l) { return l.WriteDaValue(0, 4096); },
                    ResponseErrorText(L"DB")},
        RefusalCase{"start_while_armed", Model::kMx10, ADAPTER_KRV_MX10,
                    [](CAdapterLink& l) {
                      // Source 2 keeps the run waiting for its trigger, so the second start meets
                      // an armed adapter. Such a start is reported as TE, whereas a start with
                      // source 0 goes out as TG.
                      return l.SetTriggerSource(2) && l.StartSampling() && l.StartSampling();
                    },
                    ResponseErrorText(L"TE")},
        RefusalCase{"setting_while_armed", Model::kMx10, ADAPTER_KRV_MX10,
                    [](CAdapterLink& l) {
                      return l.SetTriggerSource(2) && l.StartSampling() && l.SetMemoryLength(1);
                    },
                    ResponseErrorText(L"MLn")}),
    [](const testing::TestParamInfo<RefusalCase>& p) { return p.param.name; });

struct FaultCase {
  std::string name;
  std::string fault;
  std::function<BOOL(CAdapterLink&, InProcessAdapter&)> operation;
  bool result;
  std::vector<std::wstring> boxes;
  std::function<void(const CAdapterLink&, const InProcessAdapter&)> kept;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class LinkUnderFault : public LinkOnSimulator, public testing::WithParamInterface<FaultCase> {};

TEST_P(LinkUnderFault, ShowsWhatTheUserShouldSee) {
  const FaultCase& c = GetParam();
  Plug();
  // The fault belongs to the adapter that Plug has just created, so it is added afterwards. A text
  // that AddFault turns down ends the test with its reason, so a misspelt fault can't pass for a
  // run without one.
  auto added = adapter->AddFault(c.fault);
  ASSERT_TRUE(added) << ErrorMessageOf(added);
  EXPECT_EQ(c.operation(link, *adapter), c.result);
  EXPECT_EQ(BoxTexts(), c.boxes);
  // Several cases pass nullptr here, and calling an empty std::function would throw.
  if (c.kept) c.kept(link, *adapter);
}

// The length is passed as an unsigned short, so volts may hold at most 65535 elements; the cases
// use 1024, the whole memory at length 0.
BOOL ReadBlock(CAdapterLink& l, std::vector<double>& volts) {
  return l.ReadSamples(0, volts.data(), static_cast<unsigned short>(volts.size()));
}

// Box texts such as TSn and MLn carry the letter n in place of the digit sent, while GA3 and QP2
// name the exact command.
INSTANTIATE_TEST_SUITE_P(
    Faults, LinkUnderFault,
    testing::Values(
        FaultCase{"silent_setting",
                  "silent:TS",
                  [](CAdapterLink& l, InProcessAdapter&) { return l.SetTriggerSource(3); },
                  false,
                  {TimeoutText(L"TSn")},
                  [](const CAdapterLink& l, const InProcessAdapter& a) {
                    EXPECT_EQ(l.m_triggerSource, 0) << "not acknowledged: not kept";
                    EXPECT_EQ(a.State().triggerSource, 3) << "the adapter took it all the same";
                  }},
        FaultCase{
            "status_setting",
            "status:ML",
            [](CAdapterLink& l, InProcessAdapter&) { return l.SetMemoryLength(2); },
            false,
            {ResponseErrorText(L"MLn")},
            [](const CAdapterLink& l, const InProcessAdapter&) { EXPECT_EQ(l.m_memoryLength, 0); }},
        FaultCase{
            "status_port_mode",
            "status:GA,code=0105",
            [](CAdapterLink& l, InProcessAdapter&) { return l.SetPortMode(0, 3); },
            false,
            {ResponseErrorText(L"GA3")},
            [](const CAdapterLink& l, const InProcessAdapter&) { EXPECT_EQ(l.m_portMode[0], 0); }},
        FaultCase{"status_start",
                  "status:TG",
                  [](CAdapterLink& l, InProcessAdapter&) { return l.StartSampling(); },
                  false,
                  {ResponseErrorText(L"TG")},
                  nullptr},
        FaultCase{"silent_stop",
                  "silent:HL",
                  [](CAdapterLink& l, InProcessAdapter&) { return l.StopSampling(); },
                  false,
                  {TimeoutText(L"HL")},
                  nullptr},
        FaultCase{"silent_da",
                  "silent:DB",
                  [](CAdapterLink& l, InProcessAdapter&) { return l.WriteDaValue(1, 10); },
                  false,
                  {TimeoutText(L"DB")},
                  nullptr},
        FaultCase{"short_single_reading",
                  "short:CB2",
                  [](CAdapterLink& l, InProcessAdapter&) {
                    // 7 V is beyond the input range, so finding it unchanged proves that a failed
                    // reading stores nothing, not even from the bytes that did arrive.
                    double a = 7, b = 7;
                    BOOL ok = l.ReadSingleSample(&a, &b);
                    EXPECT_EQ(a, 7);
                    EXPECT_EQ(b, 7);
                    return ok;
                  },
                  false,
                  {TimeoutText(L"CB2")},
                  nullptr},
        FaultCase{"short_input_level",
                  "short:QP,keep=0",
                  [](CAdapterLink& l, InProcessAdapter&) {
                    unsigned char v = 0;
                    return l.ReadPortInput(2, &v);
                  },
                  false,
                  {TimeoutText(L"QP2")},
                  nullptr},
        FaultCase{"status_port_voltage",
                  "status:CB3",
                  [](CAdapterLink& l, InProcessAdapter&) {
                    // The fault is tied to CB3, so the mode command before it is answered normally
                    // and adds no box.
                    double v = 0;
                    return l.SetPortMode(0, 3) && l.ReadPortVoltage(&v);
                  },
                  false,
                  {TimeoutText(L"CB3")},
                  nullptr},  // two bytes of the three
        FaultCase{"chunks_within_the_time_out",
                  "chunks:CB2,size=2,gap=300",
                  [](CAdapterLink& l, InProcessAdapter&) {
                    // The five bytes come as 2, 2 and 1 with two gaps of 300 ms, 600 ms in all and
                    // within the one-second time-out.
                    double a = 0, b = 0;
                    return l.ReadSingleSample(&a, &b);
                  },
                  true,
                  {},
                  nullptr},
        FaultCase{"chunks_beyond_the_time_out",
                  "chunks:CB2,gap=1500",
                  [](CAdapterLink& l, InProcessAdapter&) {
                    // A gap of 1500 ms outlasts the one-second time-out, and a single reading
                    // gives up there; a block read carries on across the same gap.
                    double a = 0, b = 0;
                    return l.ReadSingleSample(&a, &b);
                  },
                  false,
                  {TimeoutText(L"CB2")},
                  nullptr},
        FaultCase{"block_in_pieces_read_on",
                  "chunks:BB0,size=700,gap=900",
                  [](CAdapterLink& l, InProcessAdapter&) {
                    // The 2051 bytes come as 700, 700 and 651 with two gaps of 900 ms. No run was
                    // made, so the memory reads as zero, and a last element changed from -1 to 0.0
                    // means the block was read to its end.
                    std::vector<double> volts(1024, -1);
                    BOOL ok = ReadBlock(l, volts);
                    EXPECT_DOUBLE_EQ(volts[1023], 0.0);
                    return ok;
                  },
                  true,
                  {},
                  nullptr},
        FaultCase{"block_read_on_across_a_gap",
                  "chunks:BB0,gap=1500",
                  [](CAdapterLink& l, InProcessAdapter&) {
                    // The 1500 ms of silence exceed one read time-out but not the limit for the
                    // whole block, 2 x 179 + 2000 = 2358 ms.
                    std::vector<double> volts(1024, -1);
                    return ReadBlock(l, volts);
                  },
                  true,
                  {},
                  nullptr},
        FaultCase{"block_stops_short",
                  "short:BB0",
                  [](CAdapterLink& l, InProcessAdapter&) {
                    // Conversion waits for the complete block, so the samples that did arrive are
                    // dropped with the rest.
                    std::vector<double> volts(1024, -1);
                    BOOL ok = ReadBlock(l, volts);
                    EXPECT_DOUBLE_EQ(volts[0], -1) << "nothing converted";
                    return ok;
                  },
                  false,
                  {TimeoutText(L"BBn")},
                  nullptr},
        FaultCase{"truncated_block",
                  "truncate:BB0,samples=100",
                  [](CAdapterLink& l, InProcessAdapter& a) {
                    a.SetSignal(0, Signal::Constant(2.45));
                    EXPECT_TRUE(l.StartSampling());
                    unsigned char x = 0, y = 0;
                    // The notice whose second byte is 3 ends the run, and only then is the memory
                    // read. A failed notice read ends the loop as well.
                    while (l.ReadNotice(&x, &y) && y != 3) {
                    }
                    std::vector<double> volts(1024, -1);
                    BOOL ok = ReadBlock(l, volts);
                    EXPECT_DOUBLE_EQ(volts[99], 2.45);
                    EXPECT_DOUBLE_EQ(volts[100], -1) << "beyond the block's own length: untouched";
                    return ok;
                  },
                  true,
                  {},
                  nullptr},
        FaultCase{"unexpected_notice_in_a_run",
                  "notice:TG,code=0204",
                  [](CAdapterLink& l, InProcessAdapter&) {
                    EXPECT_TRUE(l.StartSampling());
                    unsigned char x = 0, y = 0;
                    EXPECT_TRUE(l.ReadNotice(&x, &y));
                    EXPECT_EQ(x, 2);
                    EXPECT_EQ(y, 4) << "a pair the caller abandons the run on";
                    // The run's own notices are still on the line: the stop reads one of them.
                    return l.StopSampling();
                  },
                  false,
                  {ResponseErrorText(L"HL")},
                  nullptr},
        FaultCase{"stray_notice_shifts_the_next_answer",
                  "notice:AD,times=1",
                  [](CAdapterLink& l, InProcessAdapter&) {
                    // The mode itself is acknowledged; the extra pair stays on the line, and the
                    // next exchange takes it for its own answer. Being nonzero, it makes the unit
                    // setting look refused.
                    EXPECT_TRUE(l.SetInputMode(1));
                    return l.SetPeriodUnit(1);  // reads the stray 02 02
                  },
                  false,
                  {ResponseErrorText(L"SUn")},
                  nullptr}),
    [](const testing::TestParamInfo<FaultCase>& p) { return p.param.name; });

// A closed line is not silence: the notice read that finds it says so once, at once, and
// nothing afterwards waits, sends or shows anything until the port is opened again.
TEST_F(LinkOnSimulator, TheLineClosingMidRunIsReportedOnceAndEndsEveryExchangeAtOnce) {
  Plug();
  ASSERT_TRUE(adapter->AddFault("hangup"));
  ASSERT_TRUE(link.SetMemoryLength(3));
  ASSERT_TRUE(link.StartSampling());
  unsigned char a = 0, b = 0;
  // The notice sent before the line closed is still delivered; LineClosed turns true only when a
  // later read meets the closure.
  ASSERT_TRUE(link.ReadNotice(&a, &b));
  EXPECT_EQ(b, 2);
  EXPECT_FALSE(link.LineClosed());
  EXPECT_FALSE(link.ReadNotice(&a, &b)) << "the completion never comes";
  EXPECT_TRUE(link.LineClosed());
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{LineClosedText(L"TG")});

  // Taken after the closure was reported: the virtual clock must stand still from here, so a wait
  // inside one of the six calls would show.
  const Millis closedAt = clock.Now();
  std::vector<double> volts(8192, -1);
  double v0 = 0, v1 = 0;
  EXPECT_FALSE(link.ReadNotice(&a, &b));
  EXPECT_FALSE(link.StopSampling());
  EXPECT_FALSE(link.ReadSamples(0, volts.data(), 8192));
  EXPECT_FALSE(link.ReadSingleSample(&v0, &v1));
  EXPECT_FALSE(link.SetTriggerSource(1));
  EXPECT_FALSE(link.WriteDaValue(0, 100));
  EXPECT_EQ(clock.Now(), closedAt) << "no exchange waited on the closed line";
  EXPECT_EQ(BoxTexts().size(), 1u) << "no line-status boxes, no send error";
  EXPECT_EQ(adapter->Commands(), (Commands{"ML3\r", "TG\r"}));
  EXPECT_DOUBLE_EQ(volts[0], -1);

  // The adapter comes back on a fresh open, and so do the reports.
  link.ClosePort();
  // Closing and reopening clears the closed mark, and the same adapter answers again.
  ASSERT_TRUE(link.OpenPort(adapter->DeviceName().c_str()));
  EXPECT_FALSE(link.LineClosed());
  EXPECT_TRUE(link.ReadSingleSample(&v0, &v1));
}

TEST_F(LinkOnSimulator, ALineClosedDuringABlockIsReportedAsClosedNotAsATimeOut) {
  Plug();
  ASSERT_TRUE(adapter->AddFault("short:BB0"));  // half the block, then the line closes
  // Both faults act on the same command. The short block alone would be shown as a time-out, as in
  // block_stops_short; the hangup makes it a closed line.
  ASSERT_TRUE(adapter->AddFault("hangup:BB0"));
  std::vector<double> volts(1024, -1);
  EXPECT_FALSE(link.ReadSamples(0, volts.data(), 1024));
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{LineClosedText(L"BBn")});
  EXPECT_FALSE(link.StopSampling());
  EXPECT_EQ(BoxTexts().size(), 1u);
}

// A block that announces fewer samples than the memory holds still reads as TRUE (the page
// relies on that); the count converted tells the caller how many came.
TEST_F(LinkOnSimulator, ReadSamplesTellsHowManySamplesItConverted) {
  // converted is the smaller of what the block announces and what the caller's array holds.
  // Without a samples value the truncation leaves half: 1024 of the 2048 at length 1.
  struct Case {
    std::string fault;
    int memoryLength;
    unsigned short capacity;
    int converted;
  } cases[] = {
      {"", 0, 1024, 1024},
      {"truncate:BB0,samples=0", 0, 1024, 0},
      {"truncate:BB0,samples=1", 0, 1024, 1},
      {"truncate:BB0,samples=2", 0, 1024, 2},
      {"truncate:BB0", 1, 2048, 1024},
      {"", 1, 100, 100},  // no more than the caller holds
  };
  for (const Case& c : cases) {
    Plug();
    if (!c.fault.empty()) {
      ASSERT_TRUE(adapter->AddFault(c.fault));
    }
    adapter->SetSignal(0, Signal::Constant(2.45));
    ASSERT_TRUE(link.SetMemoryLength(c.memoryLength));
    ASSERT_TRUE(link.StartSampling());
    unsigned char a = 0, b = 0;
    while (link.ReadNotice(&a, &b) && b != 3) {
    }
    std::vector<double> volts(c.capacity, -1);
    // -1 tells a count that was never written from a true count of 0.
    int converted = -1;
    EXPECT_TRUE(link.ReadSamples(0, volts.data(), c.capacity, &converted)) << c.fault;
    EXPECT_EQ(converted, c.converted) << c.fault;
    // This guard and the next keep the index in range: a count of 0 has no last sample, and a full
    // array has no element after it.
    if (c.converted > 0) {
      EXPECT_DOUBLE_EQ(volts[c.converted - 1], 2.45) << c.fault;
    }
    if (c.converted < c.capacity) {
      EXPECT_DOUBLE_EQ(volts[c.converted], -1) << c.fault;
    }
    // The link lets go of the port before its adapter is destroyed, and the next case starts on a
    // new adapter without this one's fault.
    link.ClosePort();
    adapter.reset();
  }
  EXPECT_TRUE(BoxTexts().empty());
}

// An adapter that drips its block a byte at a time, each within the one-second read time-out,
// is given twice the block's wire time plus two seconds, then reported as a time-out.
TEST_F(LinkOnSimulator, ADrippingBlockTimesOutWithinItsLimit) {
  struct Case {
    int memoryLength;
    // At length 0 the block is 2051 bytes, 178.04 ms rounded up to 179, so the limit is 2358 ms;
    // at length 4 it is 32771 bytes, 2845 ms, and the limit is 7690 ms.
    Millis limit;  // 2 x (2N + 3 bytes at 11,520 a second) + 2 s
  } cases[] = {{0, 2 * 179 + 2000}, {4, 2 * 2845 + 2000}};
  for (const Case& c : cases) {
    Plug();
    // At one byte every 990 ms no single read times out, and even 2051 bytes would take over half
    // an hour, so only a limit on the whole block ends the read.
    ASSERT_TRUE(adapter->AddFault("chunks:BB0,size=1,gap=990"));
    ASSERT_TRUE(link.SetMemoryLength(c.memoryLength));
    // The array is the same size in both cases, so the shorter limit at length 0 follows from the
    // memory length, not from the room offered.
    std::vector<double> volts(16384, -1);
    const Millis start = clock.Now();
    EXPECT_FALSE(link.ReadSamples(0, volts.data(), 16384));
    EXPECT_GE(clock.Now() - start, c.limit);
    EXPECT_LE(clock.Now() - start, c.limit + 1000);
    // The recorder keeps the boxes of both cases, so the latest is compared here and the total
    // after the loop.
    EXPECT_EQ(BoxTexts().back(), TimeoutText(L"BBn"));
    link.ClosePort();
    adapter.reset();
  }
  EXPECT_EQ(BoxTexts().size(), 2u);
}

struct ConnectCase {
  std::string name;
  Model model;
  std::string fault;
  BOOL result;
  AdapterModel identified;
  Commands sent;
  std::vector<std::wstring> boxes;
};

void PrintTo(const ConnectCase& c, std::ostream* os) { *os << c.name; }

class Connecting : public LinkOnSimulator, public testing::WithParamInterface<ConnectCase> {};

// Connect finds the simulated adapter through the real port finder and its driver entry.
TEST_P(Connecting, IdentifiesTheAdapterOrSaysWhyNot) {
  const ConnectCase& c = GetParam();
  // Plug is not used, because Connect has to find and open the port itself; the adapter is only
  // created, with port number 8 to be found.
  adapter = std::make_unique<InProcessAdapter>(InProcessOptions{.model = c.model, .port = 8});
  if (!c.fault.empty()) {
    ASSERT_TRUE(adapter->AddFault(c.fault));
  }
  int port = -1;
  AdapterModel model = -1;
  EXPECT_EQ(link.Connect(&port, &model), c.result);
  // The port number is handed back even when Connect returns FALSE, since the port was found
  // before the exchange failed.
  EXPECT_EQ(port, 8);
  EXPECT_EQ(link.m_portNumber, 8);
  EXPECT_EQ(link.m_model, c.identified);
  EXPECT_EQ(adapter->Commands(), c.sent);
  EXPECT_EQ(BoxTexts(), c.boxes);
  EXPECT_NE(link.m_hPort, nullptr) << "the port stays open after every one of these";
}

// The full exchange in order; a failed identification stops it before RM1.
const Commands kConnect = {"RS\r", "QU\r", "RM1\r"};

// An identification cut to 23 bytes still holds the name and is accepted; cut to 20 it is a
// response error, and with no bytes at all a time-out. A line closed after RS is reported against
// QU, although the adapter never received QU. A refused RM1 shows a box but Connect still
// succeeds, while an unanswered one makes it fail with the model already identified.
INSTANTIATE_TEST_SUITE_P(
    Cases, Connecting,
    testing::Values(ConnectCase{"mx10", Model::kMx10, "", TRUE, ADAPTER_KRV_MX10, kConnect, {}},
                    ConnectCase{"ai10", Model::kAi10, "", TRUE, ADAPTER_KRV_AI10, kConnect, {}},
                    ConnectCase{"ao10", Model::kAo10, "", TRUE, ADAPTER_KRV_AO10, kConnect, {}},
                    ConnectCase{"identification_in_part",
                                Model::kAo10,
                                "short:QU,keep=23",
                                TRUE,
                                ADAPTER_KRV_AO10,
                                kConnect,
                                {}},
                    ConnectCase{"identification_cut_in_the_name",
                                Model::kAo10,
                                "short:QU,keep=20",
                                FALSE,
                                ADAPTER_KRV_MX10,
                                {"RS\r", "QU\r"},
                                {ResponseErrorText(L"QU")}},
                    ConnectCase{"no_identification",
                                Model::kAi10,
                                "silent:QU",
                                FALSE,
                                ADAPTER_KRV_MX10,
                                {"RS\r", "QU\r"},
                                {TimeoutText(L"QU")}},
                    ConnectCase{"line_gone_after_reset",
                                Model::kMx10,
                                "hangup:RS",
                                FALSE,
                                ADAPTER_KRV_MX10,
                                {"RS\r"},
                                {LineClosedText(L"QU")}},
                    ConnectCase{"rm1_refused",
                                Model::kAi10,
                                "status:RM1",
                                TRUE,
                                ADAPTER_KRV_AI10,
                                kConnect,
                                {ResponseErrorText(L"RM1")}},
                    ConnectCase{"rm1_unanswered",
                                Model::kAi10,
                                "silent:RM1",
                                FALSE,
                                ADAPTER_KRV_AI10,
                                kConnect,
                                {TimeoutText(L"RM1")}}),
    [](const testing::TestParamInfo<ConnectCase>& p) { return p.param.name; });

}  // namespace
}  // namespace krv::sim

/*
 * Sends command bytes to a simulated adapter at chosen times and checks which answer bytes the
 * host can read, and when. Receive queues answers, Available and NextArrival look ahead, and Read
 * takes out what has arrived, so each read changes what the next one finds. Wire pacing spaces the
 * bytes at 115200 baud; instant pacing leaves only the delays that faults or the engine add.
 * Faults are parsed from text and change answers before the host or an observer sees them.
 */
#include "sim/simulator.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace krv::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes B(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Takes everything that has arrived by now. Read fills the buffer first, then its return value
// trims it.
Bytes ReadAll(Simulator& sim, Millis now) {
  Bytes out(sim.Available(now));
  out.resize(sim.Read(out, now));
  return out;
}

// A text that fails to parse marks the test as failed but yields a default Fault, so the error is
// never dereferenced.
Fault F(std::string_view text) {
  auto fault = Fault::Parse(text);
  EXPECT_TRUE(fault) << text << ": " << ErrorMessageOf(fault);
  return fault ? *fault : Fault{};
}

TEST(Wire, PacesABlockAtElevenThousandFiveHundredTwentyBytesASecond) {
  Simulator sim(Model::kMx10, Pacing::kWire);
  sim.Receive(B("ML4\r"), 0);
  EXPECT_EQ(ReadAll(sim, 10).size(), 2u);
  sim.Receive(B("BB0\r"), 1000);
  EXPECT_EQ(sim.Available(1000), 0u);
  EXPECT_EQ(sim.NextArrival(), 1001);  // the first byte takes 86.8 us
  EXPECT_EQ(sim.Available(2000), 11520u);
  // Only whole bytes count: 2.844 s x 11520 = 32762.88. One millisecond later the rate would allow
  // 32774, but the block ends at 32771, which is 3 header bytes and 16384 two-byte samples.
  EXPECT_EQ(sim.Available(3844), 32762u);
  EXPECT_EQ(sim.Available(3845), 32771u);  // 32771 bytes x 10 bits at 115200 baud: 2.845 s
}

TEST(Wire, OnAMicrosecondClockAnAnswerLeavesTheMomentItsCommandIsIn) {
  Simulator sim(Model::kMx10, Pacing::kWire);
  sim.ReceiveUs(B("ML0\r"), 5'700);  // late in millisecond 5
  EXPECT_EQ(sim.NextArrivalUs(), 5'787);  // 86.8 us a byte, rounded up
  Bytes two(2);
  // The first byte is complete at 5'786.8 and the second at 5'873.6, so one microsecond before
  // 5'787 there is nothing to read.
  EXPECT_EQ(sim.ReadUs(two, 5'786), 0u);
  EXPECT_EQ(sim.ReadUs(two, 5'874), 2u) << "not at 6'174, as whole milliseconds would have it";
  EXPECT_EQ(sim.NextArrival(), std::nullopt);
  sim.ReceiveUs(B("BB0\r"), 10'000);
  EXPECT_EQ(sim.NextArrival(), 11) << "the millisecond clock rounds up";
  Bytes block(2051);
  // The last byte is complete 178'038.19 us after the command, so it is still missing here.
  EXPECT_EQ(sim.ReadUs(block, 10'000 + 178'038), 2050u);
  EXPECT_EQ(sim.ReadUs(block, 10'000 + 178'039), 1u);  // 2051 bytes: 178.039 ms
}

TEST(Wire, InstantPacingDeliversAtOnceAndKeepsOrder) {
  Simulator sim(Model::kMx10, Pacing::kInstant);
  // Splits the 40-byte QU answer into 30 bytes at once and 10 bytes 400 ms later.
  sim.AddFault(F("chunks:QU,size=30,gap=400"));
  sim.Receive(B("QU\rRM1\r"), 0);
  EXPECT_EQ(ReadAll(sim, 0).size(), 30u);
  EXPECT_EQ(sim.NextArrival(), 400);
  Bytes rest = ReadAll(sim, 400);
  ASSERT_EQ(rest.size(), 12u);  // the RM1 status waits behind the late piece
  EXPECT_EQ(rest[10], 0x00);
  EXPECT_EQ(rest[11], 0x00);
}

TEST(Wire, AResetDropsWhatTheHostHasNotReadYet) {
  Simulator sim(Model::kMx10, Pacing::kWire);
  sim.Receive(B("ML4\rBB0\r"), 0);
  // Half a second carries about 5760 bytes, so most of the 32771-byte block is still queued when
  // the reset comes.
  EXPECT_GT(ReadAll(sim, 500).size(), 5000u);
  EXPECT_GT(sim.Available(1000), 5000u);
  sim.Receive(B("RS\rRM1\r"), 1000);
  EXPECT_EQ(sim.resets(), 1u);
  EXPECT_EQ(ReadAll(sim, 5000), (Bytes{0, 0})) << "only the answer after the reset";
}

TEST(Wire, DropsWhatAFullTransmitBufferCannotHold) {
  Simulator sim(Model::kMx10, Pacing::kWire);
  sim.Receive(B("ML4\r"), 0);
  std::string flood;
  for (int i = 0; i < 100; ++i) flood += "BB1\r";
  // Sent in one call at time 0, so the wire has no time to drain between commands.
  sim.Receive(B(flood), 0);
  std::size_t total = 0;
  for (Millis t = 0; t <= 200'000; t += 10'000) total += ReadAll(sim, t).size();
  // The two extra bytes leave room for the ML4 status. The lower bound shows that an overflow does
  // not empty the whole buffer.
  EXPECT_LE(total, Wire::kCapacity + 2);
  EXPECT_GT(total, Wire::kCapacity / 2);
}

// One row of the fault table. Reading consumes bytes, so each entry in reads holds only what is
// new since the entry before, and an empty entry proves that nothing came. The map keeps the
// moments in ascending order.
struct FaultCase {
  std::string name;
  std::vector<std::string> faults;
  std::string commands;           // sent at t = 0
  std::map<Millis, Bytes> reads;  // what the host has at each moment, read then
};

// googletest finds this by argument-dependent lookup and prints the name in place of the raw
// bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class Faults : public testing::TestWithParam<FaultCase> {};

TEST_P(Faults, ChangeWhatTheHostReceives) {
  const FaultCase& c = GetParam();
  Simulator sim(Model::kMx10, Pacing::kInstant);
  // Zero volts on both channels makes every sample code 0, which is what Block() expects.
  sim.engine().SetSignal(0, Signal::Constant(0.0));
  sim.engine().SetSignal(1, Signal::Constant(0.0));
  for (const std::string& text : c.faults) sim.AddFault(F(text));
  sim.Receive(B(c.commands), 0);
  for (const auto& [at, bytes] : c.reads) EXPECT_EQ(ReadAll(sim, at), bytes) << "at " << at;
}

Bytes Id() {
  // 29 characters, padded with zeros to the fixed 40 bytes of a QU answer.
  Bytes id = B("VELMOR DEVICES KRV-MX10 V1.02");
  id.resize(40, 0);
  return id;
}
// Half-open range: needs from <= to <= b.size().
Bytes Slice(const Bytes& b, std::size_t from, std::size_t to) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
               b.begin() + static_cast<std::ptrdiff_t>(to));
}
Bytes Head(const Bytes& b, std::size_t n) { return Slice(b, 0, n); }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
// Expected block with all samples zero: 0x20, then the total length, header included, high byte
// first. Block(10) has length 23 and starts 20 00 17. The length must fit 16 bits, so samples may
// be at most 32766.
Bytes Block(int samples) {
  Bytes b = {0x20, static_cast<std::uint8_t>((2 * samples + 3) >> 8),
             static_cast<std::uint8_t>((2 * samples + 3) & 0xFF)};
  b.resize(2 * static_cast<std::size_t>(samples) + 3, 0);
  return b;
}

// Unfaulted, RM1 answers 00 00, and TG answers 02 01 followed by the notices 02 02 at once and 02
// 03 after 2 ms. Left without options, status puts 00 01 in place of the answer, and short and
// truncate keep half: 20 of 40 bytes, 512 of 1024 samples. A truncated block carries the length of
// what is left, so its header still agrees with its data. Hangup cases read again later to show
// that nothing more arrives.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Faults,
    testing::Values(
        FaultCase{"none", {}, "RM1\rQU\r", {{0, Cat({{0, 0}, Id()})}}},
        FaultCase{"silent_target", {"silent:RM1"}, "RM1\rQU\r", {{0, Id()}}},
        FaultCase{"silent_family", {"silent:TS"}, "TS3\rTS1\rRM1\r", {{0, {0, 0}}}},
        FaultCase{"silent_everything", {"silent"}, "RM1\rTG\r", {{0, {}}, {100, {}}}},
        FaultCase{"silent_notices_only",
                  {"silent:notice"},
                  "TG\rHL\r",
                  {{0, {0x02, 0x01, 0, 0}}, {100, {}}}},
        FaultCase{"status_default", {"status:RM1"}, "RM1\r", {{0, {0x00, 0x01}}}},
        FaultCase{"status_code", {"status:TG,code=ff07"}, "TG\r", {{0, {0xFF, 0x07, 0x02, 0x02}}}},
        FaultCase{"status_replaces_a_long_answer", {"status:QU"}, "QU\r", {{0, {0x00, 0x01}}}},
        FaultCase{"status_times", {"status:RM1,times=1"}, "RM1\rRM1\r", {{0, {0, 1, 0, 0}}}},
        FaultCase{"short_half", {"short:QU"}, "QU\r", {{0, Head(Id(), 20)}}},
        FaultCase{"short_keep", {"short:RM1,keep=1,times=1"}, "RM1\rRM1\r", {{0, {0, 0, 0}}}},
        FaultCase{"short_keep_none", {"short:QP,keep=0"}, "QP1\rRM1\r", {{0, {0, 0}}}},
        FaultCase{"chunks",
                  {"chunks:QU,size=16,gap=300"},
                  "QU\r",
                  {{0, Head(Id(), 16)},
                   {299, {}},
                   {300, Slice(Id(), 16, 32)},
                   {600, Slice(Id(), 32, 40)}}},
        FaultCase{
            "notice_after_answer", {"notice:RM1,times=1"}, "RM1\rRM1\r", {{0, {0, 0, 2, 2, 0, 0}}}},
        FaultCase{
            "notice_code", {"notice:TG,code=0204"}, "TG\r", {{0, {2, 1, 2, 4, 2, 2}}, {2, {2, 3}}}},
        FaultCase{"truncate", {"truncate:BB0,samples=10"}, "BB0\r", {{0, Block(10)}}},
        FaultCase{"truncate_family_default_half", {"truncate:BB"}, "BB0\r", {{0, Block(512)}}},
        FaultCase{"truncate_only_blocks", {"truncate"}, "RM1\r", {{0, {0, 0}}}},
        FaultCase{"hangup_after_answer", {"hangup:RM1"}, "RM1\rQU\r", {{0, {0, 0}}, {1, {}}}},
        FaultCase{"hangup_mid_run", {"hangup"}, "RM1\rTG\r", {{0, {0, 0, 2, 1, 2, 2}}, {100, {}}}},
        FaultCase{"two_faults_in_order",
                  {"short:QU,keep=30", "notice:QU"},
                  "QU\r",
                  {{0, Cat({Head(Id(), 30), {2, 2}})}}}),
    [](const testing::TestParamInfo<FaultCase>& p) { return p.param.name; });

TEST(Faults, HangupClosesTheLineUntilTheAdapterIsReplugged) {
  Simulator sim(Model::kMx10, Pacing::kWire);
  sim.AddFault(F("hangup:TG,times=1"));
  sim.Receive(B("ML2\rTG\r"), 0);
  // The line stays open until the queued answers are out: four bytes take 347 us, so the hangup
  // shows only after the read at 1 ms.
  EXPECT_FALSE(sim.HungUp());
  EXPECT_EQ(sim.NextArrival(), 1);
  EXPECT_EQ(ReadAll(sim, 1).size(), 4u);  // both answers made it before the line closed
  EXPECT_TRUE(sim.HungUp());
  sim.Receive(B("HL\r"), 10);
  EXPECT_EQ(sim.Available(5000), 0u);
  EXPECT_EQ(sim.NextArrival(), std::nullopt);

  // Replugging resets the engine but keeps the fault and its used-up count, so the second TG is
  // answered normally.
  sim.Replug();
  EXPECT_FALSE(sim.HungUp());
  EXPECT_EQ(sim.engine().state().memoryLength, 0) << "a replugged adapter starts afresh";
  sim.Receive(B("TG\r"), 6000);
  EXPECT_EQ(ReadAll(sim, 6001), (Bytes{2, 1, 2, 2}));
  EXPECT_FALSE(sim.HungUp()) << "the fault struck its one time";
}

TEST(Faults, ObserverSeesWhatWasActuallySent) {
  Simulator sim(Model::kMx10, Pacing::kInstant);
  sim.AddFault(F("short:QU,keep=3"));
  std::vector<Output> seen;
  sim.SetObserver([&](const Output& o) { seen.push_back(o); });
  sim.Receive(B("RS\rQU\rTG\r"), 0);
  // Three commands and one notice. RS is reported although its answer is empty, and TG's second
  // notice is not due until 2 ms later.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].name, "RS");
  EXPECT_TRUE(seen[0].answer.empty());
  EXPECT_EQ(seen[1].command, B("QU\r"));
  EXPECT_EQ(seen[1].answer, B("VEL"));
  EXPECT_EQ(seen[2].name, "TG");
  EXPECT_TRUE(seen[3].IsNotice());
}

TEST(FaultText, RefusesWhatItCannotMean) {
  // Besides malformed text, this covers options of another kind (silent with gap), targets that
  // make no sense (truncate on QU, which sends no block), and values without effect (times=0).
  for (std::string text : {"", "flaky", "short:", "status:RM1,code=0000", "status,code=12",
                           "notice:notice", "truncate:QU", "chunks:BB0,size=0", "short,keep=-1",
                           "silent,gap=3", "chunks,gap=x", "hangup:TG,times=0"}) {
    auto parsed = Fault::Parse(text);
    EXPECT_FALSE(parsed) << text;
    EXPECT_FALSE(ErrorMessageOf(parsed).empty()) << text;
  }
}

TEST(FaultText, TargetsMatchACommandOrItsFamily) {
  Fault f = F("silent:ts");
  EXPECT_EQ(f.target, "TS");
  // The fields are time, name, command and answer; matching is tried with names alone varying.
  auto out = [](std::string name) { return Output{0, name, B(name + "\r"), {0, 0}}; };
  EXPECT_TRUE(f.Matches(out("TS3")));
  EXPECT_TRUE(f.Matches(out("TS")));
  // A family name covers itself and one digit after it, not two; a target with its own digit, such
  // as QP1, matches just that command.
  EXPECT_FALSE(f.Matches(out("TS33")));
  EXPECT_FALSE(f.Matches(out("TG")));
  EXPECT_FALSE(F("silent:QP1").Matches(out("QP2")));
}

// Each refused row differs from the accepted ones in a single setting: speed, data bits, parity or
// stop bits. The last two flags do not matter, as the second row shows.
TEST(Line, AdapterUnderstandsOnly115200EightNoneOne) {
  struct Case {
    LineSettings line;
    bool understood;
  } cases[] = {
      {{115200, 8, 0, 0, true, true}, true},  {{115200, 8, 0, 0, false, false}, true},
      {{9600, 8, 0, 0, true, true}, false},   {{115200, 7, 0, 0, true, true}, false},
      {{115200, 8, 2, 0, true, true}, false}, {{115200, 8, 0, 2, true, true}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(AdapterUnderstands(c.line), c.understood);
}

}  // namespace
}  // namespace krv::sim

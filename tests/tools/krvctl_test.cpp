// krvctl run in-process against the simulated adapter, found through the real port finder,
// on the virtual clock.
#include "tools/krvctl/krvctl.h"

#include <gtest/gtest.h>

#include "krv/version.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "sim/inprocess_adapter.h"
#include "tests/support/temp_root.h"
#include "tests/support/text_lines.h"
#include "tools/krvctl/da.h"

namespace krv::krvctl {
namespace {

using sim::InProcessAdapter;
using test::Lines;
using sim::Model;
using sim::Signal;
using Commands = std::vector<std::string>;

// What a new connection sends, in this order, before the command's own work. `info` sends nothing
// beyond it, and a connection that fails early stops inside the list: with "QU" silent, only "RS"
// and "QU" go out.
const Commands kConnect = {"RS\r", "QU\r", "RM1\r"};

// The full list expected of a run that connects once: the connection's commands, then `more`. A
// second connection within the run would add another "RS" and fail the comparison.
Commands Then(Commands more) {
  Commands all = kConnect;
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

// Calls krvctl's Run function inside the test process, with string streams for its output and a
// virtual clock for its waits. No adapter exists until a test calls Plug, which the tests of a
// missing adapter and of the help text rely on.
class Krvctl : public testing::Test {
 protected:
  // Plugs in a fresh adapter with no faults set and no commands recorded. Channel 0 reads a steady
  // 1.0 V and channel 1 a steady 0.5 V, so a mix-up of the channels shows in the output. Without
  // an argument the line is instant; `Plug({})` takes the options' own defaults instead.
  void Plug(sim::InProcessOptions options = {.pacing = sim::Pacing::kInstant}) {
    adapter.reset();  // one adapter at a time holds the port
    adapter = std::make_unique<InProcessAdapter>(options);
    adapter->SetSignal(0, Signal::Constant(1.0));
    adapter->SetSignal(1, Signal::Constant(0.5));
  }
  // Returns the exit status and leaves in `out` and `err` only what this run printed. The
  // adapter's command list is not cleared here: it grows over the runs of a test until
  // ClearReceived or a new Plug.
  int Run(std::vector<std::string> args) {
    out.str("");
    err.str("");
    args.insert(args.begin(), "krvctl");
    return krvctl::Run(args, out, err);
  }

  // Members are destroyed in reverse order, so the adapter goes before the virtual clock and the
  // clock before the temporary root.
  test::TempRoot root;
  ScopedVirtualClock clock{1000};
  std::unique_ptr<InProcessAdapter> adapter;
  std::ostringstream out, err;
};

TEST_F(Krvctl, InfoNamesThePortAndModelThePortFinderFound) {
  Plug({.model = Model::kAi10, .port = 9});
  EXPECT_EQ(Run({"info"}), 0) << err.str();
  EXPECT_EQ(out.str(), "port 9\nmodel KRV-AI10\n");
  // The exact list shows that naming the model takes no command beyond the connection itself.
  EXPECT_EQ(adapter->Commands(), kConnect);
}

TEST_F(Krvctl, ReadPrintsBothChannels) {
  Plug();
  EXPECT_EQ(Run({"read"}), 0) << err.str();
  EXPECT_EQ(out.str(), "ch0 1.000v\nch1 0.500v\n");
  // One "CB2" brings both channels; there is no command for each.
  EXPECT_EQ(adapter->Commands(), Then({"CB2\r"}));
}

TEST_F(Krvctl, ReadRepeatsAtTheIntervalOnOneConnection) {
  Plug();
  const Millis start = clock.Now();
  EXPECT_EQ(Run({"read", "--repeat", "3", "--interval", "2.5"}), 0) << err.str();
  EXPECT_EQ(out.str(), "ch0 1.000v\nch1 0.500v\nch0 1.000v\nch1 0.500v\nch0 1.000v\nch1 0.500v\n");
  // "RS", "QU" and "RM1" stand once at the front, so the three readings share a connection.
  EXPECT_EQ(adapter->Commands(), Then({"CB2\r", "CB2\r", "CB2\r"}));
  // Two waits of 2.5 s make 5000 ms. A third wait, after the last reading, would make 7500 ms and
  // break the upper bound below.
  EXPECT_GE(clock.Now() - start, 5000) << "two intervals between three readings";
  EXPECT_LT(clock.Now() - start, 6000);
  EXPECT_EQ(Run({"read", "--repeat", "0"}), 2) << "a usage error";
}

// With --repeat the number goes between the stem and the extension, so "run.csv" becomes
// "run-1.csv" and "run-2.csv", and a file with the plain name must not appear.
TEST_F(Krvctl, CaptureRepeatsIntoNumberedFiles) {
  Plug();
  const std::filesystem::path csv = root.path() / "run.csv";
  EXPECT_EQ(Run({"capture", "--repeat", "2", "--csv", csv.string()}), 0) << err.str();
  EXPECT_TRUE(std::filesystem::exists(root.path() / "run-1.csv"));
  EXPECT_TRUE(std::filesystem::exists(root.path() / "run-2.csv"));
  EXPECT_FALSE(std::filesystem::exists(csv));
  int runs = 0;
  // Each comparison adds 1 or 0. "TG" starts an untriggered run, so the sum is the number of runs
  // the adapter was asked for.
  for (const std::string& c : adapter->Commands()) runs += c == "TG\r";
  EXPECT_EQ(runs, 2);
}

TEST_F(Krvctl, CaptureByDefaultIsChannelZeroWith1024SamplesAndNoTrigger) {
  Plug({});  // paced at the wire rate
  EXPECT_EQ(Run({"capture"}), 0) << err.str();
  // Every setting is sent even when it has its default value. "TG" starts the run, "BB0" fetches
  // the block of channel 0, and a capture that succeeds closes with "HL" and "QU".
  EXPECT_EQ(adapter->Commands(),
            Then({"AD0\r", "SC1\r", "SK0\r", "SU0\r", "ML0\r", "TS0\r", "TG\r", "BB0\r", "HL\r",
                  "QU\r"}));
  std::vector<std::string> csv = Lines(out.str());
  // 13 header lines, then one row for each sample: sample n stands at csv[13 + n], so the last
  // one, 1023, is at csv[1036].
  ASSERT_EQ(csv.size(), 13u + 1024u);
  EXPECT_EQ(csv[0], "# krvctl capture");
  // The rate is the inverse of the period: 1 / 1.02 us = 980392.1568627451 Hz.
  EXPECT_EQ(csv[8], "# samplerate: 980392.1568627451 Hz");
  EXPECT_EQ(csv[10], "# adapter: VELMOR DEVICES KRV-MX10 V1.02");
  EXPECT_EQ(csv[11], "# program: " + VersionLine("krvctl"));
  EXPECT_EQ(csv[12], "index,time_s,volts");
  EXPECT_EQ(csv[13], "0,0.000000000,1.000001");
  // 1023 periods of 1.02 us are 1043.46 us, written in seconds with nine decimals. The first
  // sample is at time 0, so the last one lies one period short of 1024 periods.
  EXPECT_EQ(csv[1036], "1023,0.001043460,1.000001");
  EXPECT_EQ(Lines(err.str()),
            (std::vector<std::string>{"capture: channel 0, 1024 samples every 1.02 us, trigger off",
                                      "sampling", "complete", "read 1024 samples of channel 0"}));
}

TEST_F(Krvctl, CaptureWithoutHeaderPrintsOnlyTheRows) {
  Plug();
  EXPECT_EQ(Run({"capture", "--no-header", "--period", "5.1", "--unit", "ms"}), 0) << err.str();
  std::vector<std::string> csv = Lines(out.str());
  ASSERT_EQ(csv.size(), 1024u);
  EXPECT_EQ(csv[0], "0,0.000000000,1.000001");
  // The period is in ms here, but the time column stays in seconds: 1023 x 5.1 ms = 5217.3 ms =
  // 5.2173 s.
  EXPECT_EQ(csv[1023], "1023,5.217300000,1.000001");
}

TEST_F(Krvctl, CaptureSendsEverySettingAndWritesTheCsvFile) {
  Plug();
  // A trigger has to arrive, since this run is armed and would otherwise end with the time limit.
  adapter->TriggerAfter(3000);
  std::filesystem::path csv = root.path() / "block.csv";
  EXPECT_EQ(
      Run({"capture", "--channel", "1", "--samples", "2048", "--period", "20.4", "--unit", "ms",
           "--trigger", "gpio-falling", "--input", "differential", "--csv", csv.string()}),
      0)
      << err.str();
  // Each option differs from its default, so each digit differs from the default capture's list.
  // The gpio trigger adds "GB0", the same kind of port mode command that `gpio get` sends before
  // it reads. A triggered run starts with "TE" instead of "TG", and "BB1" asks for channel 1.
  EXPECT_EQ(adapter->Commands(), Then({"AD1\r", "SC2\r", "SK1\r", "SU1\r", "ML1\r", "GB0\r",
                                       "TS6\r", "TE\r", "BB1\r", "HL\r", "QU\r"}));
  // With --csv the rows go to the file alone.
  EXPECT_EQ(out.str(), "");
  std::ifstream file(csv);
  std::stringstream text;
  text << file.rdbuf();
  std::vector<std::string> rows = Lines(text.str());
  ASSERT_EQ(rows.size(), 13u + 2048u);
  EXPECT_EQ(rows[10], "# adapter: VELMOR DEVICES KRV-MX10 V1.02");
  // Row 2060 is 13 header lines plus sample 2047, at 2047 x 20.4 ms = 41.7588 s. The value near
  // 0.5 V shows that the block came from channel 1.
  EXPECT_EQ(rows[2060], "2047,41.758800000,0.499982");
  EXPECT_NE(err.str().find("armed: waiting for the trigger\nsampling\ncomplete\n"),
            std::string::npos)
      << err.str();
}

// One way for a command to fail, run by KrvctlFails on a fresh adapter. `sent` is the whole list
// of commands, so it also pins where krvctl gave up.
struct FailureCase {
  std::string name;
  Model model;
  // In the form AddFault takes; empty for a healthy adapter, where the model or the missing
  // trigger causes the failure.
  std::string fault;
  std::vector<std::string> args;
  Commands sent;
  std::string message;  // on stderr
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailureCase. Without it a failing case would be listed as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class KrvctlFails : public Krvctl, public testing::WithParamInterface<FailureCase> {};

TEST_P(KrvctlFails, WithAMessageAndExitOne) {
  const FailureCase& c = GetParam();
  Plug({.model = c.model, .pacing = sim::Pacing::kInstant});
  if (!c.fault.empty()) {
    // A fault text that AddFault refuses stops the test here; otherwise the run would meet a
    // healthy adapter and fail for a misleading reason.
    ASSERT_TRUE(adapter->AddFault(c.fault));
  }
  EXPECT_EQ(Run(c.args), 1);
  EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
  EXPECT_EQ(adapter->Commands(), c.sent);
}

const Commands kCaptureSettings = {"AD0\r", "SC1\r", "SK0\r", "SU0\r", "ML0\r"};
// The commands of a default capture that got through all its settings; `more` begins with the
// trigger setting.
Commands Captured(Commands more) {
  Commands all = Then(kCaptureSettings);
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

// Refusals over the model come after a full connection. A bad answer to a setting stops at that
// command without "HL", as no run has started; once a run was started, these failures send "HL"
// but not the closing "QU". In the last case 1 V is code 1685, hex 0695, sent as the two bytes 06
// 95; no "CB2" follows, since a failed command keeps the later ones on the line from running.
INSTANTIATE_TEST_SUITE_P(
    Cases, KrvctlFails,
    testing::Values(
        FailureCase{"read_on_ao10",
                    Model::kAo10,
                    "",
                    {"read"},
                    kConnect,
                    "krvctl: the KRV-AO10 has no A/D inputs"},
        FailureCase{"capture_on_ao10",
                    Model::kAo10,
                    "",
                    {"capture"},
                    kConnect,
                    "krvctl: the KRV-AO10 has no A/D inputs"},
        FailureCase{"adc_mode_on_ao10",
                    Model::kAo10,
                    "",
                    {"gpio", "mode", "A", "adc"},
                    kConnect,
                    "krvctl: the KRV-AO10 has no A/D input on port A"},
        FailureCase{"da_on_ai10",
                    Model::kAi10,
                    "",
                    {"da", "0", "1"},
                    kConnect,
                    "krvctl: the KRV-AI10 has no D/A outputs"},
        FailureCase{"response_error",
                    Model::kMx10,
                    "status:SK",
                    {"capture"},
                    Then({"AD0\r", "SC1\r", "SK0\r"}),
                    "message box: 通信コマンド\u3000応答エラー！\r\nコマンド名： SKn コマンド"},
        FailureCase{
            "connect_time_out",
            Model::kMx10,
            "silent:QU",
            {"info"},
            {"RS\r", "QU\r"},
            "message box: 通信コマンド\u3000タイムアウトエラー！\r\nコマンド名： QU コマンド"},
        FailureCase{"rm1_refused",
                    Model::kMx10,
                    "status:RM1",
                    {"info"},
                    kConnect,
                    "コマンド名： RM1 コマンド"},
        FailureCase{"abandoned_run",
                    Model::kMx10,
                    "notice:TG,code=0204",
                    {"capture"},
                    Captured({"TS0\r", "TG\r", "HL\r"}),
                    "krvctl: the adapter abandoned the run (notice 02 04)"},
        FailureCase{"no_trigger_edge",
                    Model::kMx10,
                    "",
                    {"capture", "--trigger", "ext-rising", "--timeout", "5"},
                    Captured({"TS1\r", "TE\r", "HL\r"}),
                    "krvctl: no completion within 5 s"},
        FailureCase{"block_refused",
                    Model::kMx10,
                    "status:BB",
                    {"capture"},
                    Captured({"TS0\r", "TG\r", "BB0\r", "HL\r"}),
                    "message box: "},
        FailureCase{"first_of_two_fails",
                    Model::kMx10,
                    "silent:DB",
                    {"da", "0", "1", "read"},
                    Then({std::string("DB0 \x06\x95\r", 7)}),
                    "コマンド名： DB コマンド"}),
    [](const testing::TestParamInfo<FailureCase>& p) { return p.param.name; });

// Arguments that make no sense exit 2 with one line saying why, before anything is sent.
TEST_F(Krvctl, RefusesArgumentsThatMakeNoSenseWithExitTwo) {
  // `message` is a part of what stderr must hold; where it ends in a newline, it also pins the end
  // of the line.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"da", "0", "2.5"}, "krvctl: the output lies in 0 to 2.43 V\n"},
      {{"da", "2", "1"}, "krvctl: the channel is 0 or 1\n"},
      {{"capture", "--period", "3"}, "krvctl: no period 3\n"},
      {{"capture", "--samples", "1000"}, "krvctl: the sample count is"},
      {{"capture", "--trigger", "soon"}, "krvctl: the trigger is one of off, ext-rising"},
      {{"capture", "--unit", "s"}, "krvctl: the unit is us or ms\n"},
      {{"gpio", "mode", "B", "adc"}, "krvctl: only port A has an A/D input\n"},
      {{"gpio", "set", "C", "2"}, "krvctl: the level is 0 or 1\n"},
      {{"gpio", "get", "E"}, "krvctl: the port is A, B, C or D\n"},
      {{"capture", "--timeout", "-5"},
       "krvctl: --timeout takes a number of seconds above 0, not '-5'\n"},
      {{"capture", "--timeout", "0"}, "not '0'\n"},
      {{"capture", "--timeout", "nan"}, "not 'nan'\n"},
      {{"capture", "--timeout", "inf"}, "not 'inf'\n"},
      {{"capture", "--timeout", "-inf"}, "not '-inf'\n"},
      {{"capture", "--timeout", "1e999"}, "not '1e999'\n"},
      {{"capture", "--timeout", "5s"}, "not '5s'\n"},
      {{"capture", "--samples", "many"}, "--samples"},
      {{"capture", "--colour", "red"}, "--colour"},
  };
  // One adapter serves all the cases. Its list is never cleared, so a command sent by one case
  // would fail that case and all after it.
  Plug();
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), 2) << c.args.back();
    EXPECT_NE(err.str().find(c.message), std::string::npos) << c.args.back() << ": " << err.str();
    EXPECT_EQ(adapter->Commands(), Commands{}) << c.args.back();
  }
}

TEST_F(Krvctl, AFractionalTimeOutIsKeptAndNamed) {
  Plug();
  Millis start = clock.Now();
  EXPECT_EQ(Run({"capture", "--trigger", "cp-plus", "--timeout", "2.5"}), 1);
  EXPECT_NE(err.str().find("krvctl: no completion within 2.5 s"), std::string::npos) << err.str();
  // A limit cut to whole seconds would end after about 2000 ms and fail here; the upper bound
  // leaves room for the connection and the stop.
  EXPECT_GE(clock.Now() - start, 2'500);
  EXPECT_LE(clock.Now() - start, 4'000);
}

// The file is opened before the adapter is touched: a capture that could not be written is
// never taken.
TEST_F(Krvctl, ACsvFileThatCannotBeWrittenIsFoundBeforeTheRun) {
  Plug();
  // The missing parent folder makes the open fail even for root, whom file permissions would not
  // stop.
  std::filesystem::path csv = root.path() / "no-such-folder" / "block.csv";
  EXPECT_EQ(Run({"capture", "--csv", csv.string()}), 1);
  // The whole of stderr is compared, so not even the line describing the capture may come first.
  EXPECT_EQ(err.str(), "krvctl: cannot write " + csv.string() + ": No such file or directory\n");
  EXPECT_EQ(adapter->Commands(), Commands{});
}

// A closed line ends the run at once with the link's one message: no waiting out the time
// limit, no "HL" on a line that cannot carry it, no line-status boxes.
TEST_F(Krvctl, ALineClosedDuringTheRunEndsItAtOnceWithOneMessage) {
  Plug();
  ASSERT_TRUE(adapter->AddFault("hangup"));
  const Millis start = clock.Now();
  EXPECT_EQ(Run({"capture"}), 1);
  EXPECT_LE(clock.Now() - start, 1000);
  // The box text breaks its line with "\r\n" and Lines splits at the newline only, so the "\r"
  // stays at the end of the third entry.
  EXPECT_EQ(Lines(err.str()),
            (std::vector<std::string>{
                "capture: channel 0, 1024 samples every 1.02 us, trigger off", "sampling",
                "message box: 通信コマンド\u3000回線切断エラー！\r",
                "コマンド名： TG コマンド"}));
  EXPECT_EQ(adapter->Commands(), Captured({"TS0\r", "TG\r"}));
  EXPECT_EQ(out.str(), "");
}

// Only the samples the adapter sent are written, and a block that falls short fails.
TEST_F(Krvctl, ABlockThatFallsShortWritesOnlyWhatArrivedAndFails) {
  // `arrived` covers an empty block, a short one, the 512 samples that the fault gives when no
  // count is named, and a block just one sample short.
  struct Case {
    std::string fault;
    int arrived;
  } cases[] = {{"truncate:BB0,samples=0", 0}, {"truncate:BB0,samples=2", 2},
               {"truncate:BB0", 512}, {"truncate:BB0,samples=1023", 1023}};
  for (const Case& c : cases) {
    // A new adapter for each case, so that neither the last fault nor its recorded commands carry
    // over.
    Plug();
    ASSERT_TRUE(adapter->AddFault(c.fault));
    EXPECT_EQ(Run({"capture", "--no-header"}), 1) << c.fault;
    std::vector<std::string> rows = Lines(out.str());
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(c.arrived)) << c.fault;
    // `back()` on an empty vector is undefined, so the last row is looked at only if there is one.
    // Its index is one below the count: 512 samples end with row "511,".
    if (c.arrived > 0) {
      EXPECT_TRUE(rows.back().starts_with(std::to_string(c.arrived - 1) + ",")) << rows.back();
      EXPECT_TRUE(rows.back().ends_with(",1.000001")) << rows.back();
    }
    EXPECT_EQ(Lines(err.str()).back(),
              "krvctl: " + std::to_string(c.arrived) + " of 1024 samples arrived")
        << c.fault;
    // The adapter is still told to stop, although the block fell short.
    EXPECT_EQ(adapter->Commands(), Captured({"TS0\r", "TG\r", "BB0\r", "HL\r"})) << c.fault;
    adapter.reset();
  }
}

TEST_F(Krvctl, ATriggerThatNeverComesTimesOutOnTheVirtualClock) {
  Plug();
  Millis start = clock.Now();
  EXPECT_EQ(Run({"capture", "--trigger", "cp-plus"}), 1);
  // The filling time (1 ms) plus a minute.
  EXPECT_NE(err.str().find("no completion within 60 s"), std::string::npos) << err.str();
  // 1024 samples at 1.02 us take 1044.48 us, counted as 1 ms on top of the 60 000. The message
  // names only the 60 s.
  EXPECT_GE(clock.Now() - start, 60'001);
  EXPECT_LE(clock.Now() - start, 62'000);
}

// No Plug here, so the port finder has nothing to find and the failure comes from opening the
// port.
TEST_F(Krvctl, WithoutAnAdapterTheOpenFails) {
  EXPECT_EQ(Run({"info"}), 1);
  EXPECT_NE(err.str().find("message box: ポートのオープンに失敗しました。"), std::string::npos)
      << err.str();
  EXPECT_EQ(out.str(), "");
}

// The code is checked in three places: the printed line, the simulated output and DaCode itself.
// With 2.43 V as 4095, 0.5 V comes to 842.59 and the code is 842: the fraction is dropped, not
// rounded.
TEST_F(Krvctl, DaConvertsLikeTheDaPage) {
  struct Case {
    std::string channel, volts;
    int index;
    std::uint16_t code;
  } cases[] = {
      {"1", "1.2", 1, 2022}, {"0", "2.43", 0, 4095}, {"0", "0.5", 0, 842}, {"1", "0", 1, 0}};
  Plug();
  for (const Case& c : cases) {
    EXPECT_EQ(Run({"da", c.channel, c.volts}), 0) << err.str();
    EXPECT_EQ(out.str(), "DA" + c.channel + " code " + std::to_string(c.code) + "\n");
    EXPECT_EQ(adapter->State().dac[c.index], c.code);
    EXPECT_EQ(DaCode(std::stod(c.volts)), c.code);
  }
}

TEST_F(Krvctl, CommandsShareOneConnection) {
  Plug();
  EXPECT_EQ(Run({"da", "0", "1.2", "read"}), 0) << err.str();
  EXPECT_EQ(out.str(), "DA0 code 2022\nch0 1.000v\nch1 0.500v\n");
  // Channel 1 now follows output 0, so the next reading shows whether the voltage set by `da` is
  // still there when `read` runs on the same command line. Code 2022 reads back as 1.200 V.
  adapter->SetSignal(1, Signal::Dac(0));
  EXPECT_EQ(Run({"da", "0", "1.2", "read"}), 0);
  EXPECT_EQ(Lines(out.str()).back(), "ch1 1.200v")
      << "the reset of a second connection is behind us";
}

TEST_F(Krvctl, GpioGivesEachPortTheModeItNeeds) {
  // `sent` leaves out the connection's commands, which Then puts in front. A port may be given as
  // a letter in either case or as a number, 2 being C. `set` sends the mode before the level: 2
  // for push-pull, which is also the default, and 1 for open-drain.
  struct Case {
    std::vector<std::string> args;
    Commands sent;
    std::string printed;
  } cases[] = {
      {{"gpio", "mode", "c", "push-pull"}, {"GC2\r"}, ""},
      {{"gpio", "set", "D", "1", "--drive", "open-drain"}, {"GD1\r", "PD1\r"}, ""},
      {{"gpio", "set", "2", "1", "get", "D"}, {"GC2\r", "PC1\r", "GD0\r", "QP3\r"}, "1\n"},
      {{"gpio", "set", "C", "0", "get", "D"}, {"GC2\r", "PC0\r", "GD0\r", "QP3\r"}, "0\n"},
      {{"da", "1", "1.2", "gpio", "voltage"},
       {"DB1 \x07\xE6\r", "GA3\r", "CB3\r"},
       "DA1 code 2022\n1.200v\n"},
  };
  Plug();
  adapter->LoopGpio(3, 2);  // port D reads port C's output
  for (const Case& c : cases) {
    // Each Run connects anew and adds to the same list; without this, the second case would also
    // see the first one's commands.
    adapter->ClearReceived();
    EXPECT_EQ(Run(c.args), 0) << c.args[1] << err.str();
    EXPECT_EQ(adapter->Commands(), Then(c.sent)) << c.args[1];
    EXPECT_EQ(out.str(), c.printed) << c.args[1];
  }
}

TEST_F(Krvctl, HelpIsThereForEachCommand) {
  // No adapter is plugged, so exit status 0 also shows that help opens no port: an open would fail
  // with 1.
  for (std::vector<std::string> args : {std::vector<std::string>{"--help"},
                                        {"capture", "--help"},
                                        {"gpio", "set", "--help"},
                                        {"da", "--help"}}) {
    EXPECT_EQ(Run(args), 0);
    EXPECT_NE(out.str().find("Usage: "), std::string::npos) << args[0];
  }
  EXPECT_NE(Run({}), 0);
  EXPECT_NE(Run({"fly"}), 0);
}

}  // namespace
}  // namespace krv::krvctl

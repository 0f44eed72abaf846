// Every file one `krvctl capture` run writes, read back by the field's own tools (sox,
// sigrok-cli, numpy, pandas), and written whole or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/core/clock.h"
#include "sim/inprocess_adapter.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/small_disk.h"
#include "tests/support/temp_root.h"
#include "tests/support/text_lines.h"
#include "tools/capture/csv.h"
#include "tools/krvctl/krvctl.h"

namespace krv::krvctl {
namespace {

namespace fs = std::filesystem;
using sim::Signal;
using test::FolderNames;
using test::Lines;
using test::ReadFile;

std::vector<double> CsvVolts(const fs::path& file) {
  std::ifstream in(file);
  ErrorOr<capture::Record> record = capture::ReadCsv(in);
  EXPECT_TRUE(record) << file << ": " << ErrorMessageOf(record);
  // An unreadable file has already failed the test above; the empty list lets the caller go on,
  // and its comparison of sizes then fails too.
  return record ? record->volts : std::vector<double>{};
}

// The numbers of a text, one a line, every line that is not a comment or caption passed over.
std::vector<double> Numbers(const std::string& text, std::size_t column = 0) {
  std::vector<double> values;
  for (const std::string& line : Lines(text)) {
    std::istringstream in(line);
    std::vector<std::string> words{std::istream_iterator<std::string>(in), {}};
    // The word count is tested first: an empty line has no words and is passed over before line[0]
    // is looked at. Lines with ';' are the comments of sox's dat format.
    if (words.size() <= column || line[0] == ';') continue;
    char* end = nullptr;
    double value = std::strtod(words[column].c_str(), &end);
    // The whole word must be a number, which drops captions and words such as META.
    if (*end == '\0') values.push_back(value);
  }
  return values;
}

// Runs sigrok-cli on the given input options and takes the first number of each line it prints as
// CSV, so it suits a capture of one channel.
std::vector<double> SigrokVolts(const std::vector<std::string>& input) {
  std::vector<std::string> argv = {"/usr/bin/sigrok-cli"};
  argv.insert(argv.end(), input.begin(), input.end());
  argv.insert(argv.end(), {"-O", "csv"});
  test::Child cli(argv);
  EXPECT_EQ(cli.Wait(), 0) << cli.err();
  return Numbers(cli.out());
}

// libsigrok's analog output: "CH0: 1.200008 V DC", "CH0: 977.570 mV DC".
std::vector<double> AnalogVolts(const fs::path& file) {
  std::vector<double> volts;
  for (const std::string& line : Lines(ReadFile(file))) {
    std::istringstream in(line);
    std::string channel, unit;
    double value = 0;
    if (!(in >> channel >> value >> unit) || channel != "CH0:") continue;
    // An unknown unit becomes NaN, which is near no number, so ExpectNear fails on it instead of
    // comparing a wrongly scaled value.
    volts.push_back(unit == "mV" ? value / 1000 : unit == "V" ? value : NAN);
  }
  return volts;
}

// sox's numbers of a .wav, in volts (x 2.5).
std::vector<double> WavVolts(const fs::path& wav) {
  // The dat format has the time in column 0 and the sample in column 1.
  test::Child sox({"/usr/bin/sox", wav.string(), "-t", "dat", "-"});
  EXPECT_EQ(sox.Wait(), 0) << sox.err();
  std::vector<double> volts = Numbers(sox.out(), 1);
  // The .wav holds volts / 2.5, which keeps the converter's 2.45 V below the full scale of 1.
  for (double& v : volts) v *= 2.5;
  return volts;
}

void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, double within,
                const std::string& what) {
  // The sizes must agree before the loop indexes both lists. A failed ASSERT leaves only this
  // function; the calling test runs on.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t k = 0; k < got.size(); ++k) {
    ASSERT_NEAR(got[k], want[k], within) << what << ", sample " << k;
  }
}

// Gives a test its own KRV_ROOT, a folder for its files, a virtual clock and, after Plug, a
// simulated adapter; without Plug there is none, which is how a missing adapter is tested. The
// order of the members matters: the folder is made inside the root, and the adapter is destroyed
// before the clock and the root it was used with.
class CaptureOutputs : public testing::Test {
 protected:
  // A 0.2 to 2.2 V sine on channel 0: 5 periods in 1024 samples of 10.2 us.
  void Plug(const Signal& signal = Signal::Sine(500, 1.0, 1.2)) {
    // Assigning alone would construct the new adapter before the old one is destroyed, so the old
    // one has to go first.
    adapter.reset();  // one adapter at a time holds the port
    adapter = std::make_unique<sim::InProcessAdapter>(
        sim::InProcessOptions{.pacing = sim::Pacing::kInstant});
    adapter->SetSignal(0, signal);
  }
  // Runs krvctl in this process with a period of 10.2 us and returns its exit status: 0 when all
  // is written, 1 when the run or a file failed, 2 for a usage error. The streams are emptied
  // first, so err holds the messages of the latest run only.
  int Capture(std::vector<std::string> args) {
    out.str("");
    err.str("");
    args.insert(args.begin(), {"krvctl", "capture", "--period", "10.2"});
    return krvctl::Run(args, out, err);
  }
  std::vector<std::string> Commands() const {
    // Without an adapter the list is empty, not an error. With one it goes back to the last Plug,
    // not to the last Capture.
    return adapter ? adapter->Commands() : std::vector<std::string>{};
  }
  std::string File(const std::string& name) const { return (folder / name).string(); }

  test::TempRoot root;
  fs::path folder = [this] {
    fs::path f = root.path() / "captures";
    fs::create_directory(f);
    return f;
  }();
  ScopedVirtualClock clock{1000};
  std::unique_ptr<sim::InProcessAdapter> adapter;
  std::ostringstream out, err;
};

TEST_F(CaptureOutputs, AWavOfASineIsInRangeAndScalesBackToTheVolts) {
  Plug();
  ASSERT_EQ(Capture({"--csv", File("sine.csv"), "--output", File("sine.wav")}), 0) << err.str();
  // sox prints the figures of its stat effect on the error stream, so the checks read err().
  test::Child stat({"/usr/bin/sox", File("sine.wav"), "-n", "stat"});
  ASSERT_EQ(stat.Wait(), 0) << stat.err();
  EXPECT_EQ(stat.err().find("clipped"), std::string::npos) << stat.err();
  std::vector<double> volts = CsvVolts(File("sine.csv"));
  auto [low, high] = std::minmax_element(volts.begin(), volts.end());
  // The sine runs from 1.2 - 1.0 = 0.2 V to 1.2 + 1.0 = 2.2 V, and the samples must come within
  // 0.01 V of both ends. In the .wav the top is 2.2 / 2.5 = 0.88.
  ASSERT_LT(*low, 0.21);
  ASSERT_GT(*high, 2.19);
  EXPECT_NE(stat.err().find("Maximum amplitude:     0.88"), std::string::npos) << stat.err();
  // The CSV has six decimals; the wav's floats hold more.
  ExpectNear(WavVolts(File("sine.wav")), volts, 1e-6, "the wav scaled back");
}

TEST_F(CaptureOutputs, EveryListedFormatHoldsEverySampleOfOneRun) {
  ASSERT_EQ(krvctl::Run({"krvctl", "capture", "--list-formats"}, out, err), 0);
  // The names are built as id plus extension, so csv with .csv becomes csv.csv. That keeps two
  // formats with the same extension in separate files.
  std::vector<std::string> withExtension, without;
  for (const std::string& line : Lines(out.str())) {
    // "ID  .EXT  DESCRIPTION" in columns of 12 and 8.
    std::istringstream id(line.substr(0, 12)), extension(line.substr(13, 8));
    std::string name, dotted;
    id >> name;
    extension >> dotted;
    (dotted.empty() ? without : withExtension).push_back(name + dotted);
  }
  // The loops below test just what the program lists, so these fixed names catch a format that
  // drops out of the list.
  for (const char* expected : {"csv.csv", "png.png", "svg.svg", "srzip.sr", "wav.wav"}) {
    EXPECT_NE(std::find(withExtension.begin(), withExtension.end(), expected),
              withExtension.end())
        << expected << " in\n" << out.str();
  }
  Plug();
  // All the files are asked for in a single run, so block.csv is the reference for the others:
  // they must hold the very same samples.
  std::vector<std::string> args = {"--csv", File("block.csv")};
  for (const std::string& name : withExtension) args.insert(args.end(), {"--output", File(name)});
  ASSERT_EQ(Capture(args), 0) << err.str();
  const std::vector<std::string> sent = Commands();
  // BB0 is counted as the start of an acquisition; a second one would mean that the files come
  // from different blocks.
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "BB0\r"), 1) << "one acquisition";

  const std::vector<double> volts = CsvVolts(File("block.csv"));
  ASSERT_EQ(volts.size(), 1024u);
  for (const std::string& name : withExtension) {
    const fs::path file = File(name);
    const std::string extension = file.extension().string();
    if (extension == ".csv") {
      // Both files are CSV with the same rounding, so no difference is allowed.
      ExpectNear(CsvVolts(file), volts, 0, name);
    } else if (extension == ".wav") {
      ExpectNear(WavVolts(file), volts, 1e-6, name);
    } else if (extension == ".sr") {
      // sigrok-cli prints six significant digits (of the file's float).
      ExpectNear(SigrokVolts({"-i", file.string()}), volts, 1e-5, name);
    } else if (extension == ".png") {
      // Only the signature is checked here, as a picture gives no samples back.
      EXPECT_TRUE(ReadFile(file).starts_with("\x89PNG\r\n")) << name;
    } else if (extension == ".svg") {
      EXPECT_NE(ReadFile(file).find("<svg"), std::string::npos) << name;
    } else {
      // A newly listed format without a branch above fails here, so it cannot go untested
      // unnoticed.
      ADD_FAILURE() << "no reader for " << name;
    }
  }
  // A format without an extension is named with --format (which --csv does not follow).
  for (const std::string& id : without) {
    // This is a new acquisition, so it writes a CSV of its own to compare with and does not use
    // block.csv.
    ASSERT_EQ(Capture({"--output", File(id), "--format", id, "--csv", File(id + ".csv")}), 0)
        << err.str();
    if (id == "analog") {
      ExpectNear(AnalogVolts(File(id)), CsvVolts(File(id + ".csv")), 1e-5, id);
    } else {
      ADD_FAILURE() << "no reader for " << id;
    }
  }
}

// The unusable format must be found while the arguments are read: status 2, no file made and no
// command sent. In the case with x.sr and x.hex, the good first file must not be started either.
TEST_F(CaptureOutputs, AFormatWithoutAnalogSamplesIsRefusedBeforeTheAdapter) {
  Plug();
  // The errors start at the file name, since the folder before it differs from run to run.
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--output", "x.vcd"}, "x.vcd' files"},
      {{"--output", "x.ols"}, "x.ols' files"},
      {{"--output", "x.txt"}, "x.txt' files"},
      {{"--output", "x", "--format", "vcd"}, "no format 'vcd' that holds analog samples"},
      {{"--output", "x", "--format", "bits"}, "no format 'bits' that holds analog samples"},
      {{"--output", "x.sr", "--output", "x.hex"}, "x.hex' files"},
      {{"--plot", "x.wav"}, "--plot writes a .png or .svg file, not '"},
      {{"--plot", "x.png", "--ylim", "2:1"}, "--ylim takes MIN:MAX in volts"},
      {{"--plot", "x.png", "--ylim", "0:nan"}, "--ylim takes MIN:MAX in volts"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args;
    // Arguments that begin with x are files and get the test's folder in front; options, format
    // names and limits stay as they are.
    for (const std::string& a : c.args) args.push_back(a.starts_with("x") ? File(a) : a);
    EXPECT_EQ(Capture(args), 2) << c.error;
    EXPECT_NE(err.str().find(c.error), std::string::npos) << err.str();
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{}) << c.error;
    // One adapter serves all the cases, so this also shows that none of the earlier ones sent
    // anything.
    EXPECT_EQ(Commands(), std::vector<std::string>{}) << c.error;
  }
}

TEST_F(CaptureOutputs, OutputCsvIsTheSameFileAsCsv) {
  Plug();
  ASSERT_EQ(Capture({"--csv", File("a.csv"), "--output", File("b.csv")}), 0) << err.str();
  // Both files come from one run, so even the start time in the header must agree byte for byte.
  EXPECT_EQ(ReadFile(File("a.csv")), ReadFile(File("b.csv")));
  EXPECT_NE(ReadFile(File("b.csv")).find("\nindex,time_s,volts\n0,0.000000000,"), std::string::npos);
  // The name ends in .txt, so here it is --format that chooses CSV.
  ASSERT_EQ(Capture({"--output", File("c.txt"), "--format", "csv", "--no-header"}), 0);
  EXPECT_TRUE(ReadFile(File("c.txt")).starts_with("0,0.000000000,")) << "--no-header holds too";
}

TEST_F(CaptureOutputs, OneFailingFileDoesNotLoseTheOthers) {
  Plug();
  // A device like /dev/full (1, 7), made here: it takes no byte.
  const fs::path full = File("full");
  // Making a device node needs privileges that a test run may lack, hence the skip.
  if (mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
    GTEST_SKIP() << "mknod: " << std::strerror(errno);
  }
  // The device is named second of four, so the files named after it show that one failure does not
  // end the run, though the exit status is still 1.
  ASSERT_EQ(Capture({"--output", File("a.sr"), "--csv", full.string(), "--plot", File("a.png"),
                     "--output", File("a.wav")}),
            1);
  EXPECT_NE(err.str().find("krvctl: cannot write " + full.string() + ": No space left on device"),
            std::string::npos)
      << err.str();
  EXPECT_NE(err.str().find("krvctl: 1 of 4 files not written"), std::string::npos) << err.str();
  for (const char* name : {"a.sr", "a.png", "a.wav"}) {
    EXPECT_NE(err.str().find("wrote " + File(name)), std::string::npos) << name;
  }
  EXPECT_EQ(SigrokVolts({"-i", File("a.sr")}).size(), 1024u);
  EXPECT_EQ(WavVolts(File("a.wav")).size(), 1024u);
}

TEST_F(CaptureOutputs, TheSameFileTwiceIsAUsageError) {
  Plug();
  // The link points to a.csv, which does not exist, so the two names can be found equal only by
  // following the link and not by looking at a file.
  fs::create_symlink("a.csv", File("link.csv"));
  std::ofstream(File("b.sr")) << "earlier";
  // Two hard links have different paths even when resolved; only the identity of the file behind
  // them shows that they are one.
  fs::create_hard_link(File("b.sr"), File("hard.sr"));
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--csv", "a.csv", "--output", "a.csv"}, "a.csv is asked for twice"},
      {{"--output", "a.sr", "--output", "./a.sr"}, "./a.sr is the same file as"},
      {{"--csv", "a.csv", "--output", "link.csv"}, "link.csv is the same file as"},
      {{"--output", "a.png", "--plot", "no/../a.png"}, "no/../a.png is the same file as"},
      {{"--output", "b.sr", "--output", "hard.sr"}, "hard.sr is the same file as"},
      {{"--output", "a.wav", "--output", "a.wav", "--repeat", "2"}, "is asked for twice"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args;
    for (const std::string& a : c.args) {
      // Options and the count of --repeat stay as they are; the rest are file names and get the
      // folder in front.
      args.push_back(a.starts_with("--") || a == "2" ? a : File(a));
    }
    EXPECT_EQ(Capture(args), 2) << c.error;
    EXPECT_NE(err.str().find(c.error), std::string::npos) << err.str();
    EXPECT_EQ(Commands(), std::vector<std::string>{}) << c.error;
  }
  // Only the three entries made above may be there: no case may create a.csv, a.sr, a.png or a.wav
  // before it is refused.
  EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"b.sr", "hard.sr", "link.csv"}));
}

// The .wav holds the rate as a whole number. For 204 us, 4901.96 Hz becomes 4902, off by 8e-6, and
// nothing is said; for 510 us, 1960.78 becomes 1961, off by 1.1e-4, just past the limit, and the
// warning gives both.
TEST_F(CaptureOutputs, ARoundedRateIsSaidWithBothFigures) {
  const struct {
    std::string period, unit;
    std::string said;  // empty: within 1e-4, nothing said
  } cases[] = {
      {"1.02", "us", ""},
      {"204", "us", ""},
      {"510", "us", "1961 Hz for 1960.78 Hz (1 / 510 us)"},
      {"51", "ms", "20 Hz for 19.6078 Hz (1 / 51 ms)"},
  };
  for (const auto& c : cases) {
    Plug(Signal::Constant(1.0));
    out.str("");
    err.str("");
    // Capture would put its own --period in front, so the program is called directly and the
    // streams are emptied by hand above.
    ASSERT_EQ(krvctl::Run({"krvctl", "capture", "--period", c.period, "--unit", c.unit, "--output",
                           File("r.wav"), "--csv", File("r.csv")},
                          out, err),
              0)
        << err.str();
    const std::string warning = "krvctl: " + File("r.wav") + " holds the rate in whole hertz: ";
    if (c.said.empty()) {
      EXPECT_EQ(err.str().find("whole hertz"), std::string::npos) << err.str();
    } else {
      EXPECT_NE(err.str().find(warning + c.said), std::string::npos) << err.str();
      // The same run writes a CSV, whose header has the rate with its fraction, so the warning
      // must not name that file.
      EXPECT_EQ(err.str().find(File("r.csv") + " holds"), std::string::npos) << "exact in CSV";
    }
  }
}

// The README's lines that read a CSV, run as they stand on one krvctl wrote.
TEST_F(CaptureOutputs, TheReadmeCommandsReadTheCsv) {
  Plug();
  ASSERT_EQ(Capture({"--csv", File("block.csv")}), 0) << err.str();
  const std::vector<double> volts = CsvVolts(File("block.csv"));
  double mean = 0;
  // Each value is divided before it is added, so the sum is the mean itself; rounding makes it
  // differ slightly from other ways of averaging, hence the tolerance of 1e-9 below.
  for (double v : volts) mean += v / static_cast<double>(volts.size());

  std::vector<std::string> commands;
  // KRV_README has to be defined by the build as the path of the README.
  for (const std::string& line : Lines(ReadFile(KRV_README))) {
    if (line.find("block.csv") != std::string::npos &&
        (line.starts_with("    sigrok-cli -I csv") || line.starts_with("    python3 -c"))) {
      // Drops the four spaces that indent a command in the README.
      commands.push_back(line.substr(4));
    }
  }
  // Without this count a reworded README would leave the loop below with fewer commands, or none,
  // and the test would still pass.
  ASSERT_EQ(commands.size(), 3u) << "sigrok-cli, numpy and pandas";
  for (const std::string& command : commands) {
    // The distribution's python3 and its numpy and pandas, as the package depends on them.
    std::string quoted = "'";
    for (char ch : folder.string()) {
      // A single quote cannot stand inside single quotes: the string is closed, an escaped quote
      // added and the string opened again, so it's becomes 'it'\''s'.
      quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    }
    quoted += "'";
    test::Child shell({"/bin/sh", "-c", "cd " + quoted + " && PATH=/usr/bin:/bin && " + command});
    ASSERT_EQ(shell.Wait(), 0) << command << "\n" << shell.err();
    if (command.starts_with("sigrok-cli")) {
      // 1 / 10.2 us is 98039.2 Hz, and sigrok shows it in whole hertz.
      EXPECT_NE(shell.out().find("META samplerate: 98039\n"), std::string::npos) << shell.out();
      ExpectNear(Numbers(shell.out()), volts, 1e-5, command);
    } else {
      // "1024 LAST_TIME MEAN"
      std::istringstream in(shell.out());
      double count = 0, last = 0, average = 0;
      in >> count >> last >> average;
      EXPECT_EQ(count, 1024) << shell.out();
      // The last of 1024 samples is number 1023, at 1023 x 10.2 us = 0.0104346 s. Only a few units
      // in the last place may differ.
      EXPECT_DOUBLE_EQ(last, 1023 * 10.2e-6) << shell.out();
      EXPECT_NEAR(average, mean, 1e-9) << shell.out();
    }
  }
}

// Each reproduction of a lost file made small: what was there survives, with the exit status.
TEST_F(CaptureOutputs, AFailedRunLeavesWhatWasThere) {
  const std::string earlier = "# the earlier capture\n";
  // Numbers 1, 3 are the null device. If it cannot be made, only the case that needs it is left
  // out; the others still run.
  const bool devices = mknod(File("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  const struct {
    std::string name;
    bool plugged;
    std::string fault;
    std::vector<std::string> args;
    int code;
    std::string error;
  } cases[] = {
      {"no adapter", false, "", {"--csv", "keep.csv"}, 1, "no adapter is attached"},
      {"no adapter, every kind", false, "",
       {"--csv", "keep.csv", "--output", "keep.sr", "--output", "keep.wav", "--plot", "keep.png"},
       1, "no adapter is attached"},
      {"line closed in the run", true, "hangup", {"--csv", "keep.csv", "--output", "keep.sr"}, 1,
       "回線切断エラー"},
      {"srzip into a device", true, "", {"--output", "null", "--format", "srzip"}, 1,
       "null: it is no regular file, and this format cannot stream to one"},
  };
  for (const auto& c : cases) {
    // The cases that need the node are found by the word "device" in their name, so a new case
    // must use it if it needs the node, and avoid it otherwise.
    if (c.name.find("device") != std::string::npos && !devices) continue;
    for (const char* name : {"keep.csv", "keep.sr", "keep.wav", "keep.png"}) {
      // All four files are written anew for each case, so damage done in one case cannot hide in
      // or spoil the next.
      std::ofstream(File(name)) << earlier;
    }
    // The adapter of the case before must go, or a case without one would find it still attached.
    adapter.reset();
    if (c.plugged) Plug();
    if (!c.fault.empty()) {
      // The fault is set on the adapter, so a case that names one must also have plugged set to
      // true.
      ASSERT_TRUE(adapter->AddFault(c.fault)) << c.fault;
    }
    std::vector<std::string> args;
    for (const std::string& a : c.args) {
      args.push_back(a.starts_with("keep") || a == "null" ? File(a) : a);
    }
    EXPECT_EQ(Capture(args), c.code) << c.name << "\n" << err.str();
    EXPECT_NE(err.str().find(c.error), std::string::npos) << c.name << "\n" << err.str();
    // All four are compared, the ones the case did not name as well.
    for (const char* name : {"keep.csv", "keep.sr", "keep.wav", "keep.png"}) {
      EXPECT_EQ(ReadFile(File(name)), earlier) << c.name << ": " << name;
    }
    std::vector<std::string> left = {"keep.csv", "keep.png", "keep.sr", "keep.wav"};
    if (devices) left.push_back("null");
    // The expected names are sorted to match the order in which FolderNames is compared; a
    // leftover temporary file would show as an extra name.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(FolderNames(folder), left) << c.name << ": no temporary file left";
  }
  if (devices) {
    // The refused run must also leave the node as a device and not put a regular file in its
    // place.
    EXPECT_TRUE(fs::is_character_file(File("null")));
  }
}

// Renaming a finished file over the name would replace the device node or the link itself. The
// node must stay a device, the link must stay a link, and the samples must arrive in the file it
// points to.
TEST_F(CaptureOutputs, ADeviceTakesAStreamAndASymlinkIsWrittenThrough) {
  Plug();
  if (mknod(File("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "mknod: " << std::strerror(errno);
  }
  fs::create_symlink("target.sr", File("link.sr"));
  // The target exists with other content, so reading 1024 samples from it shows that it was
  // replaced as a whole.
  std::ofstream(File("target.sr")) << "earlier";
  ASSERT_EQ(Capture({"--csv", File("null"), "--output", File("link.sr")}), 0) << err.str();
  EXPECT_TRUE(fs::is_character_file(File("null")));
  EXPECT_TRUE(fs::is_symlink(File("link.sr")));
  EXPECT_EQ(SigrokVolts({"-i", File("target.sr")}).size(), 1024u);
}

TEST_F(CaptureOutputs, AFullDiskLeavesEveryEarlierFile) {
  // Room for the five earlier files (a page each) and 12 KB more: less than any of the new.
  test::SmallDisk disk(folder, 32);
  // The disk is mounted before the earlier files are written, since a mount hides what the folder
  // held. As a local it is unmounted before the fixture removes the root; a folder that is still a
  // mount point could not be removed.
  if (!disk.why_not().empty()) GTEST_SKIP() << disk.why_not();
  const std::string earlier = "# the earlier capture\n";
  const std::vector<std::string> kept = {"keep.csv", "keep.png", "keep.sr", "keep.svg",
                                         "keep.wav"};
  for (const std::string& name : kept) std::ofstream(File(name)) << earlier;
  Plug();
  // At 16384 samples the .wav alone needs 64 KB for its four-byte floats, far more than the 12 KB
  // left, and the CSV is larger still.
  EXPECT_EQ(Capture({"--samples", "16384", "--csv", File("keep.csv"), "--output", File("keep.sr"),
                     "--output", File("keep.wav"), "--output", File("keep.svg"), "--plot",
                     File("keep.png")}),
            1);
  // All five are counted, so the run tries the remaining files after the first one has failed for
  // lack of room.
  EXPECT_NE(err.str().find("krvctl: 5 of 5 files not written"), std::string::npos) << err.str();
  for (const std::string& name : kept) EXPECT_EQ(ReadFile(File(name)), earlier) << name;
  // The names in kept are in alphabetical order and must stay so for this comparison.
  EXPECT_EQ(FolderNames(folder), kept) << "no half file, no temporary one";
}

}  // namespace
}  // namespace krv::krvctl

// Captures of the in-process adapter written by krvctl and read back by the field's own tools:
// sigrok-cli for the session files, sox for the wav files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/link/adapter_link.h"
#include "platform/core/clock.h"
#include "sim/inprocess_adapter.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_root.h"
#include "tests/support/text_lines.h"
#include "tools/capture/csv.h"
#include "tools/capture/formats.h"
#include "tools/capture/sigrok.h"
#include "tools/krvctl/krvctl.h"

// Under LeakSanitizer: libsigrok 0.5.2's csv output keeps the unit text of every file it
// writes, which is the library's to free. Only the slow unwinder sees through glib's frames
// to the function the suppression names.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() { return "leak:sr_analog_unit_to_string\n"; }

namespace krv::krvctl {
namespace {

using sim::Signal;

using test::Lines;

// "980.392 kHz" in hertz.
double ParseRate(const std::string& text) {
  std::istringstream in(text);
  double value = 0;
  std::string unit;
  in >> value >> unit;
  // Scales by the unit: "980.392 kHz" gives 980392. An unknown unit, or text that does not parse
  // and leaves the unit empty, gives -1, which lies far from the rate of any period used here.
  if (unit == "kHz") return value * 1e3;
  if (unit == "MHz") return value * 1e6;
  return unit == "Hz" ? value : -1;
}

struct Signals {
  std::string name;
  Signal signal;
  std::string period, unit;
  bool rising;  // every sample above the one before
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Signals; without it a failure prints the parameter's raw bytes.
void PrintTo(const Signals& s, std::ostream* os) { *os << s.name; }

// Gives each test an adapter of its own, its signal set before the body can capture. Members go in
// reverse order, so the adapter is destroyed while the virtual clock and the folder still exist.
class CapturePeers : public testing::TestWithParam<Signals> {
 protected:
  void SetUp() override {
    adapter = std::make_unique<sim::InProcessAdapter>(
        sim::InProcessOptions{.pacing = sim::Pacing::kInstant});
    adapter->SetSignal(0, GetParam().signal);
  }
  // A capture of channel 0 written to `file` (and as CSV); its record, read back from the CSV.
  capture::Record Capture(const std::filesystem::path& file) {
    std::filesystem::path csv = root.path() / "capture.csv";
    std::ostringstream out, err;
    int code = krvctl::Run(
        {"krvctl", "capture", "--period", GetParam().period, "--unit", GetParam().unit, "--csv",
         csv.string(), "--output", file.string(), "--plot", (root.path() / "capture.svg").string()},
        out, err);
    // ASSERT cannot stand in a function that returns a value. After a failure the caller can get
    // an empty record, so a test that indexes the samples has to check their number first.
    EXPECT_EQ(code, 0) << err.str();
    std::ifstream in(csv);
    ErrorOr<capture::Record> record = capture::ReadCsv(in);
    EXPECT_TRUE(record) << ErrorMessageOf(record);
    return record ? record.ReleaseValue() : capture::Record{};
  }
  // The volts of the adapter's channel-0 memory, unrounded.
  std::vector<double> Volts() const {
    std::vector<double> volts;
    for (std::uint16_t code : adapter->Memory(0)) volts.push_back(AdRawToVolts(code));
    // Pads with 0 V or cuts to the 1024 samples of a capture, so that indexes up to 1023 are valid
    // whatever the memory's length.
    volts.resize(1024);
    return volts;
  }

  test::TempRoot root;
  // The ramp case relies on this start: its triangle has to rise through the whole block, and
  // another value can put a turning point inside it.
  ScopedVirtualClock clock{1000};
  std::unique_ptr<sim::InProcessAdapter> adapter;
};

TEST_P(CapturePeers, SigrokCliReadsTheSessionFileBack) {
  std::filesystem::path sr = root.path() / "capture.sr";
  capture::Record record = Capture(sr);
  ASSERT_EQ(record.volts.size(), 1024u);
  if (GetParam().rising) {
    // A strict rise checks the order as well as the values: a repeated sample or two swapped
    // neighbours would break it, which a constant signal could not show.
    for (std::size_t k = 1; k < record.volts.size(); ++k) {
      ASSERT_GT(record.volts[k], record.volts[k - 1]) << "a ramp, at sample " << k;
    }
  }

  test::Child cli({"/usr/bin/sigrok-cli", "-i", sr.string(), "-O", "csv"});
  ASSERT_EQ(cli.Wait(), 0) << cli.err();
  std::vector<std::string> lines = Lines(cli.out());
  std::vector<std::string> values;
  // Stays -1 when no sample rate line is found, which fails the comparison below. For 1.02 us the
  // true rate is 980392.157 Hz and the printed one 980392, 0.157 off; for 1.02 ms it is 980.392
  // against 980.
  double rate = -1;
  for (const std::string& line : lines) {
    if (line.starts_with("; Samplerate: ")) rate = ParseRate(line.substr(14));
    // What is left after the ';' lines, the blank lines and the column heading is one number a
    // line.
    if (!line.empty() && line[0] != ';' && line != "V DC") values.push_back(line);
  }
  // libsigrok's rates are whole hertz: 1 / period to the nearest one.
  EXPECT_LE(std::abs(rate - 1.0 / capture::PeriodSeconds(record)), 0.5) << cli.out().substr(0, 200);
  ASSERT_EQ(values.size(), record.volts.size());
  std::vector<double> volts = Volts();
  for (std::size_t k = 0; k < values.size(); ++k) {
    // sigrok-cli prints the stored single-precision value with six significant digits, the
    // CSV six decimals.
    char expected[32];
    // Narrowed to float first, because the session file holds floats: formatting the double
    // directly could give another sixth digit in a borderline case.
    std::snprintf(expected, sizeof expected, "%g", static_cast<float>(volts[k]));
    ASSERT_EQ(values[k], expected) << "sample " << k;
    ASSERT_EQ(capture::FixedNumber(record.volts[k], 6), capture::FixedNumber(volts[k], 6));
  }
}

TEST_P(CapturePeers, SoxReadsTheWavFileWithItsTrueLength) {
  std::filesystem::path wav = root.path() / "capture.wav";
  capture::Record record = Capture(wav);
  test::Child rate({"/usr/bin/sox", "--i", "-r", wav.string()});
  ASSERT_EQ(rate.Wait(), 0) << rate.err();
  // stod stops at the newline that ends sox's output. The header's rate is a whole number: a
  // period of 510 ms is 1.96 Hz and reads back as 2.
  EXPECT_EQ(std::stod(rate.out()), std::round(1.0 / capture::PeriodSeconds(record)));
  test::Child samples({"/usr/bin/sox", "--i", "-s", wav.string()});
  ASSERT_EQ(samples.Wait(), 0) << samples.err();
  EXPECT_EQ(samples.out(), "1024\n");
  // sox can warn about a header on stderr and still exit with 0, so the status alone would not
  // show it.
  EXPECT_EQ(samples.err(), "") << "no complaint about the header";
  // A 32-bit float per sample in the data chunk, the last one; the comment before it says
  // how the numbers are volts.
  std::ifstream in(wav, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Searches from the end, because the word may also stand in the text before the samples.
  const std::size_t data = bytes.rfind("data");
  ASSERT_NE(data, std::string::npos);
  // The 8 bytes are the chunk's id and its length, 4 each; then come 4096 bytes of samples and
  // nothing after them.
  EXPECT_EQ(bytes.size(), data + 8 + 1024u * 4);
  EXPECT_NE(bytes.find("ICMT"), std::string::npos);
  EXPECT_NE(bytes.find("volts = sample x 2.5 (1.0 is 2.5 V)"), std::string::npos);
}

// One capture writes both files and show reads each. The expected header comes from the record
// read back from the CSV, so the session file has to carry the same fields in the same order.
TEST_P(CapturePeers, ShowPrintsTheHeaderAndAPlotOfBothFiles) {
  std::filesystem::path sr = root.path() / "capture.sr";
  capture::Record record = Capture(sr);
  std::string header;
  for (const auto& [name, value] : capture::HeaderFields(record)) {
    header += name + ": " + value + "\n";
  }
  const std::string timeBase = "time base: the period of krvctl-header";
  for (const std::filesystem::path& file : {sr, root.path() / "capture.csv"}) {
    std::ostringstream out, err;
    EXPECT_EQ(krvctl::Run({"krvctl", "show", file.string()}, out, err), 0) << err.str();
    EXPECT_TRUE(out.str().starts_with(header + (file == sr ? timeBase : "\n"))) << out.str();
    EXPECT_NE(out.str().find("v |"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("1024 samples, "), std::string::npos) << out.str();
  }
  // The 13 commands all come from the one capture, whatever the parameter, so a change to what a
  // capture sends changes this number too.
  EXPECT_EQ(adapter->Commands().size(), 13u) << "show does not touch the adapter";
  EXPECT_GT(std::filesystem::file_size(root.path() / "capture.svg"), 0u) << "the --plot";
}

// A block at 510 ms covers some 522 s, which the test does not wait for, thanks to the virtual
// clock and instant pacing. The names become part of the test names: letters, digits and
// underscores only, and no duplicates.
INSTANTIATE_TEST_SUITE_P(
    Signals, CapturePeers,
    testing::Values(Signals{"constant", Signal::Constant(1.0), "1.02", "us", false},
                    // A slow triangle rises all through the 1.04 s block that starts at 1 s.
                    Signals{"ramp",
                            *Signal::Parse("triangle:freq=0.2,amp=1.2,offset=1.225"),
                            "1.02", "ms", true},
                    Signals{"slow_constant", Signal::Constant(2.0), "510", "ms", false}),
    [](const testing::TestParamInfo<Signals>& p) { return p.param.name; });

capture::Record ThreeSamples(int channel, int periodIndex) {
  return {.model = "KRV-MX10",
          .channel = channel,
          .inputMode = 0,
          .periodIndex = periodIndex,
          .periodUnit = 0,
          .trigger = 0,
          .start = {},
          .volts = {0.5, 1.0, 1.5}};
}

TEST(CaptureFormats, EveryFormatWritesAgainInTheSameProcess) {
  test::TempRoot root;
  capture::Record record = ThreeSamples(0, 3);
  capture::Record empty = record;
  empty.volts.clear();
  EXPECT_EQ(ErrorMessageOf(capture::WriteSigrok(empty, root.path() / "empty.wav", "wav")),
            "the capture holds no samples for " + (root.path() / "empty.wav").string());
  // Twelve writes to four names: the later rounds overwrite existing files and would show state
  // that an earlier write left behind in the library.
  for (int round = 0; round < 3; ++round) {
    for (const char* format : {"wav", "csv", "analog", "srzip"}) {
      // The extension here is just the format's id. The list krvctl prints gives .sr for srzip, so
      // for capture.srzip the format argument has to pick the writer.
      std::filesystem::path file = root.path() / ("capture." + std::string(format));
      EXPECT_EQ(ErrorMessageOf(capture::WriteSigrok(record, file, format)), "")
          << format << " " << round;
      EXPECT_GT(std::filesystem::file_size(file), 0u) << format;
    }
  }
}

// A series names each run's file through its format; the name must still lead to that format,
// and a refusal in a series names the run's file.
TEST(CaptureFormats, ASeriesKeepsEachFilesFormat) {
  ErrorOr<std::vector<capture::CaptureFormat>> formats = capture::CaptureFormats();
  ASSERT_TRUE(formats) << formats.error().message();
  for (const capture::CaptureFormat& f : *formats) {
    for (const std::string& extension : f.extensions) {
      // The folder has a dot too, so the numbering must work on the file name's extension and not
      // on the first dot of the path.
      const std::string name = "dir.d/run." + extension;
      const std::string numbered = f.seriesName(name, 2);
      EXPECT_NE(numbered, name);
      ErrorOr<std::optional<capture::CaptureFormat>> single = capture::CaptureFormatForFile(name);
      ErrorOr<std::optional<capture::CaptureFormat>> run = capture::CaptureFormatForFile(numbered);
      // Two layers to open: the lookup can fail, or it can succeed without a format for the name.
      // Both must be ruled out before the ids are read.
      ASSERT_TRUE(single && run && *single && *run) << numbered;
      EXPECT_EQ((*run)->id, (*single)->id) << numbered;
    }
  }
  EXPECT_EQ(capture::CsvFormat().seriesName("dir.d/run.csv", 12), "dir.d/run-12.csv");
  EXPECT_NE(capture::StdoutFormat().writeStream, nullptr);
  EXPECT_EQ(capture::ReadExtensions(*formats), ".csv and .sr");

  std::ostringstream out, err;
  EXPECT_EQ(krvctl::Run({"krvctl", "capture", "--repeat", "2", "--plot", "run.jpg"}, out, err),
            2);
  EXPECT_NE(err.str().find("--plot writes a .png or .svg file, not 'run-1.jpg'"),
            std::string::npos)
      << err.str();
}

TEST(CaptureFormats, ListedFromTheLibraryAndChosenByExtension) {
  std::ostringstream out, err;
  EXPECT_EQ(krvctl::Run({"krvctl", "capture", "--list-formats"}, out, err), 0) << err.str();
  for (const char* line :
       {"srzip        .sr ", "wav          .wav ", "csv          .csv ", "analog       "}) {
    EXPECT_NE(out.str().find(line), std::string::npos) << line << " in\n" << out.str();
  }
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--output", "capture.xyz"},
       "krvctl: no format that holds analog samples writes 'capture.xyz' files"},
      {{"--output", "capture", "--format", "mp3"},
       "krvctl: no format 'mp3' that holds analog samples"},
      {{"--format", "wav"}, "krvctl: --format goes with --output FILE"},
      {{"--plot", "capture.jpg"}, "krvctl: --plot writes a .png or .svg file, not 'capture.jpg'"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"krvctl", "capture"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Emptied before each run, or an error left by the case before could satisfy the search.
    err.str("");
    EXPECT_EQ(krvctl::Run(args, out, err), 2) << "a usage error";
    EXPECT_NE(err.str().find(c.error), std::string::npos) << err.str();
  }
  // Files that cannot be made fail before the adapter is even looked for.
  test::TempRoot root;
  // A folder with a .png name passes the check on the extension for --plot, so the failure comes
  // from the path itself.
  const std::string folder = (root.path() / "capture.png").string();
  std::filesystem::create_directory(folder);
  const struct {
    std::string file, why;
  } unwritable[] = {{"/nonexistent/capture.png", "No such file or directory"}, {folder, "it is a folder"}};
  for (const auto& [file, why] : unwritable) {
    for (std::string option : {"--output", "--plot"}) {
      err.str("");
      EXPECT_EQ(krvctl::Run({"krvctl", "capture", option, file}, out, err), 1);
      EXPECT_NE(err.str().find("krvctl: cannot write " + file + ": " + why), std::string::npos)
          << err.str();
      EXPECT_EQ(err.str().find("message box"), std::string::npos) << err.str();
    }
  }
}

}  // namespace
}  // namespace krv::krvctl

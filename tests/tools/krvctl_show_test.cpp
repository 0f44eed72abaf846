// krvctl show as a process: session files that sigrok-cli or its demo driver wrote, and
// hostile files (a zip bomb, /dev/zero, metadata that lies, bad CRCs, NaN, escape sequences)
// refused or shown escaped, each within generous bounds of time and memory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "app/link/adapter_link.h"
#include "platform/core/clock.h"
#include "sim/inprocess_adapter.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/temp_root.h"
#include "tools/capture/csv.h"
#include "tools/capture/session_file.h"
#include "tools/capture/sigrok.h"
#include "tools/krvctl/krvctl.h"
#include "tools/krvctl/terminal_text.h"

namespace krv::krvctl {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;

// A show that works takes about 0.01 s and 13 MB here (more under the sanitizers); the
// hostile files of before took minutes or gigabytes. Ten times what is expected and more.
constexpr double kMaxSeconds = 10;
// In kilobytes, the unit of Shown::maxRssKb, so 262144 KB or 256 MiB. Taking the 1 GiB of
// csv_sparse_gigabyte into memory would exceed it; inflating the 64 MiB of zip_bomb once would not
// by itself, so there the expected message is what proves the refusal.
constexpr long kMaxRssKb = 256 * 1024;

struct Shown {
  // Stays -1 when the child did not end, which no row of kHostile expects, so a hang also fails
  // the check of the status.
  int status = -1;
  std::string out, err;
  double seconds = 0;  // wall time
  long maxRssKb = 0;
};

// krvctl show FILE run to its end, with its peak memory.
Shown RunShow(const std::string& file) {
  const auto start = std::chrono::steady_clock::now();
  test::Child child({KRVCTL_PATH, "show", file});
  Shown shown;
  // 30000 ms, three times kMaxSeconds: a run of 12 s still ends here and fails later with its
  // measured time and its output, and only a longer one is reported as not ending.
  const std::optional<int> status = child.Wait(static_cast<int>(kMaxSeconds * 3 * 1000));
  // ADD_FAILURE rather than an ASSERT, which needs a function returning void. The caller goes on
  // and gets whatever the child had printed so far.
  if (!status) ADD_FAILURE() << "show " << file << " did not end";
  shown.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  shown.status = status.value_or(-1);
  shown.maxRssKb = child.maxRssKb();
  shown.out = child.out();
  shown.err = child.err();
  return shown;
}

// No control character but the line ends: nothing a terminal would act on.
bool PrintsNothingRaw(const std::string& text) {
  // The unsigned type matters: as a signed char, every byte from 0x80 up would be negative, count
  // as below 0x20, and fail all UTF-8 text. Such bytes pass here; how they are escaped is checked
  // by the expected texts of kHostile and by the TerminalText cases.
  for (unsigned char c : text) {
    if ((c < 0x20 && c != '\n') || c == 0x7F) return false;
  }
  return true;
}

// One member of a zip archive. `stored` keeps its bytes uncompressed, so that they stand in the
// file as they are and Patch can find them.
struct Entry {
  std::string name, bytes;
  bool stored = false;
};

// Returns void so that ASSERT can be used. A failed ASSERT leaves only this function: the caller
// continues, and the test is still marked as failed.
void WriteArchive(const fs::path& file, const std::vector<Entry>& entries) {
  int rc = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &rc);
  ASSERT_NE(archive, nullptr);
  for (const Entry& entry : entries) {
    // The last argument, 0, leaves the buffer ours, and libzip reads it only in zip_close. The
    // entries must therefore outlive the close, which they do as the caller's argument; a
    // temporary string made in this loop would not.
    zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
    zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, 0);
    ASSERT_GE(index, 0) << entry.name;
    // Other members get libzip's default compression, which is what shrinks the 64 MiB of zeros to
    // a small file.
    if (entry.stored)
      zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  // The archive is written here, not before. The handle is still valid when the close fails, so
  // its error text can be read; after a successful close it is gone.
  ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

std::string Floats(const std::vector<float>& values) {
  // Four bytes a sample, in the order of the machine running the test: 1.5f becomes 00 00 C0 3F on
  // a little-endian one.
  std::string bytes(values.size() * 4, '\0');
  std::memcpy(bytes.data(), values.data(), bytes.size());  // little-endian, as libsigrok's
  return bytes;
}

// The count is a string of its own, so a test can claim any number while one channel is named.
// [device 1] comes last, so lines appended to the result, such as "analog2=CH1", still belong to
// it.
std::string Metadata(const std::string& totalAnalog, const std::string& channel = "CH0") {
  return "[global]\nsigrok version=0.5.2\n\n[device 1]\nsamplerate=20 Hz\ntotal analog=" +
         totalAnalog + "\nanalog1=" + channel + "\n";
}

// 1 / 0.051 s is 19.6 Hz, which rounds to the 20 Hz that Metadata gives. Callers pass as many
// volts as the file has samples when the count is not what they test.
capture::Record Capture(std::vector<double> volts, std::string model = "KRV-MX10") {
  // 51 ms: 20 Hz in the session file's whole hertz.
  return {.model = std::move(model),
          .channel = 0,
          .inputMode = 0,
          .periodIndex = 5,
          .periodUnit = 1,
          .trigger = 0,
          .start = {},
          .volts = std::move(volts)};
}

// A non-empty `samples` replaces the value of that one field, so the header can claim a count that
// the record does not have; the other fields stay as HeaderFields gives them.
std::string HeaderOf(const capture::Record& record, const std::string& samples = "") {
  std::string text;
  for (const auto& [name, value] : capture::HeaderFields(record)) {
    text += name + ": " + (name == "samples" && !samples.empty() ? samples : value) + "\n";
  }
  return text;
}

// A session file as krvctl writes it, with these samples and header.
void WriteSession(const fs::path& file, const std::vector<float>& samples,
                  const std::string& header, bool stored = false) {
  // The samples and the header are independent: nothing here makes them agree, which lets a test
  // spoil one and keep the other plausible.
  WriteArchive(file, {{"version", "2"},
                      {"metadata", Metadata("1")},
                      {"analog-1-1-1", Floats(samples), stored},
                      {"krvctl-header", header}});
}

// Puts `value` at every place `pattern` is found in the file.
void Patch(const fs::path& file, const std::string& pattern, const std::string& value) {
  std::string bytes = ReadFile(file);
  std::size_t found = 0;
  // Goes on one byte after each match, so overlapping places are found too, as is a match that the
  // replacement itself creates.
  for (std::size_t at = bytes.find(pattern); at != std::string::npos;
       at = bytes.find(pattern, at + 1)) {
    // Overwrites in place and never changes the file's length, so the offsets in the archive still
    // hold. `value` should be as long as `pattern`: a shorter one leaves the pattern's tail
    // standing, a longer one runs over what follows.
    bytes.replace(at, value.size(), value);
    ++found;
  }
  // Without a match the file would stay intact and the test would fail for a misleading reason.
  ASSERT_GT(found, 0u) << "pattern not in " << file;
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Sets the uncompressed size the local header and the central directory give for `name`.
void DeclareSize(const fs::path& file, const std::string& name, std::uint32_t size) {
  std::string bytes = ReadFile(file);
  char le[4];
  std::memcpy(le, &size, 4);
  // For each kind of zip record, the offsets of the member's name and of its uncompressed size,
  // counted from the signature. Both records are changed, so they agree with each other and only
  // the data contradicts them.
  for (auto [signature, nameAt, sizeAt] : {std::tuple{"PK\3\4", 30, 22}, {"PK\1\2", 46, 24}}) {
    for (std::size_t at = bytes.find(signature); at != std::string::npos;
         at = bytes.find(signature, at + 1)) {
      // The signature bytes may also turn up inside compressed data; the size is replaced only
      // where the name follows at its proper distance.
      if (bytes.compare(at + static_cast<std::size_t>(nameAt), name.size(), name) == 0) {
        bytes.replace(at + static_cast<std::size_t>(sizeAt), 4, le, 4);
      }
    }
  }
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

void WriteText(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

std::string CsvWith(const std::string& headerLine, const std::string& rows) {
  return "# krvctl capture\n" + headerLine + "index,time_s,volts\n" + rows;
}

// The capture runs in this process, against the in-process adapter, so the samples can be compared
// with the adapter's memory afterwards; sigrok-cli and show run as processes of their own.
TEST(KrvctlShow, ASessionFileThatSigrokCliSavedAgainIsShownByItsSamplerate) {
  test::TempRoot root;
  ScopedVirtualClock clock{1000};
  sim::InProcessAdapter adapter({.pacing = sim::Pacing::kInstant});
  adapter.SetSignal(0, sim::Signal::Sine(1, 1.0, 1.2));
  const fs::path ours = root.path() / "ours.sr", copy = root.path() / "copy.sr";
  std::ostringstream out, err;
  ASSERT_EQ(krvctl::Run(
                {"krvctl", "capture", "--period", "51", "--unit", "ms", "--output", ours.string()},
                out, err),
            0)
      << err.str();
  // Saving through sigrok-cli loses the krvctl-header member, so show has only the samplerate left
  // to go by, as the expected text says.
  test::Child cli({"/usr/bin/sigrok-cli", "-i", ours.string(), "-o", copy.string()});
  ASSERT_EQ(cli.Wait(), 0) << cli.err();

  Shown shown = RunShow(copy.string());
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.err, "");
  EXPECT_TRUE(
      shown.out.starts_with("channel: CH0\nsamplerate: 20 Hz\nsamples: 1024\n"
                            "time base: the samplerate (the file has no krvctl-header)\n"))
      << shown.out;
  // 1024 samples at 20 Hz, not at the 51 ms of the original.
  EXPECT_NE(shown.out.find("1024 samples, 51.200000 s"), std::string::npos) << shown.out;
  // The adapter's samples, in the single precision of the file.
  ErrorOr<capture::SessionCapture> read = capture::ReadSession(ReadFile(copy));
  ASSERT_TRUE(read) << ErrorMessageOf(read);
  ASSERT_EQ(read->record.volts.size(), 1024u);
  for (std::size_t k = 0; k < 1024; ++k) {
    const float volts = static_cast<float>(AdRawToVolts(adapter.Memory(0)[k]));
    // Exact comparison works because both sides went through float once, and widening a float to
    // double changes nothing. Comparing with the unrounded double would fail on most fractions.
    ASSERT_EQ(read->record.volts[k], static_cast<double>(volts)) << k;
  }

  // The original says which it used too.
  shown = RunShow(ours.string());
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find("time base: the period of krvctl-header (the samplerate is 20 Hz"),
            std::string::npos)
      << shown.out;
  // 1024 samples at 51 ms are 52.224 s, against 51.2 s by the samplerate: the two totals show
  // which time base was used.
  EXPECT_NE(shown.out.find("1024 samples, 52.224000 s"), std::string::npos) << shown.out;
}

// The demo driver writes two logic channels and one analog channel; show has to pass over D0 and
// D1 and take A1.
TEST(KrvctlShow, AnySessionFileWithOneAnalogChannelLogicBesideIt) {
  test::TempRoot root;
  const fs::path demo = root.path() / "demo.sr";
  test::Child cli({"/usr/bin/sigrok-cli", "-d", "demo", "--channels", "D0,D1,A1", "--samples",
                   "100", "-o", demo.string()});
  ASSERT_EQ(cli.Wait(), 0) << cli.err();
  Shown shown = RunShow(demo.string());
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_TRUE(shown.out.starts_with("channel: A1\nsamplerate: 200000 Hz\nsamples: 100\n"))
      << shown.out;
  // 100 samples at 200000 Hz are 0.0005 s.
  EXPECT_NE(shown.out.find("100 samples, 0.000500 s"), std::string::npos) << shown.out;
}

struct Hostile {
  // Also the last part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  std::string name;
  std::function<std::string(const fs::path& folder)> make;  // the file to show
  // 0 for a file that is shown, 1 for one refused with its name and a reason, 2 for a kind of file
  // that show does not read.
  int status;
  std::string says;  // in stderr on failure, in stdout when shown
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Hostile;
// without it a failure would print the parameter as raw bytes.
void PrintTo(const Hostile& h, std::ostream* os) { *os << h.name; }

// All within the converter's 0 to 2.45 V, so a row using them is never refused for its voltages.
const std::vector<float> kFour = {1.0f, 1.5f, 2.0f, 0.5f};

// Each row breaks one rule and keeps the others where it can, so that the expected text identifies
// the check that refused it. `make` runs in an empty folder of its own.
const Hostile kHostile[] = {
    {"missing", [](const fs::path& d) { return (d / "none" / "capture.sr").string(); }, 1,
     "none/capture.sr: No such file or directory\n"},
    {"dev_zero_csv",
     [](const fs::path& d) {
       // The link's name has the extension that selects the reader, while its target never reaches
       // an end of file. The next row does the same for .sr.
       fs::create_symlink("/dev/zero", d / "devzero.csv");
       return (d / "devzero.csv").string();
     },
     1, "devzero.csv: not a regular file"},
    {"dev_zero_sr",
     [](const fs::path& d) {
       fs::create_symlink("/dev/zero", d / "devzero.sr");
       return (d / "devzero.sr").string();
     },
     1, "devzero.sr: not a regular file"},
    {"fifo",
     [](const fs::path& d) {
       // Nobody writes to this pipe, so an ordinary open for reading would block; the refusal has
       // to come without waiting for one.
       mkfifo((d / "fifo.csv").c_str(), 0600);
       return (d / "fifo.csv").string();
     },
     1, "fifo.csv: not a regular file"},
    {"folder",
     [](const fs::path& d) {
       fs::create_directory(d / "folder.sr");
       return (d / "folder.sr").string();
     },
     1, "folder.sr: not a regular file"},
    {"zip_bomb",
     [](const fs::path& d) {
       // 64 MiB of zeros are 16777216 samples, sixteen times the limit, yet they compress to far
       // less than the 8388608 bytes allowed for the file itself.
       WriteArchive(d / "bomb.sr", {{"version", "2"},
                                    {"metadata", Metadata("1")},
                                    {"analog-1-1-1", std::string(std::size_t{64} << 20, '\0')}});
       return (d / "bomb.sr").string();
     },
     1, "bomb.sr: more than 1048576 samples"},
    {"zip_bomb_declared_small",
     [](const fs::path& d) {
       WriteArchive(d / "liar.sr", {{"version", "2"},
                                    {"metadata", Metadata("1")},
                                    {"analog-1-1-1", std::string(std::size_t{64} << 20, '\0')}});
       // 4096 bytes would be 1024 samples, well within the limit, so the declared size raises no
       // objection and the excess shows only while the data is read. The expected text stops
       // before the reason.
       DeclareSize(d / "liar.sr", "analog-1-1-1", 4096);
       return (d / "liar.sr").string();
     },
     1, "liar.sr: analog-1-1-1: "},
    {"total_analog_2147483647",
     [](const fs::path& d) {
       WriteArchive(d / "total.sr", {{"version", "2"},
                                     {"metadata", Metadata("2147483647")},
                                     {"analog-1-1-1", Floats(kFour)}});
       return (d / "total.sr").string();
     },
     1, "total.sr: metadata: total analog=2147483647 but 1 analog channels named"},
    {"header_samples_2147483647",
     [](const fs::path& d) {
       WriteSession(d / "count.sr", kFour, HeaderOf(Capture({}), "2147483647"));
       return (d / "count.sr").string();
     },
     1, "count.sr: krvctl-header says 2147483647 samples, the file holds 4"},
    {"bad_crc",
     [](const fs::path& d) {
       // Stored uncompressed so that Patch can find the sample. 1.25 V is as plausible as 1.5 V,
       // which leaves the unchanged CRC as the only sign of the change.
       WriteSession(d / "crc.sr", kFour, HeaderOf(Capture({1, 1.5, 2, 0.5})), true);
       Patch(d / "crc.sr", Floats({1.5f}), Floats({1.25f}));
       return (d / "crc.sr").string();
     },
     1, "crc.sr: analog-1-1-1: CRC error"},
    {"nan",
     [](const fs::path& d) {
       // The header claims four samples and the file has four, so the count check passes and the
       // value itself is what gets refused.
       WriteSession(d / "nan.sr", {1.0f, std::nanf(""), 2.0f, 0.5f},
                    HeaderOf(Capture({1, 1, 1, 1})));
       return (d / "nan.sr").string();
     },
     1, "nan.sr: sample 1 is not a number"},
    {"plus_inf",
     [](const fs::path& d) {
       WriteSession(d / "inf.sr", {1.0f, 1.0f, std::numeric_limits<float>::infinity(), 0.5f},
                    HeaderOf(Capture({1, 1, 1, 1})));
       return (d / "inf.sr").string();
     },
     1, "inf.sr: sample 2 is infinite"},
    {"minus_inf_foreign",
     [](const fs::path& d) {
       WriteArchive(d / "minf.sr",
                    {{"version", "2"},
                     {"metadata", Metadata("1")},
                     {"analog-1-1-1", Floats({-std::numeric_limits<float>::infinity()})}});
       return (d / "minf.sr").string();
     },
     1, "minf.sr: sample 0 is infinite"},
    {"float_max_foreign",
     [](const fs::path& d) {
       // 3e38 is still a finite float, so this is not the infinity check. Without a krvctl-header
       // the wide limit of 1e6 V applies instead of the converter's range.
       WriteArchive(
           d / "max.sr",
           {{"version", "2"}, {"metadata", Metadata("1")}, {"analog-1-1-1", Floats({1, 3e38f})}});
       return (d / "max.sr").string();
     },
     1, "max.sr: sample 1 is 3e+38 V, outside -1e6 to 1e6 V"},
    {"above_the_converter",
     [](const fs::path& d) {
       WriteSession(d / "high.sr", {1.0f, 2.5f, 2.0f, 0.5f}, HeaderOf(Capture({1, 1, 1, 1})));
       return (d / "high.sr").string();
     },
     1, "high.sr: sample 1 is 2.5 V, outside the converter's 0 to 2.45 V"},
    {"csv_1e300",
     [](const fs::path& d) {
       // Too large for a float but not for a double, so the message can still quote the value.
       WriteText(d / "big.csv", CsvWith("# samples: 2\n", "0,0.0,1.0\n1,0.1,1e300\n"));
       return (d / "big.csv").string();
     },
     1, "big.csv: sample 1 is 1e+300 V, outside the converter's 0 to 2.45 V"},
    {"csv_nan",
     [](const fs::path& d) {
       WriteText(d / "nan.csv", CsvWith("", "0,0.0,nan\n"));
       return (d / "nan.csv").string();
     },
     1, "nan.csv: line 3: no volts"},
    {"csv_sparse_gigabyte",
     [](const fs::path& d) {
       WriteText(d / "huge.csv", CsvWith("", ""));
       // Extends the file without writing data, so on most file systems it takes hardly any disk
       // space. The size alone must refuse it.
       fs::resize_file(d / "huge.csv", std::uintmax_t{1} << 30);
       return (d / "huge.csv").string();
     },
     1, "huge.csv: 1073741824 bytes, more than the 67108864 of a capture file"},
    {"csv_endless_line",
     [](const fs::path& d) {
       // 32 MiB is under the 64 MiB allowed for a CSV file, so the limit on a line has to catch
       // this one.
       WriteText(d / "line.csv", CsvWith("", std::string(std::size_t{32} << 20, '7')));
       return (d / "line.csv").string();
     },
     1, "line.csv: line 3: longer than 4096 bytes"},
    {"session_file_too_large",
     [](const fs::path& d) {
       WriteText(d / "large.sr", "PK");
       fs::resize_file(d / "large.sr", std::uintmax_t{1} << 30);
       return (d / "large.sr").string();
     },
     1, "large.sr: 1073741824 bytes, more than the 8388608 of a capture file"},
    {"not_a_zip",
     [](const fs::path& d) {
       WriteText(d / "text.sr", "model: KRV-MX10\n");
       return (d / "text.sr").string();
     },
     1, "text.sr: not a session file ("},
    {"two_analog_channels",
     [](const fs::path& d) {
       // The total and the named channels agree at two, which gets past the check that
       // total_analog_2147483647 fails.
       WriteArchive(d / "two.sr", {{"version", "2"},
                                   {"metadata", Metadata("2") + "analog2=CH1\n"},
                                   {"analog-1-1-1", Floats(kFour)},
                                   {"analog-1-2-1", Floats(kFour)}});
       return (d / "two.sr").string();
     },
     1, "two.sr: holds 2 analog channels; show reads one"},
    {"escapes_in_the_header_model",
     [](const fs::path& d) {
       // The first sequence would set a terminal's title and the second clear its screen. The file
       // is otherwise valid, so it is shown, with both written out as text.
       WriteSession(d / "model.sr", kFour,
                    HeaderOf(Capture({1, 1, 1, 1}, "\x1b]0;PWNED\a\x1b[2J")));
       return (d / "model.sr").string();
     },
     0, "model: \\x1b]0;PWNED\\x07\\x1b[2J\n"},
    {"escapes_in_the_csv_model",
     [](const fs::path& d) {
       WriteText(d / "model.csv", CsvWith("# model: \x1b]0;PWNED\a\x1b[2J\n", "0,0.0,1.0\n"));
       return (d / "model.csv").string();
     },
     0, "model: \\x1b]0;PWNED\\x07\\x1b[2J\n"},
    {"escapes_in_an_error",
     [](const fs::path& d) {
       // The literal is split because \x takes every hex digit that follows: unsplit, the "31"
       // would become part of the \x9b escape.
       WriteText(d / "input.csv", CsvWith("# input: \x1b[2J\xc2\x9b"
                                          "31m\n",
                                          "0,0.0,1.0\n"));
       return (d / "input.csv").string();
     },
     1, "input.csv: line 2: bad input '\\x1b[2J\\xc2\\x9b31m'"},
    {"escapes_in_the_channel_name",
     [](const fs::path& d) {
       WriteArchive(d / "name.sr", {{"version", "2"},
                                    {"metadata", Metadata("1", "\x1b[2J\x1b]0;PWNED\a")},
                                    {"analog-1-1-1", Floats(kFour)}});
       return (d / "name.sr").string();
     },
     0, "channel: \\x1b[2J\\x1b]0;PWNED\\x07\n"},
    {"not_a_capture_format",
     [](const fs::path& d) {
       WriteText(d / "capture.wav", "RIFF");
       return (d / "capture.wav").string();
     },
     2, "show reads .csv and .sr captures, not '"},
    {"escapes_in_the_file_name", [](const fs::path& d) { return (d / "\x1b[2J.sr").string(); }, 1,
     "\\x1b[2J.sr: No such file or directory"},
};

class KrvctlShowHostile : public testing::TestWithParam<Hostile> {};

TEST_P(KrvctlShowHostile, RefusedOrShownEscapedInBoundedTimeAndMemory) {
  test::TempRoot root;
  const fs::path folder = root.path() / "files";
  fs::create_directory(folder);
  // The file is made before RunShow starts its clock, and in this process, so neither the time nor
  // the memory of building it counts against show.
  const std::string file = GetParam().make(folder);
  Shown shown = RunShow(file);
  EXPECT_EQ(shown.status, GetParam().status) << shown.err;
  const std::string& told = GetParam().status == 0 ? shown.out : shown.err;
  EXPECT_NE(told.find(GetParam().says), std::string::npos) << told;
  if (GetParam().status != 0) {
    // A refused file must not leave part of a listing on stdout before the error.
    EXPECT_EQ(shown.out, "");
  }
  if (GetParam().status == 1) {
    // "krvctl: FILE: REASON", the file named once.
    const std::string named = "krvctl: " + TerminalText(file) + ": ";
    EXPECT_TRUE(shown.err.starts_with(named)) << shown.err;
    // The search starts after the prefix: for crc.sr the name may stand in "krvctl: .../crc.sr: "
    // but not again in the reason.
    EXPECT_EQ(shown.err.find(fs::path(file).filename().string(), named.size()), std::string::npos)
        << shown.err;
    // A line break taken from the file or from a library's message would make a second line here.
    EXPECT_EQ(std::count(shown.err.begin(), shown.err.end(), '\n'), 1) << "one line: " << shown.err;
  }
  EXPECT_TRUE(PrintsNothingRaw(shown.out)) << shown.out;
  EXPECT_TRUE(PrintsNothingRaw(shown.err)) << shown.err;
  EXPECT_LT(shown.seconds, kMaxSeconds);
  EXPECT_LT(shown.maxRssKb, kMaxRssKb);
}

INSTANTIATE_TEST_SUITE_P(Files, KrvctlShowHostile, testing::ValuesIn(kHostile),
                         [](const testing::TestParamInfo<Hostile>& p) { return p.param.name; });

// Valid UTF-8 stays as it is, apart from control characters, C1 ones included; anything else is
// written out byte by byte. Line ends are escaped too, so text from a file cannot start a line of
// its own.
TEST(TerminalText, ControlCharactersAndBrokenUtf8AreWrittenOut) {
  const std::pair<std::string, std::string> cases[] = {
      {"KRV-MX10 1.0.2.6", "KRV-MX10 1.0.2.6"},
      {"\x1b]0;PWNED\a\x1b[2J", "\\x1b]0;PWNED\\x07\\x1b[2J"},
      {"tab\there\r\n", "tab\\x09here\\x0d\\x0a"},
      {"del\x7f", "del\\x7f"},
      {"\xc2\x9b"
       "2J",
       "\\xc2\\x9b2J"},                                          // U+009B, the C1 CSI
      {"\xe6\xb8\xac\xe5\xae\x9a", "\xe6\xb8\xac\xe5\xae\x9a"},  // 測定 stays
      {"\xc2\xa0\xf0\x9f\x93\x88", "\xc2\xa0\xf0\x9f\x93\x88"},  // U+00A0, U+1F4C8
      {"\xff\xfe", "\\xff\\xfe"},
      {"\xc0\x9b", "\\xc0\\x9b"},           // overlong
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
      {"\xe6\xb8", "\\xe6\\xb8"},           // cut short
      {std::string("nul\0x", 5), "nul\\x00x"},
  };
  // The expected text labels a failure, since the input could act on the terminal that shows the
  // test's output.
  for (const auto& [text, printed] : cases) EXPECT_EQ(TerminalText(text), printed) << printed;
}

}  // namespace
}  // namespace krv::krvctl

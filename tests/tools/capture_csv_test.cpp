// The capture record and its CSV: header fields, the time column, the bare table, numbers that
// do not follow the locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <locale>
#include <sstream>

#include "tests/support/temp_root.h"
#include "tests/support/text_lines.h"
#include "tools/capture/csv.h"

namespace krv::capture {
namespace {

using test::Lines;

// The fixed fields match the header lines the tests expect: trigger 5 reads gpio-rising, input
// mode 1 reads pseudo-differential, and the start in milliseconds since 1970 is
// 2026-12-19T00:00:00.125Z.
Record Sample(int periodIndex, int periodUnit, std::vector<double> volts) {
  return {.model = "KRV-AI10",
          .channel = 1,
          .inputMode = 1,
          .periodIndex = periodIndex,
          .periodUnit = periodUnit,
          .trigger = 5,
          .start = WallClock::time_point(std::chrono::milliseconds(1'797'638'400'125)),
          .volts = std::move(volts)};
}

// A sample's time is its index times the period: index 8 in unit 1 is 510 ms, so sample 1023 lies
// at 1023 x 0.51 = 521.73 s. The rate is 1 / period, here 1.96 Hz.
TEST(CaptureCsv, HeaderFieldsAndTimeColumnForPeriodsInBothUnits) {
  struct Case {
    int index, unit;
    std::string period;     // the header's period line
    std::string thirdTime;  // sample 2's time
    std::string lastTime;   // sample 1023's time
    std::string rate;       // the header's samplerate line
  } cases[] = {
      {0, 0, "# period: 1.02 us (0.00000102 s)", "0.000002040", "0.001043460",
       "# samplerate: 980392.1568627451 Hz"},
      {5, 0, "# period: 51 us (0.00005100 s)", "0.000102000", "0.052173000",
       "# samplerate: 19607.843137254902 Hz"},
      {8, 1, "# period: 510 ms (0.51000000 s)", "1.020000000", "521.730000000",
       "# samplerate: 1.9607843137254901 Hz"},
      {2, 1, "# period: 5.1 ms (0.00510000 s)", "0.010200000", "5.217300000",
       "# samplerate: 196.07843137254903 Hz"},
  };
  for (const Case& c : cases) {
    std::vector<double> volts(1024, 1.2250186923);
    // One sample that differs from its neighbours shows that a value stays on the row of its own
    // index.
    volts[2] = 2.45;
    std::ostringstream out;
    WriteCsv(Sample(c.index, c.unit, volts), out);
    std::vector<std::string> lines = Lines(out.str());
    // Ten comment lines and the caption come first, so sample k is lines[11 + k] and lines[13] is
    // sample 2.
    ASSERT_EQ(lines.size(), 11u + 1024u) << c.period;
    EXPECT_EQ(
        std::vector<std::string>(lines.begin(), lines.begin() + 11),
        (std::vector<std::string>{"# krvctl capture", "# model: KRV-AI10", "# channel: 1",
                                  "# input: pseudo-differential", c.period, "# samples: 1024",
                                  "# trigger: gpio-rising", "# start: 2026-12-19T00:00:00.125Z",
                                  c.rate, "# converter: 0 to 2.45 V in 65536 steps of 37.385 uV",
                                  "index,time_s,volts"}));
    EXPECT_EQ(lines[11], "0,0.000000000,1.225019");
    EXPECT_EQ(lines[13], "2," + c.thirdTime + ",2.450000");
    EXPECT_EQ(lines.back(), "1023," + c.lastTime + ",1.225019");
  }
}

// False drops the caption along with the comment lines. Index 3 in unit 0 is 10.2 us, hence
// 0.000010200 for sample 1.
TEST(CaptureCsv, WithoutTheHeaderOnlyTheRows) {
  std::ostringstream out;
  WriteCsv(Sample(3, 0, {0.0, 1.0}), out, false);
  EXPECT_EQ(out.str(), "0,0.000000000,0.000000\n1,0.000010200,1.000000\n");
}

// The volts have no more than six decimals, so the text loses nothing and they can be compared
// exactly.
TEST(CaptureCsv, ReadsBackWhatItWrote) {
  Record written = Sample(7, 1, {0.5, 0.25, 2.45});
  std::stringstream file;
  WriteCsv(written, file);
  ErrorOr<Record> read = ReadCsv(file);
  ASSERT_TRUE(read) << ErrorMessageOf(read);
  EXPECT_EQ(HeaderFields(*read), HeaderFields(written));
  EXPECT_EQ(read->volts, written.volts);
}

TEST(CaptureCsv, ForeignOrDamagedFilesAreOneClearError) {
  // The error is a fragment searched for in the message; where it names a line, the reader must
  // count lines from 1 with the comment lines included.
  struct Case {
    std::string text, error;
  } cases[] = {
      {"index,volts\n0,1.0\n", "not a krvctl capture"},
      {"# krvctl capture\n# period: 3 us (0.000003 s)\nindex,time_s,volts\n", "bad period"},
      {"# krvctl capture\n# samples: 2\nindex,time_s,volts\n0,0.0,1.0\n", "the header says 2"},
      // A count is a whole number: 1e30 was cast past the range of size_t, 2.7 taken as 2.
      {"# krvctl capture\n# samples: 1e30\nindex,time_s,volts\n", "line 2: bad samples '1e30'"},
      {"# krvctl capture\n# samples: 2.7\nindex,time_s,volts\n", "line 2: bad samples '2.7'"},
      {"# krvctl capture\nindex,time_s,volts\n0,0.0,one\n", "line 3: no volts"},
      {"# krvctl capture\n# colour: blue\nindex,time_s,volts\n", "unknown field 'colour'"},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    ErrorOr<Record> read = ReadCsv(in);
    EXPECT_FALSE(read) << c.text;
    std::string error = ErrorMessageOf(read);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// German numbers for C++ streams: a decimal comma, points between thousands.
struct CommaDecimals : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // The string is one byte of value 3, groups of three digits: a stream that followed this locale
  // would write 1500 as 1.500.
  std::string do_grouping() const override { return "\3"; }
};

// A decimal comma in the C and the C++ locale changes nothing in the file.
TEST(CaptureCsv, NumbersDoNotFollowACommaDecimalLocale) {
  test::TempRoot root;
  // The locale is compiled into the temporary root, so the test needs no installed German locale;
  // LOCPATH then makes the C library look there.
  std::string make =
      "localedef -i de_DE -f UTF-8 " + (root.path() / "de_DE.UTF-8").string() + " 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0) << "localedef (Debian package locales) is needed";
  setenv("LOCPATH", root.path().c_str(), 1);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  // Proves that the C locale is really in force; otherwise the test could pass without testing
  // anything.
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  EXPECT_STREQ(probe, "0,5") << "the locale has a decimal comma";
  // The locale object owns the facet and deletes it. A locale combined with a facet of one's own
  // has no name, so making it global leaves the C locale set above as it is.
  std::locale previous =
      std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));

  // A stream takes the global locale when it is constructed, so this one must come after the
  // change.
  std::ostringstream out;
  // A count above 999 is needed for the thousands separator to show in the samples line.
  std::vector<double> volts(1500, 1.5);
  WriteCsv(Sample(1, 1, volts), out);

  // Both locales are process-wide, so they go back before the results are looked at and before
  // other tests run.
  std::locale::global(previous);
  std::setlocale(LC_ALL, "C");
  unsetenv("LOCPATH");
  std::vector<std::string> lines = Lines(out.str());
  EXPECT_EQ(lines[4], "# period: 2.04 ms (0.00204000 s)");
  EXPECT_EQ(lines[5], "# samples: 1500");
  EXPECT_EQ(lines.back(), "1499,3.057960000,1.500000");
}

TEST(CaptureRecord, PeriodsAndTimesAreExact) {
  EXPECT_EQ(PeriodNanos(0, 0), 1020);
  EXPECT_EQ(PeriodNanos(8, 1), 510'000'000);
  // A period index or unit outside the table gives 0, not an error.
  EXPECT_EQ(PeriodNanos(9, 0), 0);
  EXPECT_EQ(PeriodNanos(0, 2), 0);
  // 16383 x 0.51 s = 8355.33 s.
  EXPECT_EQ(SampleTime(510'000'000, 16383), "8355.330000000");
  EXPECT_EQ(FindPeriod("20.4", "ms"), (std::pair{4, 1}));
  EXPECT_FALSE(FindPeriod("20.4", "s"));
  auto start = ParseIsoTime("2026-02-28T23:59:59.999Z");
  ASSERT_TRUE(start);
  EXPECT_EQ(IsoTime(*start), "2026-02-28T23:59:59.999Z");
  // The text has the right shape, but February has no 30th day, so the date itself must be checked
  // too.
  EXPECT_FALSE(ParseIsoTime("2026-02-30T00:00:00.000Z"));
}

}  // namespace
}  // namespace krv::capture

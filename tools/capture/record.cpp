/*
 * Turns a capture's settings into header text and back. HeaderFields makes the name and value
 * pairs, ApplyHeaderLine takes one such line and sets the matching member of a Record; both use
 * the same name tables and time format, so a change on one side has to be made on the other.
 * Periods are worked out as whole nanoseconds from a table index and a unit, and 0 stands for a
 * pair outside the tables. The declared sample count travels beside the Record, to be compared
 * once the volts are in.
 */
#include "tools/capture/record.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/core/numbers.h"

namespace krv::capture {
namespace {

// 1.02, 2.04 and 5.1 times a decade, in nanoseconds of the microsecond unit.
constexpr std::int64_t kPeriodNanosInUs[kPeriodCount] = {1020,  2040,   5100,   10200, 20400,
                                                         51000, 102000, 204000, 510000};

// Every A/D code is code x 2.45 / 65535 V.
constexpr const char* kConverterText = "0 to 2.45 V in 65536 steps of 37.385 uV";

// The shortest text that reads back as the same double.
std::string ShortestNumber(double value) {
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return ec == std::errc() ? std::string(text, end) : "nan";
}

// Matches the whole text exactly, so "5.10" does not find "5.1"; -1 means not found.
template <std::size_t N>
int IndexOf(const char* const (&names)[N], std::string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (name == names[i]) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

std::int64_t PeriodNanos(int periodIndex, int periodUnit) {
  if (periodIndex < 0 || periodIndex >= kPeriodCount || periodUnit < 0 || periodUnit > 1) return 0;
  // The table is in nanoseconds for the microsecond unit, so milliseconds are 1000 times that:
  // index 2 with unit 1 is 5100 x 1000 = 5,100,000 ns.
  return kPeriodNanosInUs[periodIndex] * (periodUnit == 1 ? 1000 : 1);
}

std::uint64_t SampleRateHz(const Record& record) {
  std::int64_t nanos = PeriodNanos(record);
  // Rounding loses the exact period: 1020 ns gives 980392 Hz (980392.16), and 510 ms gives 2 Hz
  // (1.96). Compare rates made here only with others rounded the same way.
  return nanos > 0 ? static_cast<std::uint64_t>(std::llround(1e9 / static_cast<double>(nanos))) : 0;
}

std::string PeriodText(const Record& r) {
  // A period of 0 means an index or unit outside the tables, so this test has to stay ahead of the
  // two lookups below.
  if (PeriodNanos(r) == 0) return "";
  return std::string(kPeriodTexts[r.periodIndex]) + " " + kUnitTexts[r.periodUnit];
}

std::optional<std::pair<int, int>> FindPeriod(std::string_view text, std::string_view unit) {
  int index = IndexOf(kPeriodTexts, text);
  int u = IndexOf(kUnitTexts, unit);
  if (index < 0 || u < 0) return std::nullopt;
  return std::pair{index, u};
}

std::string FixedNumber(double value, int decimals) {
  char text[64];
  auto [end, ec] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  // A value whose digits overflow the 64 characters, such as 1e300 in fixed form, also ends up as
  // "nan".
  if (ec != std::errc()) return "nan";
  return std::string(text, end);
}

std::string SampleTime(std::int64_t periodNanos, std::size_t k) {
  // Integer arithmetic keeps the time exact: sample 1048575 at 1020 ns is 1,069,546,500 ns,
  // written "1.069546500". Even kMaxSamples at 510 ms comes to about 5.3e14 ns, far inside 64
  // bits.
  std::int64_t nanos = periodNanos * static_cast<std::int64_t>(k);
  char text[40];
  std::snprintf(text, sizeof text, "%lld.%09lld", static_cast<long long>(nanos / 1'000'000'000),
                static_cast<long long>(nanos % 1'000'000'000));
  return text;
}

std::string IsoTime(WallClock::time_point t) {
  // Rounding down here and for the seconds keeps the milliseconds between 0 and 999 before 1970
  // too: -1 ms becomes second -1 and 999 ms.
  auto ms = std::chrono::floor<std::chrono::milliseconds>(t).time_since_epoch().count();
  std::time_t seconds = static_cast<std::time_t>(std::floor(static_cast<double>(ms) / 1000.0));
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(ms - static_cast<long long>(seconds) * 1000));
  return text;
}

std::optional<WallClock::time_point> ParseIsoTime(std::string_view text) {
  // Exactly the form IsoTime writes.
  if (text.size() != 24 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != '.' || text[23] != 'Z') {
    return std::nullopt;
  }
  auto field = [&](std::size_t at, std::size_t length) {
    return ParseNumber<int>(text.substr(at, length));
  };
  // The length test above keeps these fixed positions inside the text.
  auto year = field(0, 4), month = field(5, 2), day = field(8, 2), hour = field(11, 2),
       minute = field(14, 2), second = field(17, 2), milli = field(20, 3);
  if (!year || !month || !day || !hour || !minute || !second || !milli) return std::nullopt;
  std::chrono::year_month_day date{std::chrono::year(*year),
                                   std::chrono::month(static_cast<unsigned>(*month)),
                                   std::chrono::day(static_cast<unsigned>(*day))};
  // The wall clock counts nanoseconds from 1970 in 64 bits: it holds the years up to 2262 only.
  if (!date.ok() || *year < 1970 || *year > 2200 || *hour > 23 || *minute > 59 || *second > 60) {
    return std::nullopt;
  }
  return std::chrono::sys_days(date) + std::chrono::hours(*hour) + std::chrono::minutes(*minute) +
         std::chrono::seconds(*second) + std::chrono::milliseconds(*milli);
}

std::vector<Field> HeaderFields(const Record& r) {
  auto name = [](const auto& names, int index) -> std::string {
    return index >= 0 && index < static_cast<int>(std::size(names)) ? names[index] : "?";
  };
  // Eight decimals show each period in full, since the shortest, 1.02 us, is 0.00000102 s and all
  // are multiples of 10 ns. The samplerate is not rounded to whole hertz as in SampleRateHz.
  std::vector<Field> fields = {
      {"model", r.model},
      {"channel", std::to_string(r.channel)},
      {"input", name(kInputNames, r.inputMode)},
      {"period", PeriodText(r) + " (" + FixedNumber(PeriodSeconds(r), 8) + " s)"},
      {"samples", std::to_string(r.volts.size())},
      {"trigger", name(kTriggerNames, r.trigger)},
      {"start", IsoTime(r.start)},
      {"samplerate", PeriodNanos(r) == 0
                         ? "?"
                         : ShortestNumber(1e9 / static_cast<double>(PeriodNanos(r))) + " Hz"},
      {"converter", kConverterText},
  };
  if (!r.adapter.empty()) fields.emplace_back("adapter", r.adapter);
  if (!r.program.empty()) fields.emplace_back("program", r.program);
  return fields;
}

ErrorOr<void> ApplyHeaderLine(Record& r, std::string_view line,
                              std::optional<std::size_t>& declared) {
  // Splits at the first colon followed by a blank, so a value may hold the same pair again, and
  // the bare colons of a start time do no harm.
  const std::size_t colon = line.find(": ");
  if (colon == std::string_view::npos) return Error("no \"name: value\"");
  const std::string_view name = line.substr(0, colon);
  const std::string_view value = line.substr(colon + 2);
  auto bad = [&] { return Error("bad " + std::string(name) + " '" + std::string(value) + "'"); };
  if (name == "samples") {
    declared = ParseNumber<std::size_t>(value);
    if (!declared) return bad();
  } else if (name == "model") {
    r.model = value;
  } else if (name == "channel") {
    auto channel = ParseNumber<int>(value);
    if (!channel || (*channel != 0 && *channel != 1)) return bad();
    r.channel = *channel;
  } else if (name == "input") {
    // The index is stored before it is tested, so after a failure r may hold -1 here or in trigger
    // and should be dropped.
    if ((r.inputMode = IndexOf(kInputNames, value)) < 0) return bad();
  } else if (name == "period") {
    // "5.1 ms (0.00510000 s)": the text and unit decide, the seconds are for people.
    std::size_t blank = value.find(' ');
    if (blank == std::string_view::npos) return bad();
    std::string_view rest = value.substr(blank + 1);
    // If no blank follows the unit, find gives npos and the whole rest is the unit, so "5.1 ms"
    // reads as well as the form with seconds.
    auto period = FindPeriod(value.substr(0, blank), rest.substr(0, rest.find(' ')));
    if (!period) return bad();
    r.periodIndex = period->first;
    r.periodUnit = period->second;
  } else if (name == "trigger") {
    if ((r.trigger = IndexOf(kTriggerNames, value)) < 0) return bad();
  } else if (name == "samplerate" || name == "converter") {
    // Told for other tools; the period and the adapter decide them.
  } else if (name == "adapter") {
    r.adapter = value;
  } else if (name == "program") {
    r.program = value;
  } else if (name == "start") {
    auto start = ParseIsoTime(value);
    if (!start) return bad();
    r.start = *start;
  } else {
    // A field added to HeaderFields needs a branch above, or files written with it are refused
    // here.
    return Error("unknown field '" + std::string(name) + "'");
  }
  return {};
}

ErrorOr<void> CheckDeclaredSamples(const Record& r, std::optional<std::size_t> declared) {
  if (declared && *declared != r.volts.size()) {
    return Error("the header says " + std::to_string(*declared) + " samples, the file holds " +
                 std::to_string(r.volts.size()));
  }
  return {};
}

}  // namespace krv::capture

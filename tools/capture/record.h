// One block acquisition as it leaves the program: the volts and everything needed to read
// them later (adapter, channel, input mode, sampling period, trigger, start time). Every writer
// of krvctl (CSV, the libsigrok formats, the plots) and `krvctl show` share it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/error_or.h"

namespace krv::capture {

// The nine sampling periods of the A/D settings, in the unit chosen with them.
inline constexpr int kPeriodCount = 9;
inline constexpr const char* kPeriodTexts[kPeriodCount] = {"1.02", "2.04", "5.1", "10.2", "20.4",
                                                           "51",   "102",  "204", "510"};
inline constexpr const char* kUnitTexts[2] = {"us", "ms"};
inline constexpr const char* kInputNames[2] = {"single-ended", "pseudo-differential"};
inline constexpr int kTriggerCount = 7;
inline constexpr const char* kTriggerNames[kTriggerCount] = {
    "off", "ext-rising", "ext-falling", "cp-plus", "cp-minus", "gpio-rising", "gpio-falling"};

using WallClock = std::chrono::system_clock;

struct Record {
  std::string model;            // "KRV-MX10"
  int channel = 0;              // 0 or 1
  int inputMode = 0;            // 0 single-ended, 1 pseudo-differential
  int periodIndex = 0;          // into kPeriodTexts
  int periodUnit = 0;           // 0 microseconds, 1 milliseconds
  int trigger = 0;              // into kTriggerNames
  WallClock::time_point start;  // when the run was started, to the millisecond
  std::vector<double> volts;
  std::string adapter = "";     // its identification line, "VELMOR DEVICES KRV-MX10 V1.02"
  std::string program = "";     // what wrote it, "krvctl 1.0.2.6"; empty when not known
};

// The period in nanoseconds (every period is a whole number of them); 0 outside the table.
std::int64_t PeriodNanos(int periodIndex, int periodUnit);
inline std::int64_t PeriodNanos(const Record& r) {
  return PeriodNanos(r.periodIndex, r.periodUnit);
}
inline double PeriodSeconds(const Record& r) { return static_cast<double>(PeriodNanos(r)) * 1e-9; }
// The rate libsigrok's formats are given: 1 / period rounded to whole hertz; 0 outside the table.
std::uint64_t SampleRateHz(const Record& record);
// "1.02 us"; empty outside the table.
std::string PeriodText(const Record& r);
// The period whose text and unit these are ("5.1", "ms"), as {index, unit}.
std::optional<std::pair<int, int>> FindPeriod(std::string_view text, std::string_view unit);

// Numbers written the same whatever the locale: `decimals` digits after the point.
std::string FixedNumber(double value, int decimals);
// Sample k's time after the start, "S.NNNNNNNNN" seconds, exact.
std::string SampleTime(std::int64_t periodNanos, std::size_t k);
// ISO 8601 in UTC to the millisecond, "2026-12-18T22:51:03.125Z", and back.
std::string IsoTime(WallClock::time_point t);
std::optional<WallClock::time_point> ParseIsoTime(std::string_view text);

// The header every writer shows, as name and value, in this order: model, channel, input,
// period, samples, trigger, start, samplerate (1 / period in Hz, to the double's precision),
// converter (its range and step), adapter and program (each when known).
using Field = std::pair<std::string, std::string>;
std::vector<Field> HeaderFields(const Record& r);
// The record's settings back from one such field as a line, "name: value" (volts not
// included); the count of samples it declares goes to `declared`, for CheckDeclaredSamples.
// The reason on failure.
ErrorOr<void> ApplyHeaderLine(Record& r, std::string_view line,
                              std::optional<std::size_t>& declared);
// A reader's last look: the samples found are as many as the header declared, if it did.
ErrorOr<void> CheckDeclaredSamples(const Record& r, std::optional<std::size_t> declared);

}  // namespace krv::capture

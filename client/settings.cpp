/*
 * Maps what a user types to the table indexes the capture code sends, and lists the accepted
 * entries for error messages. Lookups are linear searches that accept exact entries only, without
 * rounding to a near one; no match gives nullopt.
 */
#include "client/settings.h"

#include <cmath>

#include "tools/capture/record.h"

namespace krv::client {
namespace {

// The position in this array is the code itself, so 4096 gives 2; reordering would change what the
// adapter is told.
constexpr int kSampleCounts[] = {1024, 2048, 4096, 8192, 16384};

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

// The unit must end the text, but spaces around the number are dropped: "5.1 ms" loses "ms", then
// the space, and "5.1" is looked up.
std::optional<Period> ParsePeriod(std::string_view text) {
  constexpr std::string_view kUnits[][2] = {{"us", "µs"}, {"ms", "ms"}};
  for (int unit = 0; unit < 2; ++unit) {
    for (std::string_view spelling : kUnits[unit]) {
      if (!text.ends_with(spelling)) continue;
      const std::string_view number = Trimmed(text.substr(0, text.size() - spelling.size()));
      if (auto found = capture::FindPeriod(number, capture::kUnitTexts[unit])) {
        return Period{found->first, found->second};
      }
    }
  }
  return std::nullopt;
}

std::optional<Period> PeriodOfSeconds(double seconds) {
  for (int unit = 0; unit < 2; ++unit) {
    for (int index = 0; index < capture::kPeriodCount; ++index) {
      // Both sides are the double nearest the entry, so equality is exact.
      if (seconds == static_cast<double>(capture::PeriodNanos(index, unit)) / 1e9) {
        return Period{index, unit};
      }
    }
  }
  return std::nullopt;
}

std::string AllowedPeriods() {
  std::string list;
  for (int unit = 0; unit < 2; ++unit) {
    for (const char* text : capture::kPeriodTexts) {
      if (!list.empty()) list += ", ";
      list += std::string(text) + capture::kUnitTexts[unit];
    }
  }
  return list;
}

std::optional<int> MemoryLengthOf(int samples) {
  for (int i = 0; i < 5; ++i) {
    if (samples == kSampleCounts[i]) return i;
  }
  return std::nullopt;
}

std::optional<int> TriggerOf(std::string_view name) {
  for (int i = 0; i < capture::kTriggerCount; ++i) {
    if (name == capture::kTriggerNames[i]) return i;
  }
  return std::nullopt;
}

std::string TriggerNames() {
  std::string names;
  for (const char* t : capture::kTriggerNames) names += names.empty() ? t : std::string(", ") + t;
  return names;
}

// The fraction is cut, not rounded: 1.0 V gives 1685.18..., so 1685. Volts must be bounded
// beforehand, as a negative result does not fit the unsigned type.
unsigned int DaCode(double volts) {
  return static_cast<unsigned int>(std::trunc(volts * 0.4115226337448559 * 4095.0));
}

}  // namespace krv::client

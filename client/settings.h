// The A/D and D/A settings as a user names them, checked against the adapter's tables before
// anything is sent: periods as the settings page lists them ("51us", "5.1 ms", or seconds equal
// to an entry), sample counts, trigger sources, D/A volts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace krv::client {

struct Period {
  int index = 0;  // into capture::kPeriodTexts
  int unit = 0;   // 0 microseconds, 1 milliseconds
};

// "51us", "51 us", "51µs", "5.1ms": the text and unit of an entry; nullopt for anything else.
std::optional<Period> ParsePeriod(std::string_view text);
// The entry whose length is exactly `seconds` (51e-6 is "51us"); nullopt when none is.
std::optional<Period> PeriodOfSeconds(double seconds);
// "1.02us, 2.04us, ..., 510ms", for an error message.
std::string AllowedPeriods();

// The memory-length code of a sample count (1024 to 16384); nullopt for other counts.
std::optional<int> MemoryLengthOf(int samples);
inline constexpr const char* kAllowedSamples = "1024, 2048, 4096, 8192 or 16384";

// The trigger source of a name ("off", "ext-rising", ...); nullopt for other names.
std::optional<int> TriggerOf(std::string_view name);
// "off, ext-rising, ...", for an error message.
std::string TriggerNames();

// The D/A page's conversion: trunc(volts x 0.4115226337448559 x 4095.0).
unsigned int DaCode(double volts);
inline constexpr double kDaFullScale = 2.43;

}  // namespace krv::client

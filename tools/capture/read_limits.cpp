/*
 * Checks a block of volts once it is complete and words the refusal for the first sample that
 * fails, with its index and, when out of range, its value.
 */
#include "tools/capture/read_limits.h"

#include <charconv>
#include <cmath>
#include <string>

namespace krv::capture {
namespace {

// The converter's full scale; files keep it to six decimals or in single precision.
constexpr double kConverterVolts = 2.45;
// Slack at both ends of the converter's range: full scale kept in single precision reads back as
// about 2.4500000477, which a bare 2.45 would refuse.
constexpr double kRounding = 1e-6;
constexpr double kAnyVolts = 1e6;

// Any finite value, short: "1e+300", "2.4500012".
std::string Volts(double v) {
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 8);
  return std::string(text, ec == std::errc() ? end : text);
}

}  // namespace

ErrorOr<void> CheckSamples(std::span<const double> volts, bool converterRange) {
  const double low = converterRange ? -kRounding : -kAnyVolts;
  const double high = converterRange ? kConverterVolts + kRounding : kAnyVolts;
  for (std::size_t k = 0; k < volts.size(); ++k) {
    const double v = volts[k];
    // NaN needs its own test: it compares false with both bounds and would pass the range check
    // below.
    if (std::isnan(v)) return Error("sample " + std::to_string(k) + " is not a number");
    if (std::isinf(v)) return Error("sample " + std::to_string(k) + " is infinite");
    if (v < low || v > high) {
      return Error("sample " + std::to_string(k) + " is " + Volts(v) + " V, outside " +
                   (converterRange ? "the converter's 0 to 2.45 V" : "-1e6 to 1e6 V"));
    }
  }
  return {};
}

}  // namespace krv::capture

// A capture drawn with cairo as a picture: PNG (800 x 500 pixels) or SVG (800 x 500 points),
// anti-aliased, volts up and time along (in µs, ms or s, whichever suits the span), with a
// grid and a title naming the model, channel, period and start. The volts axis fits the
// samples with a margin, unless a range is given (0 to 2.5 V is the handheld's).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/core/error_or.h"
#include "tools/capture/record.h"

namespace krv::capture {

inline constexpr int kPlotWidth = 800;
inline constexpr int kPlotHeight = 500;

// Whether `file` names a kind of plot WritePlot draws: its extension is .png or .svg.
bool IsPlotFile(const std::filesystem::path& file);

struct VoltRange {
  double low = 0, high = 0;
};
// The volts the plot's height spans: `fixed` when given, else the samples' with a margin.
VoltRange PlotRange(const Record& record, std::optional<VoltRange> fixed);

struct TimeUnit {
  const char* name;  // "µs", "ms" or "s"
  double perSecond;
};
// The unit whose numbers suit a time axis of `seconds`: below 1 ms µs, below 1 s ms, else s.
TimeUnit TimeUnitFor(double seconds);

enum class PlotKind { kPng, kSvg };
ErrorOr<std::string> EncodePlot(const Record& record, PlotKind kind,
                                std::optional<VoltRange> ylim = std::nullopt);

// The kind follows the extension, .png or .svg; written whole or not at all
// (platform/core/whole_file.h); an error says why it was not written.
ErrorOr<void> WritePlot(const Record& record, const std::filesystem::path& file,
                        std::optional<VoltRange> ylim = std::nullopt);

// The version of the cairo this runs on, for --version.
std::string CairoVersion();

}  // namespace krv::capture

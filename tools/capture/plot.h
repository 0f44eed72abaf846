// A capture drawn with cairo as a picture: PNG (800 x 500 pixels) or SVG (800 x 500 points),
// anti-aliased, volts up (0 to 2.5 V) and seconds along, with a grid and a title naming the
// model, channel, period and start.
#pragma once

#include <filesystem>
#include <string>

#include "platform/core/error_or.h"
#include "tools/capture/record.h"

namespace krv::capture {

inline constexpr int kPlotWidth = 800;
inline constexpr int kPlotHeight = 500;

// Whether `file` names a kind of plot WritePlot draws: its extension is .png or .svg.
bool IsPlotFile(const std::filesystem::path& file);

// The kind follows the extension, .png or .svg; an error says why it was not written.
ErrorOr<void> WritePlot(const Record& record, const std::filesystem::path& file);

// The version of the cairo this runs on, for --version.
std::string CairoVersion();

}  // namespace krv::capture

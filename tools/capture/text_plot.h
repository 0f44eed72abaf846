// A capture drawn with characters, for a terminal: one column per stretch of samples (the
// first sample of each), one row per step of 2.45 V / (height - 1), volts on the left.
#pragma once

#include <string>

#include "tools/capture/record.h"

namespace krv::capture {

std::string TextPlot(const Record& record, int width = 64, int height = 16);

}  // namespace krv::capture

// A capture drawn with characters, for a terminal, as a scope draws its trace: each column
// marks every row from the lowest to the highest of the samples it covers, so a dense capture
// still reads as a waveform. The rows are steps of 1, 2 or 5 times a power of ten, chosen so
// that all the samples fit; the top, middle and bottom rows are labelled with their own values.
#pragma once

#include <span>
#include <string>

namespace krv::capture {

std::string TextPlot(std::span<const double> volts, double periodSeconds, int width = 64,
                     int height = 16);

}  // namespace krv::capture

/*
 * Draws a record as a character grid. A first pass picks one sample per column and turns it into a
 * row index; a second prints the rows from the top down, and a time axis closes the plot.
 */
#include "tools/capture/text_plot.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace krv::capture {

std::string TextPlot(const Record& record, int width, int height) {
  constexpr double kFullScale = 2.45;
  const std::size_t n = record.volts.size();
  // -1 matches no row, so an empty record draws a blank grid.
  std::vector<int> rows(static_cast<std::size_t>(width), -1);
  for (int c = 0; c < width && n > 0; ++c) {
    double v = record.volts[static_cast<std::size_t>(c) * n / static_cast<std::size_t>(width)];
    // Rounds to the nearest row: at height 16, 1.0 V gives 6.12, so row 6. Voltages outside the
    // scale land on the edge rows.
    int r = static_cast<int>(std::floor(v / kFullScale * (height - 1) + 0.5));
    rows[static_cast<std::size_t>(c)] = std::clamp(r, 0, height - 1);
  }
  std::string plot;
  for (int r = height - 1; r >= 0; --r) {
    bool labelled = r == height - 1 || r == 0 || r == (height - 1) / 2;
    std::string label = FixedNumber(r * kFullScale / (height - 1), 2) + "v";
    plot +=
        labelled ? std::string(6 - std::min<std::size_t>(label.size(), 6), ' ') + label : "      ";
    plot += " |";
    for (int row : rows) plot += row == r ? '*' : ' ';
    plot += '\n';
  }
  plot += "       +" + std::string(static_cast<std::size_t>(width), '-') + "\n";
  std::string samples = std::to_string(n) + " samples";
  std::string seconds = FixedNumber(static_cast<double>(n) * PeriodSeconds(record), 6) + " s";
  std::string axis = "        0";
  // The label and " |" take 8 characters, so the tail ends under the last column.
  std::size_t right = static_cast<std::size_t>(width) + 8;
  std::string tail = samples + ", " + seconds;
  axis +=
      std::string(right > axis.size() + tail.size() ? right - axis.size() - tail.size() : 1, ' ');
  plot += axis + tail + "\n";
  return plot;
}

}  // namespace krv::capture

#include "tools/capture/text_plot.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/capture/record.h"

namespace krv::capture {
namespace {

// The finest step: 0.1 mV, about three of the converter's codes, so that a steady level with
// a code or two of noise is a line and a swing of a millivolt is not.
constexpr double kFinestStep = 1e-4;
constexpr double kMantissas[] = {1.0, 2.0, 5.0};

// The rows: value k x step for k from `first` to first + height - 1.
struct Scale {
  double step = kFinestStep;
  double first = 0;  // a whole number
  // The row nearest to v, within the plot.
  int Row(double v, int height) const {
    double row = std::round(v / step - first);
    return static_cast<int>(std::clamp(row, 0.0, static_cast<double>(height - 1)));
  }
};

// The finest step that puts [low, high] on `height` rows centred on the samples.
Scale FitScale(double low, double high, int height) {
  const double rows = height - 1;
  // Halved first, so that even the widest doubles do not overflow.
  const double halfSpan = high / 2 - low / 2, middle = low / 2 + high / 2;
  double decade =
      std::pow(10.0, std::floor(std::log10(std::max(halfSpan / rows * 2, kFinestStep))));
  for (;; decade *= 10) {
    for (double m : kMantissas) {
      Scale scale{.step = m * decade, .first = std::floor(middle / (m * decade) - rows / 2)};
      // Samples that are never negative get no negative rows when they fit without.
      if (low >= 0) scale.first = std::max(scale.first, 0.0);
      if (scale.first * scale.step <= low && (scale.first + rows) * scale.step >= high)
        return scale;
    }
  }
}

int DecimalsFor(double step) {
  return std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
}

}  // namespace

std::string TextPlot(std::span<const double> volts, double periodSeconds, int width, int height) {
  const std::size_t n = volts.size();
  // Only finite samples are drawn: the readers refuse others, and a NaN or an infinity would
  // leave no scale.
  double low = INFINITY, high = -INFINITY;
  for (double v : volts) {
    if (std::isfinite(v)) low = std::min(low, v), high = std::max(high, v);
  }
  if (low > high) low = high = 0;
  const Scale scale = FitScale(low, high, height);

  // Each column's lowest and highest row; a capture shorter than the plot repeats samples.
  std::vector<std::pair<int, int>> spans(static_cast<std::size_t>(width), {height, -1});
  const std::size_t columns = static_cast<std::size_t>(width);
  for (std::size_t c = 0; c < columns && n > 0; ++c) {
    std::size_t first = c * n / columns;
    std::size_t end = std::max(first + 1, (c + 1) * n / columns);
    auto& [bottom, top] = spans[c];
    for (std::size_t k = first; k < end; ++k) {
      if (!std::isfinite(volts[k])) continue;
      int row = scale.Row(volts[k], height);
      bottom = std::min(bottom, row);
      top = std::max(top, row);
    }
  }

  std::vector<std::string> labels(static_cast<std::size_t>(height));
  std::size_t labelWidth = 0;
  for (int r : {0, (height - 1) / 2, height - 1}) {
    std::string& label = labels[static_cast<std::size_t>(r)];
    label = FixedNumber((scale.first + r) * scale.step, DecimalsFor(scale.step)) + "v";
    labelWidth = std::max(labelWidth, label.size());
  }
  std::string plot;
  for (int r = height - 1; r >= 0; --r) {
    const std::string& label = labels[static_cast<std::size_t>(r)];
    plot += std::string(labelWidth + 1 - label.size(), ' ') + label + " |";
    for (const auto& [bottom, top] : spans) plot += bottom <= r && r <= top ? '*' : ' ';
    plot += '\n';
  }
  const std::string margin(labelWidth + 2, ' ');
  plot += margin + "+" + std::string(columns, '-') + "\n";
  std::string tail = std::to_string(n) + " samples, " +
                     FixedNumber(static_cast<double>(n) * periodSeconds, 6) + " s";
  std::string axis = margin + " 0";
  std::size_t right = margin.size() + 1 + columns;
  axis +=
      std::string(right > axis.size() + tail.size() ? right - axis.size() - tail.size() : 1, ' ');
  plot += axis + tail + "\n";
  return plot;
}

}  // namespace krv::capture

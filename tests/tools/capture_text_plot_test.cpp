// The terminal plot: an envelope per column, a scale that fits the samples and is labelled
// with its own values, and samples no reader would let through drawn without harm.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "platform/core/numbers.h"
#include "tests/support/text_lines.h"
#include "tools/capture/text_plot.h"

namespace krv::capture {
namespace {

constexpr int kWidth = 64, kHeight = 16;

// The plot's rows top to bottom: each row's label text ("" when unlabelled) and its marks.
struct Plot {
  std::vector<std::string> labels;
  std::vector<std::string> marks;
  std::string axis;
};

Plot Parse(const std::string& text) {
  std::vector<std::string> lines = test::Lines(text);
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(kHeight + 2)) << text;
  Plot plot;
  for (int r = 0; r < kHeight && r < static_cast<int>(lines.size()); ++r) {
    const std::string& line = lines[static_cast<std::size_t>(r)];
    std::size_t bar = line.find(" |");
    EXPECT_NE(bar, std::string::npos) << line;
    std::string label = line.substr(0, bar);
    label.erase(0, label.find_first_not_of(' '));
    plot.labels.push_back(label);
    plot.marks.push_back(line.substr(bar + 2));
    EXPECT_EQ(plot.marks.back().size(), static_cast<std::size_t>(kWidth)) << line;
  }
  if (lines.size() > 1) plot.axis = lines.back();
  return plot;
}

// The labels' values, top to bottom, of the three labelled rows.
std::vector<double> LabelValues(const Plot& plot) {
  std::vector<double> values;
  for (const std::string& label : plot.labels) {
    if (label.empty()) continue;
    EXPECT_EQ(label.back(), 'v') << label;
    std::optional<double> value = ParseNumber<double>(label.substr(0, label.size() - 1));
    EXPECT_TRUE(value) << label;
    values.push_back(value.value_or(0));
  }
  return values;
}

// The rows marked in column c, top (0) to bottom.
std::vector<int> MarkedRows(const Plot& plot, int c) {
  std::vector<int> rows;
  for (int r = 0; r < static_cast<int>(plot.marks.size()); ++r) {
    if (plot.marks[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == '*') {
      rows.push_back(r);
    }
  }
  return rows;
}

std::vector<double> Sine(std::size_t n, double periods, double low, double high) {
  std::vector<double> volts;
  for (std::size_t k = 0; k < n; ++k) {
    double phase = 2 * std::numbers::pi * periods * static_cast<double>(k) / static_cast<double>(n);
    volts.push_back(low + (high - low) * (0.5 + 0.5 * std::sin(phase)));
  }
  return volts;
}

TEST(CaptureTextPlot, SixteenPeriodsOnSixtyFourColumnsAreAnEnvelope) {
  const std::vector<double> volts = Sine(16384, 16, 0.2, 2.2);
  Plot plot = Parse(TextPlot(volts, 1.02e-6));
  int spanning = 0;
  for (int c = 0; c < kWidth; ++c) {
    std::vector<int> rows = MarkedRows(plot, c);
    ASSERT_FALSE(rows.empty()) << "column " << c;
    // Marked from one end of the envelope to the other.
    EXPECT_EQ(rows.back() - rows.front() + 1, static_cast<int>(rows.size())) << "column " << c;
    // Each column is a quarter period: from a crest or trough to the middle at least.
    if (rows.size() >= kHeight / 3) ++spanning;
  }
  EXPECT_EQ(spanning, kWidth);
  EXPECT_FALSE(MarkedRows(plot, 0).empty());
  // Crests and troughs reach the top and bottom rows the samples fill.
  int top = kHeight, bottom = -1;
  for (int c = 0; c < kWidth; ++c) {
    top = std::min(top, MarkedRows(plot, c).front());
    bottom = std::max(bottom, MarkedRows(plot, c).back());
  }
  EXPECT_GE(bottom - top + 1, kHeight / 2) << "the trace fills most of the height";
  EXPECT_TRUE(plot.axis.ends_with(" 16384 samples, 0.016712 s")) << plot.axis;
}

TEST(CaptureTextPlot, TheScaleFitsTheSamplesAndIsLabelledWithItsOwnValues) {
  struct Case {
    const char* name;
    double low, high;
  } cases[] = {
      {"converter range", 0.1, 2.4}, {"small slope", 1.50, 1.79}, {"tiny swing", 1.2250, 1.2262},
      {"negative", -3.0, 12.0},      {"steady", 1.0, 1.0},
  };
  for (const Case& c : cases) {
    std::vector<double> volts;
    for (int k = 0; k < 1024; ++k) volts.push_back(c.low + (c.high - c.low) * k / 1023.0);
    Plot plot = Parse(TextPlot(volts, 1e-3));
    std::vector<double> labels = LabelValues(plot);
    ASSERT_EQ(labels.size(), 3u) << c.name;
    // Top, middle (row 7 from the bottom) and bottom rows on one even step.
    const double step = (labels[0] - labels[2]) / (kHeight - 1);
    EXPECT_NEAR(labels[1], labels[2] + 7 * step, 1e-9) << c.name;
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    EXPECT_TRUE(std::abs(mantissa - 1) < 1e-6 || std::abs(mantissa - 2) < 1e-6 ||
                std::abs(mantissa - 5) < 1e-6)
        << c.name << ": step " << step;
    EXPECT_LE(labels[2], c.low + 1e-9) << c.name;
    EXPECT_GE(labels[0], c.high - 1e-9) << c.name;
    if (c.low < c.high) {
      // The samples take up at least a third of the rows: a small slope is no flat line.
      std::vector<int> first = MarkedRows(plot, 0), last = MarkedRows(plot, kWidth - 1);
      ASSERT_FALSE(first.empty());
      ASSERT_FALSE(last.empty());
      EXPECT_GE(first.back() - last.front(), kHeight / 3) << c.name;
    }
  }
}

TEST(CaptureTextPlot, SamplesNoReaderAcceptsAreDrawnWithoutHarm) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const std::vector<std::vector<double>> cases = {
      {1e300, -1e300, 0.0},
      {std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()},
      {std::nan(""), kInf, -kInf, 1.0},
      {std::nan("")},
      {},
  };
  for (const std::vector<double>& volts : cases) Parse(TextPlot(volts, 1e-3));
}

}  // namespace
}  // namespace krv::capture

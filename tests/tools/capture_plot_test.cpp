// Pictures of a capture: the cairo plots read back pixel by pixel (PNG) and as XML (SVG).
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <utility>

#include "tests/support/child_process.h"
#include "tests/support/temp_root.h"
#include "tools/capture/file_formats.h"
#include "tools/capture/plot.h"
#include "tools/capture/sigrok.h"

namespace krv::capture {
namespace {

// 0.1 V rising to 2.4 V over 1024 samples.
Record Ramp() {
  Record r{.model = "KRV-MX10",
           .channel = 0,
           .inputMode = 0,
           .periodIndex = 0,
           .periodUnit = 0,
           .trigger = 0,
           .start = {},
           .volts = {}};
  for (int k = 0; k < 1024; ++k) r.volts.push_back(0.1 + 2.3 * k / 1023.0);
  return r;
}

// Tells the blue line from its surroundings: white or a light grey fails on red. In cairo's 32-bit
// pixels red is in bits 16 to 23 and blue in the lowest byte.
bool IsLine(std::uint32_t pixel) {
  int red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
  return blue > 150 && red < 120 && green < 160;
}

// The rows from the highest to the lowest pixel of the line in a PNG plot.
std::pair<int, int> LineRows(const std::filesystem::path& png) {
  cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
  EXPECT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  // Both start outside the picture: with no line pixel found, bottom - top comes out negative and
  // fails the caller's lower bound.
  int top = kPlotHeight, bottom = -1;
  for (int y = 0; y < kPlotHeight; ++y) {
    for (int x = 0; x < kPlotWidth; ++x) {
      if (IsLine(*reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4))) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  cairo_surface_destroy(image);
  return {top, bottom};
}

// 1.79 V falling to 1.50 V with a few millivolts of noise, as a charging capacitor's slope.
Record SmallSlope() {
  Record r = Ramp();
  std::uint32_t seed = 7;
  for (int k = 0; k < 1024; ++k) {
    // Unsigned arithmetic wraps, and the fixed seed gives the same noise on each run. The upper
    // bits are used because the low ones of such a generator repeat after a short cycle.
    seed = seed * 1103515245u + 12345u;
    // The remainder, 0 to 40, less 20 gives up to 2 mV either way. The cast has to come before the
    // subtraction, which on unsigned values would wrap for a remainder under 20.
    r.volts[k] = 1.79 - 0.29 * k / 1023.0 + (static_cast<int>((seed >> 16) % 41) - 20) * 1e-4;
  }
  return r;
}

TEST(CapturePlot, ASmallSlopeSpansMostOfThePlotUnlessTheRangeIsFixed) {
  test::TempRoot root;
  constexpr int kAreaHeight = kPlotHeight - 44 - 56;  // between the title and the time axis
  // In the fixed range the slope and its noise cover at most 0.294 V of 2.5 V, 11.8 % of the
  // height, which lies between the tenth and the seventh allowed.
  const struct {
    std::optional<VoltRange> ylim;
    int fewestRows, mostRows;
  } cases[] = {
      {std::nullopt, kAreaHeight * 8 / 10, kAreaHeight},
      // The handheld's 0 to 2.5 V: 0.3 V of it is an eighth of the height.
      {VoltRange{0, 2.5}, kAreaHeight / 10, kAreaHeight / 7},
  };
  for (const auto& c : cases) {
    const std::filesystem::path png = root.path() / "slope.png";
    ASSERT_EQ(ErrorMessageOf(WritePlot(SmallSlope(), png, c.ylim)), "");
    auto [top, bottom] = LineRows(png);
    EXPECT_GE(bottom - top, c.fewestRows) << "rows " << top << " to " << bottom;
    EXPECT_LE(bottom - top, c.mostRows) << "rows " << top << " to " << bottom;
  }
}

TEST(CapturePlot, TheVoltsAxisFitsTheSamplesWithAMargin) {
  Record steady = Ramp();
  steady.volts.assign(1024, 1.0);
  // With the samples on 90 % of the height, 2.3 V needs 2.3 / 0.9 = 2.556 V in all, so 0.128 V or
  // 2.3 / 18 on each side. A steady signal counts as 10 mV high, which makes its axis 11.1 mV.
  const struct {
    Record record;
    std::optional<VoltRange> fixed;
    double low, high;
  } cases[] = {
      {Ramp(), std::nullopt, 0.1 - 2.3 / 18, 2.4 + 2.3 / 18},  // 2.3 V is 90 % of the height
      {steady, std::nullopt, 1.0 - 0.01 / 1.8, 1.0 + 0.01 / 1.8},  // at least 10 mV in all
      {Ramp(), VoltRange{0, 2.5}, 0, 2.5},
  };
  for (const auto& c : cases) {
    VoltRange range = PlotRange(c.record, c.fixed);
    EXPECT_NEAR(range.low, c.low, 1e-12);
    EXPECT_NEAR(range.high, c.high, 1e-12);
  }
}

TEST(CapturePlot, TheTimeAxisCountsInTheUnitThatSuitsItsSpan) {
  // A span is the gaps between samples, one fewer than the samples: 204.6 µs, 1.04 ms, 836 ms,
  // 1.04 s and 8355 s. Milliseconds hold until near a second, and hours of capture still count in
  // seconds.
  const std::pair<double, std::string> rows[] = {
      {1023 * 0.2e-6, "µs"}, {1023 * 1.02e-6, "ms"},   {16383 * 51e-6, "ms"},
      {1023 * 1.02e-3, "s"}, {16383 * 510e-3, "s"},
  };
  for (const auto& [seconds, unit] : rows) EXPECT_EQ(TimeUnitFor(seconds).name, unit) << seconds;
}

TEST(CapturePlot, APngOfARampRisesFromLowerLeftToUpperRight) {
  test::TempRoot root;
  std::filesystem::path png = root.path() / "ramp.png";
  ASSERT_EQ(ErrorMessageOf(WritePlot(Ramp(), png)), "");
  cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(cairo_image_surface_get_width(image), kPlotWidth);
  ASSERT_EQ(cairo_image_surface_get_height(image), kPlotHeight);
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  // For each column the line crosses, the middle of its pixels.
  std::vector<double> middle(kPlotWidth, -1);
  // Counts pixels that fail IsLine but whose blue is more than 40 above their red; a grey has
  // equal channels and does not count.
  int blended = 0;
  for (int x = 0; x < kPlotWidth; ++x) {
    int count = 0, sum = 0;
    for (int y = 0; y < kPlotHeight; ++y) {
      std::uint32_t pixel = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
      if (IsLine(pixel)) {
        ++count;
        sum += y;
      } else if ((pixel & 0xFF) > ((pixel >> 16) & 0xFF) + 40) {
        ++blended;  // partly covered by the line: anti-aliasing
      }
    }
    // Columns without line pixels keep -1, which can be no row, and the scans below pass over
    // them.
    if (count > 0) middle[x] = static_cast<double>(sum) / count;
  }
  cairo_surface_destroy(image);
  // With no line at all, first runs up to kPlotWidth, and the check after the scans ends the test
  // before middle[first] would read past the end.
  int first = 0, last = kPlotWidth - 1;
  while (first < kPlotWidth && middle[first] < 0) ++first;
  while (last > first && middle[last] < 0) --last;
  ASSERT_LT(first, kPlotWidth / 8) << "the line starts at the left";
  EXPECT_GT(last, kPlotWidth * 7 / 8) << "and ends at the right";
  EXPECT_GT(middle[first], kPlotHeight * 3 / 4) << "low";
  EXPECT_LT(middle[last], kPlotHeight / 4) << "high";
  double previous = middle[first];
  // Rows count from the top, so a rising line has row numbers that do not grow; half a row is
  // allowed for rounding to pixels.
  for (int x = first + 1; x <= last; ++x) {
    if (middle[x] < 0) continue;
    EXPECT_LE(middle[x], previous + 0.5) << "rising at column " << x;
    previous = middle[x];
  }
  EXPECT_GT(blended, 200) << "anti-aliased";
}

TEST(CapturePlot, AnSvgParsesAsXml) {
  test::TempRoot root;
  std::filesystem::path svg = root.path() / "ramp.svg";
  ASSERT_EQ(ErrorMessageOf(WritePlot(Ramp(), svg)), "");
  // ElementTree raises an error on malformed XML, so python exits with a nonzero status. It gives
  // the root tag with its namespace in braces, hence the form expected below.
  test::Child python({"/usr/bin/python3", "-c",
                      "import sys, xml.etree.ElementTree as E\n"
                      "root = E.parse(sys.argv[1]).getroot()\n"
                      "print(root.tag, root.get('width'), root.get('height'))",
                      svg.string()});
  ASSERT_EQ(python.Wait(), 0) << python.err();
  EXPECT_EQ(python.out(), "{http://www.w3.org/2000/svg}svg 800pt 500pt\n");
}

TEST(CapturePlot, OnlyPngAndSvg) {
  test::TempRoot root;
  EXPECT_EQ(ErrorMessageOf(WritePlot(Ramp(), root.path() / "ramp.jpg")),
            "a plot is a .png or .svg file, not '" + (root.path() / "ramp.jpg").string() + "'");
  EXPECT_NE(ErrorMessageOf(WritePlot(Ramp(), root.path() / "missing" / "ramp.png")), "");
}

TEST(CapturePlot, IsPlotFileByTheExtensionAlone) {
  // Case matters and only the last path component counts: .png alone is a name without an
  // extension, as in std::filesystem, and ramp.png/x ends in x.
  const std::pair<const char*, bool> rows[] = {
      {"ramp.png", true},  {"out/ramp.svg", true}, {"ramp.jpg", false}, {"ramp.PNG", false},
      {"png", false},      {".png", false},        {"ramp.png/x", false}, {"", false},
  };
  for (const auto& [file, plot] : rows) EXPECT_EQ(IsPlotFile(file), plot) << file;
}

// krvctl --version gives the versions the formats' module was built against without loading
// it: they are the ones it runs on.
TEST(CaptureFileFormats, TheBuiltInVersionsAreTheRunningOnes) {
  std::vector<std::pair<std::string, std::string>> running = {
      {"libsigrok", LibsigrokVersion()}, {"libzip", LibzipVersion()}, {"cairo", CairoVersion()}};
  std::vector<std::pair<std::string, std::string>> builtIn;
  for (const LibraryVersion& v : FileFormatsLibraryVersions()) {
    builtIn.emplace_back(v.name, v.version);
  }
  // Compares names, versions and order, so a library added to one list must be added at the same
  // place in the other.
  EXPECT_EQ(builtIn, running);
}

}  // namespace
}  // namespace krv::capture

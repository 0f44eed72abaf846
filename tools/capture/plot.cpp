/*
 * Draws a record's samples as a line over a labelled grid and returns the picture as PNG or SVG
 * bytes. EncodePlot settles the volts range, creates the surface for the kind, lets Draw paint it
 * and collects the output through Append. Draw works in the same coordinates for both kinds.
 * WritePlot adds the choice of kind by extension and the writing of the file. Drawing errors are
 * not checked call by call: cairo keeps the first one in its context or surface, and EncodePlot
 * reads it afterwards.
 */
#include "tools/capture/plot.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>

#include "platform/core/whole_file.h"

namespace krv::capture {
namespace {

constexpr double kLeft = 72, kRight = 24, kTop = 44, kBottom = 56;
// Around the data: a twentieth of the plot's height above and below the trace, and at least
// 10 mV in all, so that a steady level shows as a line in the middle, with its noise.
constexpr double kMargin = 0.05;
constexpr double kSmallestSpan = 0.01;

// A grid step of 1, 2 or 5 times a power of ten giving about `lines` lines over `span`.
double NiceStep(double span, int lines) {
  // For a span of 2.5 and 6 lines, raw is about 0.417 and the decade 0.1; 0.1 and 0.2 are too
  // small, so the step is 0.5. Rounding up means the grid does not get denser than asked. The span
  // must be above zero for the logarithm.
  double raw = span / lines;
  double decade = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0}) {
    if (m * decade >= raw) return m * decade;
  }
  return 10.0 * decade;
}

int DecimalsFor(double step) {
  // A step of 0.5 gives 1 decimal, 0.05 gives 2 and 20 gives 0. The 1e-9 keeps a power of ten
  // whose logarithm lands just below a whole number from gaining a digit.
  return std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
}


void Text(cairo_t* cr, const std::string& text, double x, double y, double alignX, double alignY) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  // An alignment of 0 puts the text's left or top edge at the point, 0.5 its centre, 1 its right
  // or bottom edge. Subtracting the bearings is needed because cairo places text by its baseline
  // origin, not by the corner of its ink.
  cairo_move_to(cr, x - extents.width * alignX - extents.x_bearing,
                y - extents.height * alignY - extents.y_bearing);
  cairo_show_text(cr, text.c_str());
}

}  // namespace

TimeUnit TimeUnitFor(double seconds) {
  if (seconds < 1e-3) return {"µs", 1e6};
  if (seconds < 1.0) return {"ms", 1e3};
  return {"s", 1.0};
}

VoltRange PlotRange(const Record& record, std::optional<VoltRange> fixed) {
  if (fixed) return *fixed;
  // Must come before minmax_element, whose results cannot be dereferenced for an empty range.
  if (record.volts.empty()) return {0.0, 2.5};
  auto [low, high] = std::minmax_element(record.volts.begin(), record.volts.end());
  const double middle = (*low + *high) / 2;
  // Dividing by 0.9 leaves a twentieth on each side: samples from 1.0 to 1.9 V span 0.9, so the
  // range is 1.0 V wide, from 0.95 to 1.95.
  const double span = std::max(*high - *low, kSmallestSpan) / (1 - 2 * kMargin);
  return {middle - span / 2, middle + span / 2};
}

namespace {

void Draw(cairo_t* cr, const Record& record, VoltRange range) {
  const double w = kPlotWidth - kLeft - kRight, h = kPlotHeight - kTop - kBottom;
  const std::size_t n = record.volts.size();
  // Above 0: WritePlot draws no capture without a period.
  const double period = PeriodSeconds(record);
  // n samples are n - 1 periods apart: 1024 samples at 1.02 µs span 1043.46 µs. With one sample or
  // none, a single period stands in, so that x() does not divide by zero.
  const double seconds = static_cast<double>(n > 1 ? n - 1 : 1) * period;
  const double volts = range.high - range.low;
  auto x = [&](double t) { return kLeft + t / seconds * w; };
  // Flipped, because cairo's y grows downwards: range.low lands at 444, the bottom of the plot
  // area, and range.high at 44.
  auto y = [&](double v) { return kTop + h - (v - range.low) / volts * h; };

  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 12);

  // Grid and axis numbers.
  cairo_set_line_width(cr, 1);
  const double voltStep = NiceStep(volts, 6);
  // Starts at the first multiple of the step inside the range: from 0.95 with a step of 0.2, the
  // first line is 1.0. The tiny tolerances keep lines that fall exactly on either end despite
  // rounding.
  for (double v = std::ceil(range.low / voltStep - 1e-9) * voltStep;
       v <= range.high + voltStep * 1e-9; v += voltStep) {
    cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
    // A line one unit wide centred on a half coordinate fills one row of pixels instead of
    // blurring over two.
    cairo_move_to(cr, kLeft, std::round(y(v)) + 0.5);
    cairo_line_to(cr, kLeft + w, std::round(y(v)) + 0.5);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    // No "-0.00" for a line that lands a rounding error below zero.
    Text(cr, FixedNumber(std::abs(v) < voltStep * 1e-6 ? 0.0 : v, DecimalsFor(voltStep)),
         kLeft - 8, y(v), 1.0, 0.5);
  }
  const TimeUnit unit = TimeUnitFor(seconds);
  // The step is chosen in the displayed unit and turned back into seconds, so the labels come out
  // round: a span of 1.04346 ms gives 0.2 ms, with lines from 0 to 1.0. Multiplying by i below
  // avoids adding up rounding errors.
  const double step = NiceStep(seconds * unit.perSecond, 8) / unit.perSecond;
  for (int i = 0; i * step <= seconds * (1 + 1e-9); ++i) {
    double t = i * step;
    cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
    cairo_move_to(cr, std::round(x(t)) + 0.5, kTop);
    cairo_line_to(cr, std::round(x(t)) + 0.5, kTop + h);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    Text(cr, FixedNumber(t * unit.perSecond, DecimalsFor(step * unit.perSecond)), x(t),
         kTop + h + 8, 0.5, 0.0);
  }
  cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
  cairo_rectangle(cr, kLeft + 0.5, kTop + 0.5, w, h);
  cairo_stroke(cr);
  Text(cr, std::string("time (") + unit.name + ")", kLeft + w / 2, kPlotHeight - 12, 0.5, 1.0);
  // The save and restore confine the quarter turn to this label; without them the title and trace
  // would be turned too.
  cairo_save(cr);
  cairo_translate(cr, 18, kTop + h / 2);
  cairo_rotate(cr, -M_PI / 2);
  Text(cr, "volts (V)", 0, 0, 0.5, 0.5);
  cairo_restore(cr);

  cairo_set_font_size(cr, 15);
  std::string title = record.model + ", channel " + std::to_string(record.channel) + ", period " +
                      PeriodText(record) + ", " + IsoTime(record.start);
  Text(cr, title, kPlotWidth / 2.0, kTop / 2, 0.5, 0.5);

  // The samples, clipped to the plot area.
  cairo_save(cr);
  // With a fixed range, samples may lie outside it, and the clip keeps the trace off the labels
  // and title.
  cairo_rectangle(cr, kLeft, kTop, w, h);
  cairo_clip(cr);
  cairo_set_source_rgb(cr, 0.0, 0.25, 0.8);
  cairo_set_line_width(cr, 1.5);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (std::size_t k = 0; k < n; ++k) {
    double px = x(static_cast<double>(k) * period), py = y(record.volts[k]);
    if (k == 0) {
      cairo_move_to(cr, px, py);
    } else {
      cairo_line_to(cr, px, py);
    }
  }
  cairo_stroke(cr);
  cairo_restore(cr);
}

// cairo delivers the output in pieces, so each one is added to the string behind `closure`.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool IsPlotFile(const std::filesystem::path& file) {
  return file.extension() == ".png" || file.extension() == ".svg";
}

ErrorOr<std::string> EncodePlot(const Record& record, PlotKind kind,
                                std::optional<VoltRange> ylim) {
  if (PeriodNanos(record) == 0) return Error("the capture has no sampling period");
  const VoltRange range = PlotRange(record, ylim);
  // Written as a negation so that a NaN bound is refused as well as equal or reversed ones.
  if (!(range.high > range.low)) return Error("the plot's volts range is empty");
  std::string bytes;
  cairo_surface_t* surface =
      kind == PlotKind::kSvg
          ? cairo_svg_surface_create_for_stream(Append, &bytes, kPlotWidth, kPlotHeight)
          : cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPlotWidth, kPlotHeight);
  // If the surface could not be created, the context starts in an error state in which drawing
  // does nothing, and the status read after Draw tells.
  cairo_t* cr = cairo_create(surface);
  Draw(cr, record, range);
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  if (status == CAIRO_STATUS_SUCCESS && kind == PlotKind::kPng) {
    status = cairo_surface_write_to_png_stream(surface, Append, &bytes);
  }
  // An SVG is completed only here, through Append, so `bytes` must still exist and must not be
  // returned earlier. The PNG has to be encoded before this, as a finished surface can no longer
  // be used. The surface status is read afterwards to catch a failure in the last output.
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  // The context and surface must both be gone before the reset below, which cairo allows only when
  // none of its objects remain in use.
  cairo_surface_destroy(surface);
  // cairo and fontconfig keep their font caches for the life of the process; a command draws
  // a plot or two, so hand them back rather than leave them to the end.
  cairo_debug_reset_static_data();
  // Comes after cairo's reset, since cairo's font caches hold fontconfig objects.
  FcFini();
  if (status != CAIRO_STATUS_SUCCESS) {
    return Error(std::string("cannot draw the plot: ") + cairo_status_to_string(status));
  }
  return bytes;
}

ErrorOr<void> WritePlot(const Record& record, const std::filesystem::path& file,
                        std::optional<VoltRange> ylim) {
  if (!IsPlotFile(file)) {
    return Error("a plot is a .png or .svg file, not '" + file.string() + "'");
  }
  const PlotKind kind = file.extension() == ".svg" ? PlotKind::kSvg : PlotKind::kPng;
  WholeFile whole = TRY(WholeFile::Open(file, true));
  // A failed encoding returns here, before Commit.
  std::string bytes = TRY(EncodePlot(record, kind, ylim));
  TRY(whole.Write(bytes));
  return whole.Commit();
}

std::string CairoVersion() { return cairo_version_string(); }

}  // namespace krv::capture

#include "tools/krvctl/capture_output.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "platform/core/numbers.h"

namespace krv::krvctl {
namespace {

namespace fs = std::filesystem;

// A whole-hertz rate further than this from 1 / period (relative) is said on stderr.
constexpr double kRateTolerance = 1e-4;

// The formats' ids, "csv, png, ..."; krvctl's own alone when the others cannot be loaded.
std::string FormatList() {
  ErrorOr<std::vector<capture::CaptureFormat>> formats = capture::CaptureFormats();
  std::string ids;
  for (const capture::CaptureFormat& f :
       formats ? formats.ReleaseValue() : capture::OwnFormats()) {
    ids += (ids.empty() ? "" : ", ") + f.id;
  }
  return ids;
}

// "MIN:MAX" volts, MIN below MAX.
std::optional<capture::VoltRange> ParseYlim(const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  auto low = ParseNumber<double>(std::string_view(text).substr(0, colon));
  auto high = ParseNumber<double>(std::string_view(text).substr(colon + 1));
  if (!low || !high || !std::isfinite(*low) || !std::isfinite(*high) || !(*low < *high)) {
    return std::nullopt;
  }
  return capture::VoltRange{*low, *high};
}

// The file a name reaches, for telling two names of one file apart: symlinks (dangling ones
// too) and ".."; hard links are told by the files themselves.
fs::path Reached(const std::string& name) {
  ErrorOr<fs::path> followed = FollowLinks(name);
  fs::path file = followed ? *followed : fs::path(name);
  std::error_code error;
  fs::path path = fs::weakly_canonical(fs::absolute(file, error), error);
  return error ? file.lexically_normal() : path;
}

// A file asked for, with the format it is written in.
struct Asked {
  std::string name;
  capture::CaptureFormat format;
};

// The format --format names; nullopt without it. 0, or the exit code of the refusal (said).
int ForcedFormat(Session& s, const CaptureOptions& o,
                 std::optional<capture::CaptureFormat>& forced) {
  if (!o.format.empty() && o.outputs.empty()) return s.Usage("--format goes with --output FILE");
  if (o.format.empty()) return 0;
  ErrorOr<std::optional<capture::CaptureFormat>> found = capture::FindCaptureFormat(o.format);
  if (!found) return s.Fail(found.error().message());
  if (!(forced = *found)) {
    return s.Usage("no format '" + o.format + "' that holds analog samples; there are " +
                   FormatList() + " (see --list-formats)");
  }
  return 0;
}

// The file `name` names in run `series` of a series (0: none), as `format` numbers it.
std::string SeriesFile(const capture::CaptureFormat& format, const std::string& name,
                       int series) {
  return series == 0 ? name : format.seriesName(name, series);
}

// A name that no format takes as a message tells it in run `series`: numbered the way the
// formats number a series' files.
std::string Told(const std::string& name, int series) {
  return series == 0 ? name : capture::NumberedFileName(name, series);
}

// Every file asked for (--csv, each --output, --plot) with its format, named for run `series`:
// 0, or the exit code of the refusal (said).
int AskedFiles(Session& s, const CaptureOptions& o, int series, std::vector<Asked>& asked) {
  std::optional<capture::CaptureFormat> forced;
  if (int bad = ForcedFormat(s, o, forced); bad != 0) return bad;
  const capture::CaptureFormat& csv = capture::CsvFormat();
  if (!o.csv.empty()) asked.push_back({SeriesFile(csv, o.csv, series), csv});
  for (const std::string& file : o.outputs) {
    std::optional<capture::CaptureFormat> format = forced;
    if (!format) {
      ErrorOr<std::optional<capture::CaptureFormat>> found = capture::CaptureFormatForFile(file);
      if (!found) return s.Fail(found.error().message());
      format = *found;
    }
    if (!format) {
      return s.Usage("no format that holds analog samples writes '" + Told(file, series) +
                     "' files: give --format, one of " + FormatList() + " (see --list-formats)");
    }
    asked.push_back({SeriesFile(*format, file, series), *format});
  }
  if (!o.plot.empty()) {
    ErrorOr<std::optional<capture::CaptureFormat>> format =
        capture::CaptureFormatForFile(o.plot);
    if (!format) return s.Fail(format.error().message());
    if (!*format || !(*format)->plot) {
      return s.Usage("--plot writes a .png or .svg file, not '" +
                     Told(o.plot, series) + "'");
    }
    asked.push_back({SeriesFile(**format, o.plot, series), **format});
  }
  return 0;
}

// No two of the files are one: 0, or the exit code of the refusal (said).
int CheckDistinct(Session& s, const std::vector<Asked>& asked) {
  for (std::size_t i = 0; i < asked.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      std::error_code error;
      if (Reached(asked[i].name) == Reached(asked[j].name) ||
          fs::equivalent(asked[i].name, asked[j].name, error)) {
        const std::string& a = asked[j].name;
        const std::string& b = asked[i].name;
        return s.Usage((a == b ? a + " is asked for twice" : b + " is the same file as " + a) +
                       ": each file holds one output");
      }
    }
  }
  return 0;
}

}  // namespace

int CaptureOutputs::Prepare(Session& s, const CaptureOptions& o, int series) {
  std::vector<Asked> asked;
  if (int bad = AskedFiles(s, o, series, asked); bad != 0) return bad;
  if (o.ylim && !(m_options.ylim = ParseYlim(*o.ylim))) {
    return s.Usage("--ylim takes MIN:MAX in volts, MIN below MAX, not '" + *o.ylim + "'");
  }
  if (int bad = CheckDistinct(s, asked); bad != 0) return bad;
  m_options.csvHeader = o.header;
  for (Asked& a : asked) {
    ErrorOr<WholeFile> whole = WholeFile::Open(a.name, a.format.streams);
    if (!whole) {
      m_files.clear();
      return s.Fail(whole.error().message());
    }
    m_files.push_back({std::move(a.name), std::move(a.format), whole.ReleaseValue()});
  }
  return 0;
}

int CaptureOutputs::Write(Session& s, const capture::Record& record) {
  const double rate = 1.0 / capture::PeriodSeconds(record);
  int failed = 0;
  for (File& f : m_files) {
    if (auto written = capture::WriteCaptureFile(record, f.format, f.whole, m_options);
        !written) {
      const std::string& why = written.error().message();
      s.Fail(why.starts_with("cannot write ") ? why : "cannot write " + f.name + ": " + why);
      ++failed;
      continue;
    }
    if (!f.format.wholeHertz) {
      s.err() << "wrote " << f.name << " (" << f.format.id << ")" << std::endl;
      continue;
    }
    const std::uint64_t hertz = capture::SampleRateHz(record);
    s.err() << "wrote " << f.name << " (" << f.format.id << ", " << hertz << " Hz)" << std::endl;
    if (std::abs(static_cast<double>(hertz) - rate) > kRateTolerance * rate) {
      char exact[32];
      std::snprintf(exact, sizeof exact, "%.6g", rate);
      s.err() << "krvctl: " << f.name << " holds the rate in whole hertz: " << hertz
              << " Hz for " << exact << " Hz (1 / " << capture::PeriodText(record) << ")"
              << std::endl;
    }
  }
  if (failed > 0 && m_files.size() > 1) {
    s.err() << "krvctl: " << failed << " of " << m_files.size() << " files not written"
            << std::endl;
  }
  return failed == 0 ? 0 : 1;
}

int ListFormats(Session& s) {
  ErrorOr<std::vector<capture::CaptureFormat>> formats = capture::CaptureFormats();
  if (!formats) return s.Fail(formats.error().message());
  for (const capture::CaptureFormat& f : *formats) {
    std::string extensions;
    for (const std::string& e : f.extensions) extensions += (extensions.empty() ? "." : " .") + e;
    char line[256];
    std::snprintf(line, sizeof line, "%-12s %-8s %s\n", f.id.c_str(), extensions.c_str(),
                  f.description.c_str());
    s.out() << line;
  }
  return 0;
}

}  // namespace krv::krvctl

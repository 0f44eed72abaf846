#include "tools/capture/formats.h"

#include <sstream>

#include "tools/capture/csv.h"
#include "tools/capture/sigrok.h"

namespace krv::capture {

const std::vector<CaptureFormat>& CaptureFormats() {
  static const std::vector<CaptureFormat> formats = [] {
    std::vector<CaptureFormat> list = {
        {"csv", "CSV with krvctl's header and a time column", {"csv"}, true, false},
        {"png", "PNG plot", {"png"}, true, false},
        {"svg", "SVG plot", {"svg"}, true, false},
    };
    for (const OutputFormat& f : OutputFormats()) {
      list.push_back({f.id, f.description, f.extensions, f.streams, true});
    }
    return list;
  }();
  return formats;
}

std::optional<CaptureFormat> FindCaptureFormat(std::string_view id) {
  for (const CaptureFormat& f : CaptureFormats()) {
    if (f.id == id) return f;
  }
  return std::nullopt;
}

std::optional<CaptureFormat> CaptureFormatForFile(const std::filesystem::path& file) {
  const std::string extension = file.extension().string();
  if (extension.size() < 2) return std::nullopt;
  for (const CaptureFormat& f : CaptureFormats()) {
    for (const std::string& e : f.extensions) {
      if (e == extension.substr(1)) return f;
    }
  }
  return std::nullopt;
}

ErrorOr<void> WriteCaptureFile(const Record& record, const CaptureFormat& format,
                               WholeFile& file, const WriteOptions& options) {
  if (format.id == "csv") {
    std::ostringstream text;
    WriteCsv(record, text, options.csvHeader);
    TRY(file.Write(text.str()));
  } else if (format.id == "png" || format.id == "svg") {
    std::string bytes = TRY(
        EncodePlot(record, format.id == "svg" ? PlotKind::kSvg : PlotKind::kPng, options.ylim));
    TRY(file.Write(bytes));
  } else {
    TRY(WriteSigrok(record, file, format.id));
  }
  return file.Commit();
}

}  // namespace krv::capture

/*
 * Builds the list of formats that need the libraries: two fixed plot entries, then one entry for
 * each format OutputFormats reports. The entries hold plain function pointers, so the small
 * adapters here fit the plot and sigrok calls to the signatures CaptureFormat expects.
 */
#include "tools/capture/library_formats.h"

#include "tools/capture/plot.h"
#include "tools/capture/read_limits.h"
#include "tools/capture/session_file.h"
#include "tools/capture/sigrok.h"

namespace krv::capture {
namespace {

ErrorOr<CaptureContents> ReadSessionFile(InputFile& file) {
  std::string bytes = TRY(file.ReadAll(kMaxSessionFileBytes));
  return CaptureContents(TRY(ReadSession(bytes)));
}

// `kind` is a template parameter because a plain function pointer cannot carry it; each
// instantiation is a separate function to point at.
template <PlotKind kind>
ErrorOr<void> WritePlotFile(const Record& record, const CaptureFormat&, WholeFile& file,
                            const WriteOptions& options) {
  return file.Write(TRY(EncodePlot(record, kind, options.ylim)));
}

// One function serves all the sigrok entries; the id of the entry passed in selects the output.
ErrorOr<void> WriteSigrokFormat(const Record& record, const CaptureFormat& format,
                                WholeFile& file, const WriteOptions&) {
  return WriteSigrok(record, file, format.id);
}

}  // namespace

std::vector<CaptureFormat> LibraryFormats() {
  std::vector<CaptureFormat> list = {
      {.id = "png",
       .description = "PNG plot",
       .extensions = {"png"},
       .plot = true,
       .writeFile = WritePlotFile<PlotKind::kPng>},
      {.id = "svg",
       .description = "SVG plot",
       .extensions = {"svg"},
       .plot = true,
       .writeFile = WritePlotFile<PlotKind::kSvg>},
  };
  for (const OutputFormat& f : OutputFormats()) {
    // Only "srzip" gets a reader; the others keep a null `read`, which ReadExtensions skips.
    list.push_back({.id = f.id,
                    .description = f.description,
                    .extensions = f.extensions,
                    .streams = f.streams,
                    .wholeHertz = true,
                    .writeFile = WriteSigrokFormat,
                    .read = f.id == "srzip" ? ReadSessionFile : nullptr});
  }
  return list;
}

}  // namespace krv::capture

// krvctl-formats.so: the formats of file_formats.h through libsigrok (sigrok.h), cairo
// (plot.h) and libzip (session_file.h).
#include "tools/capture/file_formats.h"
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

template <PlotKind kind>
ErrorOr<void> WritePlot(const Record& record, const CaptureFormat&, WholeFile& file,
                        const WriteOptions& options) {
  return file.Write(TRY(EncodePlot(record, kind, options.ylim)));
}

ErrorOr<void> WriteSigrokFormat(const Record& record, const CaptureFormat& format,
                                WholeFile& file, const WriteOptions&) {
  return WriteSigrok(record, file, format.id);
}

class ModuleFormats final : public FileFormats {
 public:
  std::vector<CaptureFormat> Formats() const override {
    std::vector<CaptureFormat> list = {
        {.id = "png",
         .description = "PNG plot",
         .extensions = {"png"},
         .plot = true,
         .writeFile = WritePlot<PlotKind::kPng>},
        {.id = "svg",
         .description = "SVG plot",
         .extensions = {"svg"},
         .plot = true,
         .writeFile = WritePlot<PlotKind::kSvg>},
    };
    for (const OutputFormat& f : OutputFormats()) {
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
};

}  // namespace
}  // namespace krv::capture

extern "C" __attribute__((visibility("default"))) const krv::capture::FileFormats*
krv_file_formats() {
  static const krv::capture::ModuleFormats formats;
  return &formats;
}

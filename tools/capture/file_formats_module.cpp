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

class ModuleFormats final : public FileFormats {
 public:
  std::vector<CaptureFormat> Formats() const override {
    std::vector<CaptureFormat> list = {
        {"png", "PNG plot", {"png"}, true, false, true},
        {"svg", "SVG plot", {"svg"}, true, false, true},
    };
    for (const OutputFormat& f : OutputFormats()) {
      list.push_back({f.id, f.description, f.extensions, f.streams, true, false});
      if (f.id == "srzip") list.back().read = ReadSessionFile;
    }
    return list;
  }

  ErrorOr<void> Write(const Record& record, const CaptureFormat& format, WholeFile& file,
                      std::optional<VoltRange> ylim) const override {
    if (format.plot) {
      const PlotKind kind = format.id == "svg" ? PlotKind::kSvg : PlotKind::kPng;
      return file.Write(TRY(EncodePlot(record, kind, ylim)));
    }
    return WriteSigrok(record, file, format.id);
  }
};

}  // namespace
}  // namespace krv::capture

extern "C" __attribute__((visibility("default"))) const krv::capture::FileFormats*
krv_file_formats() {
  static const krv::capture::ModuleFormats formats;
  return &formats;
}

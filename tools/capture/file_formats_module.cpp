// krvctl-formats.so: the formats of library_formats.h, behind the interface of file_formats.h.
#include "tools/capture/file_formats.h"
#include "tools/capture/library_formats.h"

namespace krv::capture {
namespace {

class ModuleFormats final : public FileFormats {
 public:
  std::vector<CaptureFormat> Formats() const override { return LibraryFormats(); }
};

}  // namespace
}  // namespace krv::capture

extern "C" __attribute__((visibility("default"))) const krv::capture::FileFormats*
krv_file_formats() {
  static const krv::capture::ModuleFormats formats;
  return &formats;
}

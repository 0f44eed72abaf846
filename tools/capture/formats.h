// Every kind of file a capture is written to, behind one interface: krvctl's own CSV (with its
// header and time column, whichever way it is asked for), the plots, and the libsigrok formats
// that carry analog samples. Each is written whole or not at all (platform/core/whole_file.h).
// Only the CSV is written here; the others are in krvctl-formats.so (file_formats.h), loaded
// the first time one of them is asked for, so a capture to CSV loads no library for them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/error_or.h"
#include "platform/core/whole_file.h"
#include "tools/capture/plot.h"
#include "tools/capture/record.h"

namespace krv::capture {

struct CaptureFormat {
  std::string id;  // "csv", "png", "srzip"
  std::string description;
  std::vector<std::string> extensions;  // without the dot
  bool streams = true;      // can write into a device, FIFO or pipe
  bool wholeHertz = false;  // holds the sample rate as a whole number of hertz
  bool plot = false;        // a picture of the samples, as --plot writes
};

// krvctl's own CSV.
const CaptureFormat& CsvFormat();
// csv, png and svg, then libsigrok's analog formats in its order. Each of these three loads
// the other formats' module unless the CSV is the answer; the reason when it cannot be loaded.
ErrorOr<std::vector<CaptureFormat>> CaptureFormats();
ErrorOr<std::optional<CaptureFormat>> FindCaptureFormat(std::string_view id);
// The format whose extensions hold the file's ("capture.wav" gives wav).
ErrorOr<std::optional<CaptureFormat>> CaptureFormatForFile(const std::filesystem::path& file);

struct WriteOptions {
  bool csvHeader = true;             // the CSV's comment lines and column names
  std::optional<VoltRange> ylim;     // a plot's volts axis; none: fitted to the samples
};

// Writes the record into `file` (opened for this format's `streams`) and commits it.
ErrorOr<void> WriteCaptureFile(const Record& record, const CaptureFormat& format,
                               WholeFile& file, const WriteOptions& options);

}  // namespace krv::capture

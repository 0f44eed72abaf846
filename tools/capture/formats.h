// Every kind of file a capture is written to, behind one interface: krvctl's own CSV (with its
// header and time column, whichever way it is asked for), the plots, and the libsigrok formats
// that carry analog samples. Each is written whole or not at all (platform/core/whole_file.h).
// Only the CSV is written here; the others are in krvctl-formats.so (file_formats.h), loaded
// the first time one of them is asked for, so a capture to CSV loads no library for them.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/error_or.h"
#include "platform/core/whole_file.h"
#include "tools/capture/input_file.h"
#include "tools/capture/plot.h"
#include "tools/capture/record.h"
#include "tools/capture/session_file.h"

namespace krv::capture {

// "run-2.csv" for ("run.csv", 2): the run's number before the extension, the way a format
// names the files of a series (--repeat) unless it says otherwise; empty stays empty.
std::string NumberedFileName(const std::string& name, int number);

struct WriteOptions {
  bool csvHeader = true;             // the CSV's comment lines and column names
  std::optional<VoltRange> ylim;     // a plot's volts axis; none: fitted to the samples
};

// A capture file read back: krvctl's CSV gives its record, a session file what
// session_file.h reads of it.
using CaptureContents = std::variant<Record, SessionCapture>;

struct CaptureFormat {
  std::string id;  // "csv", "png", "srzip"
  std::string description;
  std::vector<std::string> extensions;  // without the dot
  bool streams = true;      // can write into a device, FIFO or pipe
  bool wholeHertz = false;  // holds the sample rate as a whole number of hertz
  bool plot = false;        // a picture of the samples, as --plot writes
  // How a record is written; one of the two is set. Into a stream as it is made: the formats
  // that can go to stdout.
  void (*writeStream)(const Record& record, std::ostream& out, const WriteOptions& options) =
      nullptr;
  // Into `file` (opened for `streams`), which the caller commits: the formats written with
  // libsigrok and cairo (library_formats.h).
  ErrorOr<void> (*writeFile)(const Record& record, const CaptureFormat& format, WholeFile& file,
                             const WriteOptions& options) = nullptr;
  // The file of run `number` of a series written to `name`; it keeps the extension, by which
  // the format is found.
  std::string (*seriesName)(const std::string& name, int number) = NumberedFileName;
  // Reads a file of the format back, within read_limits.h's limits: set for the formats
  // `krvctl show` reads.
  ErrorOr<CaptureContents> (*read)(InputFile& file) = nullptr;
};

// krvctl's own CSV.
const CaptureFormat& CsvFormat();
// krvctl's own formats, which need no library: the CSV. Found by id or extension without
// loading the module.
const std::vector<CaptureFormat>& OwnFormats();
// The format of a capture given no file, one of krvctl's own (loading no module) that has a
// `writeStream`: the CSV.
const CaptureFormat& StdoutFormat();
// krvctl's own formats, png and svg, then libsigrok's analog formats in its order. Each of
// these three loads the other formats' module unless one of krvctl's own is the answer; the
// reason when it cannot be loaded.
ErrorOr<std::vector<CaptureFormat>> CaptureFormats();
ErrorOr<std::optional<CaptureFormat>> FindCaptureFormat(std::string_view id);
// The format whose extensions hold the file's ("capture.wav" gives wav); krvctl's own are
// found without loading the module.
ErrorOr<std::optional<CaptureFormat>> CaptureFormatForFile(const std::filesystem::path& file);
// The same among `formats`.
std::optional<CaptureFormat> FormatForFileIn(const std::vector<CaptureFormat>& formats,
                                             const std::filesystem::path& file);

// ".csv and .sr": the extensions of the formats that have a `read`, for telling what can be
// read back.
std::string ReadExtensions(const std::vector<CaptureFormat>& formats);

// Writes the record into `file` (opened for this format's `streams`) and commits it.
ErrorOr<void> WriteCaptureFile(const Record& record, const CaptureFormat& format,
                               WholeFile& file, const WriteOptions& options);

}  // namespace krv::capture

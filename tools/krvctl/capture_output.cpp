/*
 * Checks the files and format asked for before a capture, and writes them after it.
 * CheckCaptureOutputs and WriteCapture both get the format from OutputFormat, so the one checked
 * is the one written. Messages about written files go to the error stream, because the CSV may be
 * going to standard output.
 */
#include "tools/krvctl/capture_output.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "tools/capture/csv.h"
#include "tools/capture/plot.h"
#include "tools/capture/sigrok.h"

namespace krv::krvctl {
namespace {

// A file that cannot be made is found before the adapter is touched, not after the samples
// were taken: why `file` cannot be written, or "" when it can be.
std::string WhyNotWritable(const std::string& file) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (fs::is_directory(file, error)) return "it is a folder";
  // An existing file needs only its own write permission; a new one needs a writable folder.
  if (fs::exists(file, error)) return access(file.c_str(), W_OK) == 0 ? "" : "not writable";
  fs::path folder = fs::path(file).parent_path();
  // A bare name such as "capture.sr" has no parent path, so the working folder is tested.
  if (folder.empty()) folder = ".";
  if (fs::is_directory(folder, error) && access(folder.c_str(), W_OK) == 0) return "";
  return "no such folder, or not writable";
}

// A format given by the user wins over the one the file's extension suggests.
std::string OutputFormat(const CaptureOptions& o) {
  return o.format.empty() ? capture::FormatForFile(o.output) : o.format;
}

}  // namespace

int CheckCaptureOutputs(Session& s, const CaptureOptions& o) {
  if (!o.plot.empty() && !capture::IsPlotFile(o.plot)) {
    return s.Usage("--plot writes a .png or .svg file, not '" + o.plot + "'");
  }
  for (const std::string& file : {o.output, o.plot}) {
    if (file.empty()) continue;
    if (std::string why = WhyNotWritable(file); !why.empty())
      return s.Fail("cannot write " + file + ": " + why);
  }
  if (!o.format.empty() && o.output.empty()) return s.Usage("--format goes with --output FILE");
  // With no --output file there is no format to check, so libsigrok is not asked for its list.
  if (o.output.empty()) return 0;
  std::string format = OutputFormat(o);
  if (format.empty()) {
    return s.Usage("no libsigrok format writes '" + o.output +
                   "' files: give --format (see --list-formats)");
  }
  // A given format may be a name libsigrok does not have, so it is looked up by id.
  for (const capture::OutputFormat& f : capture::OutputFormats()) {
    if (f.id == format) return 0;
  }
  return s.Usage("libsigrok has no output format '" + format + "' (see --list-formats)");
}

int WriteCapture(Session& s, const CaptureOptions& o, const capture::Record& record,
                 std::ostream* csv) {
  if (csv) {
    capture::WriteCsv(record, *csv, o.header);
    // Samples may still sit in the stream's buffer; flushing first lets a full disk show up in the
    // test below.
    csv->flush();
    if (!*csv) return s.Fail("cannot write the samples");
  }
  if (!o.output.empty()) {
    std::string format = OutputFormat(o);
    // The outputs are written in turn, so a failure here leaves the CSV already written and skips
    // the plot.
    if (auto written = capture::WriteSigrok(record, o.output, format); !written) {
      return s.Fail(written.error().message());
    }
    s.err() << "wrote " << o.output << " (" << format << ", " << capture::SampleRateHz(record)
            << " Hz)" << std::endl;
  }
  if (!o.plot.empty()) {
    if (auto written = capture::WritePlot(record, o.plot); !written) {
      return s.Fail(written.error().message());
    }
    s.err() << "wrote " << o.plot << std::endl;
  }
  return 0;
}

int ListFormats(Session& s) {
  for (const capture::OutputFormat& f : capture::OutputFormats()) {
    std::string extensions;
    // Extensions are joined with a dot each: "jpg" and "jpeg" become ".jpg .jpeg".
    for (const std::string& e : f.extensions) extensions += (extensions.empty() ? "." : " .") + e;
    char line[256];
    std::snprintf(line, sizeof line, "%-12s %-8s %s\n", f.id.c_str(), extensions.c_str(),
                  f.description.c_str());
    s.out() << line;
  }
  return 0;
}

}  // namespace krv::krvctl

#include "tools/krvctl/capture_output.h"

#include <cstdio>
#include <fstream>

#include "tools/capture/csv.h"
#include "tools/capture/sigrok.h"

namespace krv::krvctl {
namespace {

std::string OutputFormat(const CaptureOptions& o) {
  return o.format.empty() ? capture::FormatForFile(o.output) : o.format;
}

}  // namespace

int CheckCaptureOutputs(Session& s, const CaptureOptions& o) {
  if (!o.format.empty() && o.output.empty()) return s.Fail("--format goes with --output FILE");
  if (o.output.empty()) return 0;
  std::string format = OutputFormat(o);
  if (format.empty()) {
    return s.Fail("no libsigrok format writes '" + o.output +
                  "' files: give --format (see --list-formats)");
  }
  for (const capture::OutputFormat& f : capture::OutputFormats()) {
    if (f.id == format) return 0;
  }
  return s.Fail("libsigrok has no output format '" + format + "' (see --list-formats)");
}

int WriteCapture(Session& s, const CaptureOptions& o, const capture::Record& record) {
  // Without any file named, the samples go to stdout as before.
  if (!o.csv.empty() || o.output.empty()) {
    std::ofstream file;
    if (!o.csv.empty()) {
      file.open(o.csv);
      if (!file) return s.Fail("cannot write " + o.csv);
    }
    std::ostream& csv = o.csv.empty() ? s.out() : file;
    capture::WriteCsv(record, csv, o.header);
    csv.flush();
    if (!csv) return s.Fail("cannot write the samples");
  }
  if (!o.output.empty()) {
    std::string format = OutputFormat(o);
    if (std::string error = capture::WriteSigrok(record, o.output, format); !error.empty()) {
      return s.Fail(error);
    }
    s.err() << "wrote " << o.output << " (" << format << ", " << capture::SampleRateHz(record)
            << " Hz)" << std::endl;
  }
  return 0;
}

int ListFormats(Session& s) {
  for (const capture::OutputFormat& f : capture::OutputFormats()) {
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

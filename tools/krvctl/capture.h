// krvctl capture: one block acquisition, or --repeat N of them, written to stdout as CSV or
// into the files asked for (capture_output.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace krv::krvctl {

struct CaptureOptions {
  int channel = 0;
  int samples = 1024;             // 1024, 2048, 4096, 8192 or 16384
  std::string period = "1.02";    // one of the nine periods, in `unit`
  std::string unit = "us";        // us or ms
  std::string trigger = "off";    // see client::TriggerNames()
  std::string input = "single";   // single or differential
  std::string csv;                // empty: stdout, unless a file is asked for below
  bool header = true;             // the CSV's comment lines and column names
  std::vector<std::string> outputs;  // files in any format of --list-formats
  std::string format;             // the outputs' format; empty: from each one's extension
  std::string plot;               // a picture of the capture, .png or .svg
  std::optional<std::string> ylim;  // the plots' volts axis, "MIN:MAX"; default: fitted
  std::optional<std::string> timeout;  // seconds to wait for the completion; default: see --help
  bool quiet = false;             // no progress line on a terminal
  int repeat = 1;                 // runs one after another, each its own capture
};

}  // namespace krv::krvctl

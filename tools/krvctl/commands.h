// The krvctl commands, each one connection's worth of work on the adapter; each returns the
// exit code (0 = every exchange succeeded, 1 = a failure, 2 = arguments that make no sense).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "client/settings.h"
#include "tools/krvctl/session.h"

namespace krv::krvctl {

struct CaptureOptions {
  int channel = 0;
  int samples = 1024;             // 1024, 2048, 4096, 8192 or 16384
  std::string period = "1.02";    // one of the nine periods, in `unit`
  std::string unit = "us";        // us or ms
  std::string trigger = "off";    // see TriggerNames()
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

// "off, ext-rising, ... " for --help.
using client::TriggerNames;
// The D/A page's conversion: trunc(volts x 0.4115226337448559 x 4095.0).
using client::DaCode;

int Info(Session& s);
int Read(Session& s);
int Capture(Session& s, const CaptureOptions& options);
int Da(Session& s, int channel, double volts);
int GpioMode(Session& s, const std::string& port, const std::string& mode);
int GpioSet(Session& s, const std::string& port, int level, const std::string& drive);
int GpioGet(Session& s, const std::string& port);
int GpioVoltage(Session& s);

}  // namespace krv::krvctl

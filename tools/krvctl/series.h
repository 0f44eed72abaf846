// Series of measurements on one connection: read --repeat N --interval S and capture --repeat N.
#pragma once

#include <string>

#include "tools/krvctl/commands.h"
#include "tools/krvctl/session.h"

namespace krv::krvctl {

// `count` readings, one every `intervalSeconds` (counted from the start of each), until done
// or interrupted.
int ReadSeries(Session& s, int count, double intervalSeconds);

// options.repeat captures one after another; with more than one, each file named gets the
// run's number before its extension (run.csv: run-1.csv, run-2.csv, ...).
int CaptureSeries(Session& s, const CaptureOptions& options);

// "run-2.csv" for ("run.csv", 2); empty stays empty.
std::string NumberedName(const std::string& name, int number);

}  // namespace krv::krvctl

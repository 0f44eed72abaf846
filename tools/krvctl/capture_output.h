// Where `krvctl capture` puts a capture once it is read: CSV (stdout or --csv FILE) and a file
// in one of libsigrok's formats (--output FILE [--format F]).
#pragma once

#include <ostream>

#include "tools/capture/record.h"
#include "tools/krvctl/commands.h"
#include "tools/krvctl/session.h"

namespace krv::krvctl {

// Checks the choice of format before the run, so a bad one costs no acquisition; 0 when good.
int CheckCaptureOutputs(Session& s, const CaptureOptions& options);
// Writes the CSV into `csv` (none when null) and the other files asked for; returns the exit
// code.
int WriteCapture(Session& s, const CaptureOptions& options, const capture::Record& record,
                 std::ostream* csv);
// --list-formats: libsigrok's output formats, one "ID  .EXT  DESCRIPTION" line each.
int ListFormats(Session& s);

}  // namespace krv::krvctl

// Captures as CSV. With the header, the file opens with comment lines that start with "# "
// (numpy's loadtxt, gnuplot and most spreadsheets skip them), one "# name: value" line per
// header field, then the column names:
//
//   # krvctl capture
//   # model: KRV-MX10
//   # channel: 0
//   # input: single-ended
//   # period: 1.02 us (0.00000102 s)
//   # samples: 1024
//   # trigger: off
//   # start: 2026-12-18T22:51:03.125Z
//   # samplerate: 980392.1568627451 Hz
//   # converter: 0 to 2.45 V in 65536 steps of 37.385 uV
//   # adapter: VELMOR DEVICES KRV-MX10 V1.02
//   # program: krvctl (KRV adapter system) 1.0.2.6
//   index,time_s,volts
//   0,0.000000000,1.000001
//
// time_s is the sample's time after the start in seconds (index x period, exact to the
// nanosecond); volts have six decimals. Numbers never depend on the locale. Without the header
// only the rows are written, no column names either.
//
// sigrok-cli reads it with its time column as the rate:
//   sigrok-cli -I csv:column_formats=-,t,a:comment_leader=# -i capture.csv
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "platform/core/error_or.h"
#include "tools/capture/record.h"

namespace krv::capture {

void WriteCsv(const Record& record, std::ostream& out, bool header = true);

// Reads back what WriteCsv wrote with its header; the reason for anything else.
ErrorOr<Record> ReadCsv(std::istream& in);

}  // namespace krv::capture

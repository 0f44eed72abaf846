// Where `krvctl capture` puts a capture once it is read: CSV on stdout when no file is named,
// else every file asked for (--csv FILE, each --output FILE, --plot FILE), all from the one
// acquisition, each written whole or not at all.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/whole_file.h"
#include "tools/capture/formats.h"
#include "tools/capture/record.h"
#include "tools/krvctl/capture.h"
#include "tools/krvctl/session.h"

namespace krv::krvctl {

class CaptureOutputs {
 public:
  // Checks every file asked for and opens the way to each, before the adapter is touched, so
  // a file that cannot be made costs no acquisition: 0, or the exit code of the refusal
  // (which was said). In run `series` (from 1) of a series, each file is named as its format
  // names a series' files; 0: no series.
  int Prepare(Session& s, const CaptureOptions& options, int series);
  // No file named: the samples go to stdout, in capture::StdoutFormat().
  bool empty() const { return m_files.empty(); }
  // Writes every file from `record`, each on its own (one that fails does not keep the others
  // from being written): 0 when all were, else 1, each failure said.
  int Write(Session& s, const capture::Record& record);

 private:
  struct File {
    std::string name;
    capture::CaptureFormat format;
    WholeFile whole;
  };
  std::vector<File> m_files;
  capture::WriteOptions m_options;
};

// --list-formats: every format a capture can be written in, one "ID  .EXT  DESCRIPTION" line
// each.
int ListFormats(Session& s);

}  // namespace krv::krvctl

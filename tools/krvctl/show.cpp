/*
 * Picks a reader by the file's extension, turns either format into the same capture::Record and
 * prints its header fields and plot from that.
 */
#include "tools/krvctl/show.h"

#include <filesystem>
#include <fstream>

#include "tools/capture/csv.h"
#include "tools/capture/sigrok.h"
#include "tools/capture/text_plot.h"

namespace krv::krvctl {

int Show(Session& s, const std::string& file) {
  std::string extension = std::filesystem::path(file).extension().string();
  // The comparison is case-sensitive, so "run.CSV" is refused as a usage error before any file is
  // opened.
  if (extension != ".csv" && extension != ".sr") {
    return s.Usage("show reads the .csv and .sr files krvctl writes, not '" + file + "'");
  }
  // Both readers report through ErrorOr, which leaves one place below to handle failure.
  auto read = [&]() -> ErrorOr<capture::Record> {
    if (extension == ".sr") return capture::ReadSession(file);
    std::ifstream in(file);
    if (!in) return Error("cannot read " + file);
    return capture::ReadCsv(in);
  };
  ErrorOr<capture::Record> record = read();
  if (!record) return s.Fail(file + ": " + record.error().message());
  for (const auto& [name, value] : capture::HeaderFields(*record)) {
    s.out() << name << ": " << value << "\n";
  }
  s.out() << "\n" << capture::TextPlot(*record);
  return 0;
}

}  // namespace krv::krvctl

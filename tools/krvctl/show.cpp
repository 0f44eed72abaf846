#include "tools/krvctl/show.h"

#include <filesystem>
#include <fstream>

#include "tools/capture/csv.h"
#include "tools/capture/sigrok.h"
#include "tools/capture/text_plot.h"

namespace krv::krvctl {

int Show(Session& s, const std::string& file) {
  std::string extension = std::filesystem::path(file).extension().string();
  if (extension != ".csv" && extension != ".sr") {
    return s.Usage("show reads the .csv and .sr files krvctl writes, not '" + file + "'");
  }
  std::string error;
  std::optional<capture::Record> record;
  if (extension == ".sr") {
    record = capture::ReadSession(file, error);
  } else if (std::ifstream in(file); !in) {
    error = "cannot read " + file;
  } else {
    record = capture::ReadCsv(in, error);
  }
  if (!record) return s.Fail(file + ": " + error);
  for (const auto& [name, value] : capture::HeaderFields(*record)) {
    s.out() << name << ": " << value << "\n";
  }
  s.out() << "\n" << capture::TextPlot(*record);
  return 0;
}

}  // namespace krv::krvctl

#include "tools/capture/csv.h"

#include "platform/core/numbers.h"

namespace krv::capture {
namespace {

constexpr std::string_view kTitle = "# krvctl capture";
constexpr std::string_view kColumns = "index,time_s,volts";

}  // namespace

void WriteCsv(const Record& record, std::ostream& out, bool header) {
  if (header) {
    out << kTitle << '\n';
    for (const auto& [name, value] : HeaderFields(record))
      out << "# " << name << ": " << value << '\n';
    out << kColumns << '\n';
  }
  const std::int64_t period = PeriodNanos(record);
  std::string line;
  for (std::size_t k = 0; k < record.volts.size(); ++k) {
    line = std::to_string(k);
    line += ',';
    line += SampleTime(period, k);
    line += ',';
    line += FixedNumber(record.volts[k], 6);
    line += '\n';
    out << line;
  }
}

std::optional<Record> ReadCsv(std::istream& in, std::string& error) {
  Record record;
  std::string line;
  if (!std::getline(in, line) || line != kTitle) {
    error = "not a krvctl capture (no \"" + std::string(kTitle) + "\" line)";
    return std::nullopt;
  }
  std::optional<std::size_t> declared;
  int lineNumber = 1;
  while (std::getline(in, line)) {
    ++lineNumber;
    std::string_view text = line;
    if (!text.starts_with("# ")) break;
    std::size_t colon = text.find(": ");
    if (colon == std::string_view::npos) {
      error = "line " + std::to_string(lineNumber) + ": no \"name: value\"";
      return std::nullopt;
    }
    std::string_view name = text.substr(2, colon - 2);
    std::string_view value = text.substr(colon + 2);
    if (name == "samples") {
      auto count = ParseNumber<double>(value);
      if (!count || *count < 0) {
        error = "line " + std::to_string(lineNumber) + ": bad samples";
        return std::nullopt;
      }
      declared = static_cast<std::size_t>(*count);
    }
    if (!ApplyHeaderField(record, name, value, error)) {
      error = "line " + std::to_string(lineNumber) + ": " + error;
      return std::nullopt;
    }
  }
  if (line != kColumns) {
    error = "line " + std::to_string(lineNumber) + ": expected \"" + std::string(kColumns) + "\"";
    return std::nullopt;
  }
  while (std::getline(in, line)) {
    ++lineNumber;
    std::string_view row = line;
    std::size_t last = row.rfind(',');
    auto volts = last == std::string_view::npos ? std::nullopt : ParseNumber<double>(row.substr(last + 1));
    if (!volts) {
      error = "line " + std::to_string(lineNumber) + ": no volts";
      return std::nullopt;
    }
    record.volts.push_back(*volts);
  }
  if (declared && *declared != record.volts.size()) {
    error = "the header says " + std::to_string(*declared) + " samples, the file holds " +
            std::to_string(record.volts.size());
    return std::nullopt;
  }
  return record;
}

}  // namespace krv::capture

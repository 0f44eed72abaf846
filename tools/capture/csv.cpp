/*
 * Writes a capture record as CSV text and reads such text back. The text is a title line, "# name:
 * value" lines, a line of column names and one row per sample, and ReadCsv accepts them only in
 * that order. Its stages share one line buffer and one line number, so each stage starts from the
 * line at which the one before stopped. Only the volts are taken from a row.
 */
#include "tools/capture/csv.h"

#include "platform/core/numbers.h"
#include "tools/capture/read_limits.h"

namespace krv::capture {
namespace {

constexpr std::string_view kTitle = "# krvctl capture";
constexpr std::string_view kColumns = "index,time_s,volts";

// The next line, without its newline, into `line`; false at the end. A line is at most
// kMaxLineBytes long, so a file with none (/dev/zero) is refused, not read into memory.
ErrorOr<bool> NextLine(std::istream& in, std::string& line, int lineNumber) {
  char text[kMaxLineBytes + 1];
  in.getline(text, sizeof text);
  // The count includes the newline when there was one: "abc" with a newline gives 4 and keeps 3,
  // while "abc" at the end of the file gives 3 and keeps all. An empty line counts 1, so only a
  // true end gives 0.
  const std::streamsize n = in.gcount();
  if (in.bad()) return Error("line " + std::to_string(lineNumber) + ": cannot be read");
  if (in.eof() && n == 0) return false;
  // Failure short of the end means the buffer filled up before a newline came.
  if (in.fail() && !in.eof()) {
    return Error("line " + std::to_string(lineNumber) + ": longer than " +
                 std::to_string(kMaxLineBytes) + " bytes");
  }
  line.assign(text, static_cast<std::size_t>(in.eof() ? n : n - 1));
  return true;
}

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

ErrorOr<Record> ReadCsv(std::istream& in) {
  Record record;
  std::string line;
  int lineNumber = 1;
  // The match is exact, so a title ending in a carriage return is refused, as is empty input.
  if (!TRY(NextLine(in, line, lineNumber)) || line != kTitle) {
    return Error("not a krvctl capture (no \"" + std::string(kTitle) + "\" line)");
  }
  std::optional<std::size_t> declared;
  while (TRY(NextLine(in, line, ++lineNumber))) {
    std::string_view text = line;
    if (!text.starts_with("# ")) break;
    if (auto applied = ApplyHeaderLine(record, text.substr(2), declared); !applied) {
      return Error("line " + std::to_string(lineNumber) + ": " + applied.error().message());
    }
  }
  // The loop leaves the first line without "# " in `line`. If the input ended instead, `line`
  // still holds the previous line and fails here too.
  if (line != kColumns) {
    return Error("line " + std::to_string(lineNumber) + ": expected \"" + std::string(kColumns) +
                 "\"");
  }
  while (TRY(NextLine(in, line, ++lineNumber))) {
    // Tested before adding, so exactly kMaxSamples rows pass and memory stays bounded.
    if (record.volts.size() == kMaxSamples) {
      return Error("more than " + std::to_string(kMaxSamples) + " samples");
    }
    std::string_view row = line;
    // "5,0.001,1.25" yields 1.25; a row without a comma, even a blank one, is an error.
    std::size_t last = row.rfind(',');
    auto volts = last == std::string_view::npos ? std::nullopt
                                                : ParseNumber<double>(row.substr(last + 1));
    if (!volts) {
      return Error("line " + std::to_string(lineNumber) + ": no volts");
    }
    record.volts.push_back(*volts);
  }
  // The declared count can be compared only after the last row.
  TRY(CheckDeclaredSamples(record, declared));
  if (record.volts.empty()) return Error("holds no samples");
  TRY(CheckSamples(record.volts, true));
  return record;
}

}  // namespace krv::capture

/*
 * Finds the format of a capture by id or by file extension and writes a record through the one
 * found. The lookups try the built-in list first and call LoadFileFormats only when it has no
 * match, so a module that fails to load is an error just for requests that need it. An unknown id
 * or extension is an empty optional instead. WriteCaptureFile then picks between a format's two
 * kinds of writer and commits the file once the writer has succeeded.
 */
#include "tools/capture/formats.h"

#include <sstream>

#include "tools/capture/csv.h"
#include "tools/capture/file_formats.h"
#include "tools/capture/read_limits.h"

namespace krv::capture {
std::string NumberedFileName(const std::string& name, int number) {
  if (name.empty()) return name;
  std::filesystem::path path(name);
  std::filesystem::path numbered = path.parent_path() / path.stem();
  // += joins text to the last component, where / would start a new one: ("a/run.x.csv", 2) has the
  // stem "run.x" and gives "a/run.x-2.csv".
  numbered += "-" + std::to_string(number) + path.extension().string();
  return numbered.string();
}

const CaptureFormat& CsvFormat() {
  static const CaptureFormat csv{
      .id = "csv",
      .description = "CSV with krvctl's header and a time column",
      .extensions = {"csv"},
      .writeStream =
          [](const Record& record, std::ostream& out, const WriteOptions& options) {
            WriteCsv(record, out, options.csvHeader);
          },
      .read = [](InputFile& file) -> ErrorOr<CaptureContents> {
        // The size is tested before any parsing, so an oversized file is refused without being
        // read.
        TRY(file.CheckSize(kMaxCsvFileBytes));
        return CaptureContents(TRY(ReadCsv(file.stream())));
      }};
  return csv;
}

const CaptureFormat& StdoutFormat() { return CsvFormat(); }

const std::vector<CaptureFormat>& OwnFormats() {
  static const std::vector<CaptureFormat> own = {CsvFormat()};
  return own;
}

ErrorOr<std::vector<CaptureFormat>> CaptureFormats() {
  std::vector<CaptureFormat> list = OwnFormats();
  // Formats() returns its vector by value, so moving the elements out leaves the module's own
  // state alone.
  for (CaptureFormat& f : TRY(LoadFileFormats())->Formats()) list.push_back(std::move(f));
  return list;
}

ErrorOr<std::optional<CaptureFormat>> FindCaptureFormat(std::string_view id) {
  for (const CaptureFormat& f : OwnFormats()) {
    if (f.id == id) return std::optional(f);
  }
  for (const CaptureFormat& f : TRY(LoadFileFormats())->Formats()) {
    if (f.id == id) return std::optional(f);
  }
  return std::optional<CaptureFormat>();
}

std::optional<CaptureFormat> FormatForFileIn(const std::vector<CaptureFormat>& formats,
                                             const std::filesystem::path& file) {
  const std::string dotted = file.extension().string();
  // The extension includes its dot, so a size below 2 means no extension or a bare trailing dot,
  // as in "run.". The comparison below is exact: "CSV" does not match "csv".
  if (dotted.size() < 2) return std::nullopt;
  const std::string_view extension = std::string_view(dotted).substr(1);
  for (const CaptureFormat& f : formats) {
    for (const std::string& e : f.extensions) {
      if (e == extension) return f;
    }
  }
  return std::nullopt;
}

ErrorOr<std::optional<CaptureFormat>> CaptureFormatForFile(const std::filesystem::path& file) {
  // A name without an extension names no format: no need to load the module to say so.
  if (file.extension().string().size() < 2) return std::optional<CaptureFormat>();
  if (auto own = FormatForFileIn(OwnFormats(), file)) return own;
  return FormatForFileIn(TRY(LoadFileFormats())->Formats(), file);
}

std::string ReadExtensions(const std::vector<CaptureFormat>& formats) {
  std::vector<std::string> read;
  for (const CaptureFormat& f : formats) {
    // front() needs every format with a `read` to list at least one extension.
    if (f.read) read.push_back("." + f.extensions.front());
  }
  std::string text;
  for (std::size_t i = 0; i < read.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == read.size() ? " and " : ", ") + read[i];
  }
  return text;
}

ErrorOr<void> WriteCaptureFile(const Record& record, const CaptureFormat& format,
                               WholeFile& file, const WriteOptions& options) {
  // The text is built in memory first, so the file receives it in a single Write. A failed TRY in
  // either branch returns before Commit.
  if (format.writeStream) {
    std::ostringstream text;
    format.writeStream(record, text, options);
    TRY(file.Write(text.str()));
  } else {
    TRY(format.writeFile(record, format, file, options));
  }
  return file.Commit();
}

}  // namespace krv::capture

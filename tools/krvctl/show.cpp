// krvctl show FILE: a capture looked at without the adapter: its header, then a terminal plot.
// It reads the .csv files krvctl writes and any .sr with one analog channel: krvctl's own with
// their header, others (one that sigrok-cli or PulseView saved again) with the time base of
// their samplerate, and says which it used. Only regular files are read, within the limits of
// read_limits.h, and nothing from the file reaches the terminal unescaped.
#include <optional>
#include <variant>

#include "tools/capture/csv.h"
#include "tools/capture/formats.h"
#include "tools/capture/input_file.h"
#include "tools/capture/text_plot.h"
#include "tools/krvctl/command.h"
#include "tools/krvctl/terminal_text.h"

namespace krv::krvctl {
namespace {

// What is shown of a file: its header as name and value, and the samples with their period.
struct Shown {
  std::vector<capture::Field> header;
  std::vector<double> volts;
  double periodSeconds = 0;
};

Shown FromRecord(capture::Record record) {
  return {capture::HeaderFields(record), std::move(record.volts), capture::PeriodSeconds(record)};
}

// A session file as shown: with krvctl's header as the CSV's, else with the file's channel and
// samplerate as its time base.
Shown FromSession(capture::SessionCapture session) {
  const std::string rate = std::to_string(session.samplerateHz) + " Hz";
  if (session.krvctlHeader) {
    Shown shown = FromRecord(std::move(session.record));
    shown.header.emplace_back(
        "time base", "the period of krvctl-header (the samplerate is " + rate + ", whole hertz)");
    return shown;
  }
  const std::size_t samples = session.record.volts.size();
  return Shown{.header = {{"channel", session.channel},
                          {"samplerate", rate},
                          {"samples", std::to_string(samples)},
                          {"time base", "the samplerate (the file has no krvctl-header)"}},
               .volts = std::move(session.record.volts),
               .periodSeconds = 1.0 / static_cast<double>(session.samplerateHz)};
}

Shown FromContents(capture::CaptureContents contents) {
  if (auto* record = std::get_if<capture::Record>(&contents)) return FromRecord(std::move(*record));
  return FromSession(std::move(std::get<capture::SessionCapture>(contents)));
}

// The format of the list that reads `file` back: 0, or the exit code of the refusal (said).
// The session file's reader is in the formats' module; when that cannot be loaded, the file
// is not at fault.
int ReaderFor(Session& s, const std::string& file,
              std::optional<capture::CaptureFormat>& reader) {
  ErrorOr<std::optional<capture::CaptureFormat>> format = capture::CaptureFormatForFile(file);
  if (!format) return s.Fail(format.error().message());
  if (*format && (*format)->read) {
    reader = std::move(*format);
    return 0;
  }
  ErrorOr<std::vector<capture::CaptureFormat>> formats = capture::CaptureFormats();
  if (!formats) return s.Fail(formats.error().message());
  return s.Usage("show reads " + capture::ReadExtensions(*formats) + " captures, not '" +
                 TerminalText(file) + "'");
}

int Show(Session& s, const std::string& file) {
  std::optional<capture::CaptureFormat> reader;
  if (int bad = ReaderFor(s, file, reader); bad != 0) return bad;
  ErrorOr<capture::InputFile> input = capture::InputFile::Open(file);
  if (!input) return s.Fail(TerminalText(input.error().message()));
  ErrorOr<capture::CaptureContents> contents = reader->read(*input);
  if (!contents) return s.Fail(TerminalText(file + ": " + contents.error().message()));
  const Shown shown = FromContents(contents.ReleaseValue());
  for (const auto& [name, value] : shown.header) {
    s.out() << name << ": " << TerminalText(value) << "\n";
  }
  s.out() << "\n" << capture::TextPlot(shown.volts, shown.periodSeconds);
  return 0;
}

class ShowCommand : public Command {
 public:
  CLI::App* Add(CLI::App& app) override {
    CLI::App* show = app.add_subcommand(
        "show", "print the header and a terminal plot of a capture (a .csv krvctl wrote, or any "
                ".sr with one analog channel); needs no adapter");
    show->add_option("FILE", m_file, "a .csv with its header, or a .sr")->required();
    return show;
  }

  int Run(Session& s) override { return Show(s, m_file); }

 private:
  std::string m_file;
};

}  // namespace

std::unique_ptr<Command> MakeShowCommand() { return std::make_unique<ShowCommand>(); }

}  // namespace krv::krvctl

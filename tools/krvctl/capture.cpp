#include "tools/krvctl/capture.h"

#include "tools/capture/formats.h"
#include "tools/krvctl/capture_block.h"
#include "tools/krvctl/capture_output.h"
#include "tools/krvctl/command.h"

namespace krv::krvctl {
namespace {

// One acquisition, written where `o` asks (capture_output.h), as run `series` of a series (0:
// none); the exit code.
int CaptureOnce(Session& s, const CaptureOptions& o, int series) {
  client::CaptureSettings settings;
  if (int bad = SettingsOf(s, o, settings); bad != 0) return bad;
  // Every file is checked and opened before the adapter is touched: a capture that could not
  // be written is never taken.
  CaptureOutputs outputs;
  if (int bad = outputs.Prepare(s, o, series); bad != 0) return bad;
  if (!s.Connect()) return 1;

  client::Outcome<capture::Record> taken = TakeBlock(s, o, settings);
  if (!taken && !taken.failure().partial) return s.Report(taken.failure());
  capture::Record record = taken ? *taken : *taken.failure().partial;
  // The headers name the adapter's firmware, asked again; a failure to answer fails the run,
  // but the block taken is still written.
  int identified = 0;
  if (o.header || !outputs.empty()) {
    auto identification = s.adapter().Identify();
    if (identification) {
      record.adapter = *identification;
    } else {
      identified = s.Report(identification.failure());
    }
  }
  // Without any file named, the samples go to stdout, as far as they came.
  if (outputs.empty()) {
    capture::WriteOptions stdoutOptions;
    stdoutOptions.csvHeader = o.header;
    capture::StdoutFormat().writeStream(record, s.out(), stdoutOptions);
    s.out().flush();
    if (!s.out()) return s.Fail("cannot write the samples");
    if (!taken) return s.Fail(taken.failure().cause);
  } else if (!taken) {
    // A short block is a failed run: a file holding it would replace a whole earlier capture.
    return s.Fail(taken.failure().cause + "; no file written, what was there is kept");
  } else if (int written = outputs.Write(s, record); written != 0) {
    return written;
  }
  s.err() << "read " << o.samples << " samples of channel " << o.channel << std::endl;
  return identified;
}

// options.repeat captures one after another; with more than one, each file named is named as
// its format names a series' files (run.csv: run-1.csv, run-2.csv, ...).
int CaptureSeries(Session& s, const CaptureOptions& options) {
  if (options.repeat <= 1) return CaptureOnce(s, options, 0);
  for (int k = 1; k <= options.repeat; ++k) {
    if (int code = CaptureOnce(s, options, k); code != 0) return code;
  }
  return 0;
}

class CaptureCommand : public Command {
 public:
  CLI::App* Add(CLI::App& app) override {
    CLI::App* capture = app.add_subcommand(
        "capture",
        "one block acquisition: samples as CSV \"index,time_s,volts\" after a header of \"# \" "
        "comment lines on stdout, or into any files asked for (--csv, --output, --plot), all "
        "from the one run; each file is written whole or not at all (what was there stays when "
        "it fails); a FIFO or device takes the formats that stream. Progress on stderr");
    capture->add_option("--channel", m_options.channel, "A/D channel, 0 or 1")
        ->capture_default_str();
    capture->add_option("--samples", m_options.samples, "1024, 2048, 4096, 8192 or 16384")
        ->capture_default_str();
    capture
        ->add_option(
            "--period", m_options.period,
            "sampling period in --unit: 1.02, 2.04, 5.1, 10.2, 20.4, 51, 102, 204 or 510")
        ->capture_default_str();
    capture->add_option("--unit", m_options.unit, "us or ms")->capture_default_str();
    capture->add_option("--trigger", m_options.trigger, client::TriggerNames() + " (or 0 to 6)")
        ->capture_default_str();
    capture
        ->add_option("--input", m_options.input, "single or differential (pseudo-differential)")
        ->capture_default_str();
    AddFileOptions(capture);
    return capture;
  }

  int Run(Session& s) override {
    m_options.header = !m_noHeader;
    return m_listFormats ? ListFormats(s) : CaptureSeries(s, m_options);
  }

 private:
  // --csv to --timeout, in the order of --help.
  void AddFileOptions(CLI::App* capture) {
    capture->add_option("--csv", m_options.csv, "write the samples to FILE instead of stdout");
    capture
        ->add_option("--repeat", m_options.repeat,
                     "this many captures one after another; each file named gets the run's number "
                     "(run.csv: run-1.csv, run-2.csv, ...)")
        ->check(CLI::Range(1, 100000))
        ->capture_default_str();
    capture->add_flag("--quiet", m_options.quiet,
                      "no progress line on stderr (there is none when stderr is no terminal)");
    capture->add_flag("--no-header", m_noHeader,
                      "CSV rows only: no comment lines, no column names");
    capture
        ->add_option("--output", m_options.outputs,
                     "write FILE, in the format of its extension (.sr for PulseView, .wav, "
                     ".csv, .png, ...; see --list-formats); may be given more than once, every "
                     "file from the one acquisition. A .csv is the same as --csv's. A .wav holds "
                     "volts / 2.5 (1.0 = 2.5 V), so the 0 to 2.45 V input is never clipped")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    capture->add_option(
        "--format", m_options.format,
        "the format of every --output FILE (see --list-formats); default: from each FILE's "
        "extension");
    capture->add_option("--plot", m_options.plot,
                        "draw the capture into FILE.png or FILE.svg (volts over time)");
    capture->add_option("--ylim", m_options.ylim,
                        "MIN:MAX, the plots' volts axis (0:2.5 is the handheld's); default: "
                        "fitted to the samples with a margin")
        ->type_name("RANGE");
    capture->add_flag("--list-formats", m_listFormats,
                      "print the formats a capture can be written in (the libsigrok ones that "
                      "hold analog samples among them) and do nothing else");
    capture->add_option(
        "--timeout", m_options.timeout,
        "seconds to wait for the run to complete, above 0; default: the filling time plus 10 s, "
        "plus 60 s with a trigger");
  }

  CaptureOptions m_options;
  bool m_noHeader = false;
  bool m_listFormats = false;
};

}  // namespace

std::unique_ptr<Command> MakeCaptureCommand() { return std::make_unique<CaptureCommand>(); }

}  // namespace krv::krvctl

#include "tools/krvctl/commands.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "krv/version.h"
#include "platform/core/clock.h"
#include "platform/core/serial.h"
#include "tools/capture/csv.h"
#include "tools/capture/record.h"
#include "tools/krvctl/capture_output.h"
#include "tools/krvctl/progress.h"

#include "tools/krvctl/commands.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "krv/version.h"
#include "tools/capture/csv.h"
#include "tools/capture/record.h"
#include "tools/krvctl/capture_output.h"
#include "tools/krvctl/progress.h"

namespace krv::krvctl {
namespace {

// A positive, finite number of seconds; nullopt for anything else (nan and inf included).
std::optional<double> Seconds(const std::string& text) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(value) || value <= 0) return std::nullopt;
  return value;
}

std::string Volts(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3fv", v);
  return text;
}

std::optional<int> Port(const std::string& text) {
  if (text.size() != 1) return std::nullopt;
  char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  if (c >= 'A' && c <= 'D') return c - 'A';
  if (c >= '0' && c <= '3') return c - '0';
  return std::nullopt;
}

std::optional<int> Mode(const std::string& text) {
  constexpr const char* kModes[] = {"input", "open-drain", "push-pull", "adc"};
  for (int i = 0; i < 4; ++i) {
    if (text == kModes[i] || text == std::to_string(i)) return i;
  }
  return std::nullopt;
}

// The trigger of a name or of its number, "0" to "6".
std::optional<int> Trigger(const std::string& text) {
  if (auto named = client::TriggerOf(text)) return named;
  for (int i = 0; i < capture::kTriggerCount; ++i) {
    if (text == std::to_string(i)) return i;
  }
  return std::nullopt;
}

// The client's settings of krvctl's options: 0, or the exit code of options that make no
// sense (said), before anything is sent.
int SettingsOf(Session& s, const CaptureOptions& o, client::CaptureSettings& settings) {
  // The period index gives the link's mantissa argument (0, 1, 2 for 1.02, 2.04, 5.1) and decade.
  const auto period = capture::FindPeriod(o.period, o.unit);
  const auto trigger = Trigger(o.trigger);
  if (o.channel != 0 && o.channel != 1) return s.Usage("the channel is 0 or 1");
  if (o.unit != "us" && o.unit != "ms") return s.Usage("the unit is us or ms");
  if (!period) return s.Usage("no period " + o.period);
  if (!client::MemoryLengthOf(o.samples)) {
    return s.Usage(std::string("the sample count is ") + client::kAllowedSamples);
  }
  if (!trigger) return s.Usage("the trigger is one of " + TriggerNames());
  if (o.input != "single" && o.input != "differential")
    return s.Usage("the input is single or differential");
  if (o.timeout) {
    settings.timeoutSeconds = Seconds(*o.timeout);
    if (!settings.timeoutSeconds)
      return s.Usage("--timeout takes a number of seconds above 0, not '" + *o.timeout + "'");
  }
  settings.channel = o.channel;
  settings.samples = o.samples;
  settings.period = {period->first, period->second};
  settings.trigger = *trigger;
  settings.inputMode = o.input == "differential" ? 1 : 0;
  settings.program = VersionLine("krvctl");
  return 0;
}

// The run's steps on the error stream, and the progress line's phase.
std::function<void(client::CapturePhase)> ShowSteps(Session& s, const CaptureOptions& o,
                                                   Progress& progress) {
  return [&s, &o, &progress](client::CapturePhase phase) {
    switch (phase) {
      case client::CapturePhase::kStarting:
        s.err() << "capture: channel " << o.channel << ", " << o.samples << " samples every "
                << o.period << " " << o.unit << ", trigger "
                << capture::kTriggerNames[*Trigger(o.trigger)] << std::endl;
        break;
      case client::CapturePhase::kArmed:
        progress.Say("armed: waiting for the trigger");
        progress.SetPhase(Progress::Phase::kArmed);
        break;
      case client::CapturePhase::kFilling:
        progress.Say("sampling");
        progress.SetPhase(Progress::Phase::kFilling);
        break;
      case client::CapturePhase::kComplete:
        progress.Say("complete");
        break;
      case client::CapturePhase::kReading:
        progress.SetPhase(Progress::Phase::kReading);
        break;
    }
  };
}

// One block run with its progress line; a block that fell short comes back as the failure's
// partial record.
client::Outcome<capture::Record> TakeBlock(Session& s, const CaptureOptions& o,
                                           client::CaptureSettings settings) {
  const double fillSeconds =
      o.samples * static_cast<double>(capture::PeriodNanos(settings.period.index,
                                                           settings.period.unit)) / 1e9;
  Progress progress(s.err(), IsTerminal(s.err()) && !o.quiet, o.samples, fillSeconds);
  // A failure or message box during the run takes the progress line away, not follows it.
  s.RouteErrors([&progress](const std::string& line) { progress.Say(line); });
  settings.onPhase = ShowSteps(s, o, progress);
  client::Outcome<capture::Record> taken = s.adapter().Capture(settings);
  progress.Stop();
  s.RouteErrors({});
  return taken;
}

}  // namespace

int Info(Session& s) {
  if (!s.Connect()) return 1;
  s.out() << "port " << s.adapter().port() << "\nmodel " << s.adapter().ModelName() << "\n";
  return 0;
}

int Read(Session& s) {
  if (!s.Connect()) return 1;
  auto volts = s.adapter().ReadInputs();
  if (!volts) return s.Report(volts.failure());
  s.out() << "ch0 " << Volts(volts->first) << "\nch1 " << Volts(volts->second) << "\n";
  return 0;
}

int Capture(Session& s, const CaptureOptions& o) {
  client::CaptureSettings settings;
  if (int bad = SettingsOf(s, o, settings); bad != 0) return bad;
  // Every file is checked and opened before the adapter is touched: a capture that could not
  // be written is never taken.
  CaptureOutputs outputs;
  if (int bad = outputs.Prepare(s, o); bad != 0) return bad;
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
    capture::WriteCsv(record, s.out(), o.header);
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

int Da(Session& s, int channel, double volts) {
  if (channel != 0 && channel != 1) return s.Usage("the channel is 0 or 1");
  if (!(volts >= 0.0 && volts <= client::kDaFullScale)) {
    return s.Usage("the output lies in 0 to 2.43 V");
  }
  if (!s.Connect()) return 1;
  auto code = s.adapter().WriteDa(channel, volts);
  if (!code) return s.Report(code.failure());
  s.out() << "DA" << channel << " code " << *code << "\n";
  return 0;
}

int GpioMode(Session& s, const std::string& portText, const std::string& modeText) {
  auto port = Port(portText);
  auto mode = Mode(modeText);
  if (!port) return s.Usage("the port is A, B, C or D");
  if (!mode) return s.Usage("the mode is input, open-drain, push-pull or adc");
  if (*mode == PORT_MODE_ANALOG && *port != 0) return s.Usage("only port A has an A/D input");
  if (!s.Connect()) return 1;
  if (auto set = s.adapter().SetPortMode(*port, *mode); !set) return s.Report(set.failure());
  return 0;
}

int GpioSet(Session& s, const std::string& portText, int level, const std::string& drive) {
  auto port = Port(portText);
  if (!port) return s.Usage("the port is A, B, C or D");
  if (level != 0 && level != 1) return s.Usage("the level is 0 or 1");
  if (drive != "push-pull" && drive != "open-drain")
    return s.Usage("the drive is push-pull or open-drain");
  if (!s.Connect()) return 1;
  // A fresh link knows no port modes: make the port the output first.
  const PortMode mode = drive == "push-pull" ? PORT_MODE_PUSH_PULL : PORT_MODE_OPEN_DRAIN;
  if (auto set = s.adapter().SetPortMode(*port, mode); !set) return s.Report(set.failure());
  if (auto set = s.adapter().SetPortLevel(*port, level); !set) return s.Report(set.failure());
  return 0;
}

int GpioGet(Session& s, const std::string& portText) {
  auto port = Port(portText);
  if (!port) return s.Usage("the port is A, B, C or D");
  if (!s.Connect()) return 1;
  if (auto set = s.adapter().SetPortMode(*port, PORT_MODE_INPUT); !set) {
    return s.Report(set.failure());
  }
  auto level = s.adapter().ReadPortLevel(*port);
  if (!level) return s.Report(level.failure());
  s.out() << *level << "\n";
  return 0;
}

int GpioVoltage(Session& s) {
  if (!s.Connect()) return 1;
  if (auto set = s.adapter().SetPortMode(0, PORT_MODE_ANALOG); !set) {
    return s.Report(set.failure());
  }
  auto volts = s.adapter().ReadPortVoltage();
  if (!volts) return s.Report(volts.failure());
  s.out() << Volts(*volts) << "\n";
  return 0;
}

}  // namespace krv::krvctl

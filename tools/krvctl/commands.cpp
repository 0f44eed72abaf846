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

namespace krv::krvctl {
namespace {

using capture::kTriggerNames;
constexpr int kSampleCounts[] = {1024, 2048, 4096, 8192, 16384};
constexpr int kPortB = 1;

// A positive, finite number of seconds; nullopt for anything else (nan and inf included).
std::optional<double> Seconds(const std::string& text) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(value) || value <= 0) return std::nullopt;
  return value;
}

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

// After a signal: lets transfers run again to stop the run with "HL", then ends.
int StopInterrupted(Session& s) {
  ResumeTransfers();
  s.link().StopSampling();
  return s.EndInterrupted("the run is stopped");
}

// After a signal while the block comes in: the run is complete and the rest of the block is
// still on its way, so an answer to "HL" would only arrive behind it and read as a wrong one.
// "HL" goes out unanswered; the next connection's open and "RS", and the quiet it waits for
// after "RS", drop what is left on the line.
int AbandonBlock(Session& s) {
  ResumeTransfers();
  s.link().SendCommand("HL\r", 3);
  return s.EndInterrupted("the run is stopped");
}

std::string Volts(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3fv", v);
  return text;
}

std::string Hex(unsigned char byte) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", byte);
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

}  // namespace

std::string TriggerNames() {
  std::string names;
  for (const char* t : kTriggerNames) names += names.empty() ? t : std::string(", ") + t;
  return names;
}

unsigned int DaCode(double volts) {
  return static_cast<unsigned int>(std::trunc(volts * 0.4115226337448559 * 4095.0));
}

int Info(Session& s) {
  if (!s.Connect()) return 1;
  s.out() << "port " << s.port() << "\nmodel " << s.ModelName() << "\n";
  return s.Result();
}

int Read(Session& s) {
  if (!s.Connect()) return 1;
  if (s.model() == ADAPTER_KRV_AO10) return s.Fail("the " + s.ModelName() + " has no A/D inputs");
  double ch0 = 0, ch1 = 0;
  if (!s.link().ReadSingleSample(&ch0, &ch1)) return 1;
  s.out() << "ch0 " << Volts(ch0) << "\nch1 " << Volts(ch1) << "\n";
  return s.Result();
}

int Capture(Session& s, const CaptureOptions& o) {
  // The period index gives the link's mantissa argument (0, 1, 2 for 1.02, 2.04, 5.1) and decade.
  auto period = capture::FindPeriod(o.period, o.unit);
  int memoryLength = -1;
  for (int i = 0; i < 5; ++i) {
    if (o.samples == kSampleCounts[i]) memoryLength = i;
  }
  int trigger = -1;
  for (int i = 0; i < capture::kTriggerCount; ++i) {
    if (o.trigger == kTriggerNames[i] || o.trigger == std::to_string(i)) trigger = i;
  }
  if (o.channel != 0 && o.channel != 1) return s.Usage("the channel is 0 or 1");
  if (o.unit != "us" && o.unit != "ms") return s.Usage("the unit is us or ms");
  if (!period) return s.Usage("no period " + o.period);
  if (memoryLength < 0) return s.Usage("the sample count is 1024, 2048, 4096, 8192 or 16384");
  if (trigger < 0) return s.Usage("the trigger is one of " + TriggerNames());
  if (o.input != "single" && o.input != "differential")
    return s.Usage("the input is single or differential");
  const int inputMode = o.input == "differential" ? 1 : 0;
  std::optional<double> timeout;
  if (o.timeout) {
    timeout = Seconds(*o.timeout);
    if (!timeout)
      return s.Usage("--timeout takes a number of seconds above 0, not '" + *o.timeout + "'");
  }

  // Every file is checked and opened before the adapter is touched: a capture that could not
  // be written is never taken.
  CaptureOutputs outputs;
  if (int bad = outputs.Prepare(s, o); bad != 0) return bad;

  if (!s.Connect()) return 1;
  if (s.model() == ADAPTER_KRV_AO10) return s.Fail("the " + s.ModelName() + " has no A/D inputs");
  CAdapterLink& link = s.link();
  bool set = link.SetInputMode(inputMode) &&
             link.SetPeriodMantissa(period->first % 3) && link.SetPeriodDecade(period->first / 3) &&
             link.SetPeriodUnit(period->second) && link.SetMemoryLength(memoryLength);
  // A GPIO trigger listens on port B, which must be an input, as the A/D settings page does.
  if (set && trigger >= 5) set = link.SetPortMode(kPortB, PORT_MODE_INPUT);
  if (!set || !link.SetTriggerSource(trigger)) return 1;

  capture::Record record{.model = s.ModelName(),
                         .channel = o.channel,
                         .inputMode = inputMode,
                         .periodIndex = period->first,
                         .periodUnit = period->second,
                         .trigger = trigger,
                         .start = {},
                         .volts = {},
                         .adapter = {},
                         .program = VersionLine("krvctl")};
  double fillSeconds = o.samples * capture::PeriodSeconds(record);
  double limit = timeout.value_or(fillSeconds + (trigger == 0 ? 10.0 : 60.0));
  s.err() << "capture: channel " << o.channel << ", " << o.samples << " samples every " << o.period
          << " " << o.unit << ", trigger " << kTriggerNames[trigger] << std::endl;
  record.start = capture::WallClock::now();
  Progress progress(s.err(), IsTerminal(s.err()) && !o.quiet, o.samples, fillSeconds);
  // A failure or message box during the run takes the progress line away, not follows it.
  s.RouteErrors([&progress](const std::string& line) { progress.Say(line); });
  struct Unroute {
    Session& s;
    ~Unroute() { s.RouteErrors({}); }
  } unroute{s};
  if (!link.StartSampling()) return s.Interrupted() ? StopInterrupted(s) : 1;

  Clock& clock = CurrentClock();
  const Millis start = clock.Now();
  for (bool complete = false; !complete;) {
    unsigned char first = 0, second = 0;
    if (link.ReadNotice(&first, &second)) {
      if (first == 0x02 && second == 0x01) {
        progress.Say("armed: waiting for the trigger");
        progress.SetPhase(Progress::Phase::kArmed);
      } else if (first == 0x02 && second == 0x02) {
        progress.Say("sampling");
        progress.SetPhase(Progress::Phase::kFilling);
      } else if (first == 0x02 && second == 0x03) {
        progress.Say("complete");
        complete = true;
      } else {
        link.StopSampling();
        return s.Fail("the adapter abandoned the run (notice " + Hex(first) + " " + Hex(second) +
                      ")");
      }
    } else if (link.LineClosed()) {
      return 1;  // the link said so; nothing more will come, and no "HL" can go out
    }
    if (s.Interrupted()) return StopInterrupted(s);
    if (!complete && static_cast<double>(clock.Now() - start) > limit * 1000.0) {
      link.StopSampling();
      // A limit of the user's is named as given; the default one in whole seconds.
      const double named = timeout ? limit : std::trunc(limit);
      return s.Fail("no completion within " + SecondsText(named) + " s");
    }
  }

  record.volts.resize(static_cast<std::size_t>(o.samples));
  int arrived = 0;
  progress.SetPhase(Progress::Phase::kReading);
  const bool read = link.ReadSamples(o.channel, record.volts.data(),
                                     static_cast<unsigned short>(o.samples), &arrived);
  progress.Stop();
  if (!read) {
    if (s.Interrupted()) return AbandonBlock(s);
    link.StopSampling();
    return 1;
  }
  bool stopped = link.StopSampling();
  if (s.Interrupted()) return StopInterrupted(s);
  record.volts.resize(static_cast<std::size_t>(arrived));  // only what the adapter sent is data
  // The headers name the adapter's firmware.
  if (stopped && (o.header || !outputs.empty())) record.adapter = s.Identification();
  const std::string shortBlock =
      std::to_string(arrived) + " of " + std::to_string(o.samples) + " samples arrived";
  // Without any file named, the samples go to stdout, as far as they came.
  if (outputs.empty()) {
    capture::WriteCsv(record, s.out(), o.header);
    s.out().flush();
    if (!s.out()) return s.Fail("cannot write the samples");
    if (arrived < o.samples) return s.Fail(shortBlock);
  } else if (arrived < o.samples) {
    // A short block is a failed run: a file holding it would replace a whole earlier capture.
    return s.Fail(shortBlock + "; no file written, what was there is kept");
  } else if (int written = outputs.Write(s, record); written != 0) {
    return written;
  }
  s.err() << "read " << o.samples << " samples of channel " << o.channel << std::endl;
  return stopped ? s.Result() : 1;
}

int Da(Session& s, int channel, double volts) {
  if (channel != 0 && channel != 1) return s.Usage("the channel is 0 or 1");
  if (!(volts >= 0.0 && volts <= 2.43)) return s.Usage("the output lies in 0 to 2.43 V");
  if (!s.Connect()) return 1;
  if (s.model() == ADAPTER_KRV_AI10) return s.Fail("the " + s.ModelName() + " has no D/A outputs");
  unsigned int code = DaCode(volts);
  if (!s.link().WriteDaValue(channel, code)) return 1;
  s.out() << "DA" << channel << " code " << code << "\n";
  return s.Result();
}

int GpioMode(Session& s, const std::string& portText, const std::string& modeText) {
  auto port = Port(portText);
  auto mode = Mode(modeText);
  if (!port) return s.Usage("the port is A, B, C or D");
  if (!mode) return s.Usage("the mode is input, open-drain, push-pull or adc");
  if (*mode == PORT_MODE_ANALOG && *port != 0) return s.Usage("only port A has an A/D input");
  if (!s.Connect()) return 1;
  if (!s.link().SetPortMode(static_cast<unsigned>(*port), *mode)) return 1;
  return s.Result();
}

int GpioSet(Session& s, const std::string& portText, int level, const std::string& drive) {
  auto port = Port(portText);
  if (!port) return s.Usage("the port is A, B, C or D");
  if (level != 0 && level != 1) return s.Usage("the level is 0 or 1");
  if (drive != "push-pull" && drive != "open-drain")
    return s.Usage("the drive is push-pull or open-drain");
  if (!s.Connect()) return 1;
  // A fresh link knows no port modes: make the port the output first.
  int mode = drive == "push-pull" ? PORT_MODE_PUSH_PULL : PORT_MODE_OPEN_DRAIN;
  if (!s.link().SetPortMode(static_cast<unsigned>(*port), mode) ||
      !s.link().SetPortOutput(static_cast<unsigned>(*port), level)) {
    return 1;
  }
  return s.Result();
}

int GpioGet(Session& s, const std::string& portText) {
  auto port = Port(portText);
  if (!port) return s.Usage("the port is A, B, C or D");
  if (!s.Connect()) return 1;
  unsigned char value = 0;
  if (!s.link().SetPortMode(static_cast<unsigned>(*port), PORT_MODE_INPUT) ||
      !s.link().ReadPortInput(static_cast<unsigned>(*port), &value)) {
    return 1;
  }
  s.out() << (value & 1) << "\n";
  return s.Result();
}

int GpioVoltage(Session& s) {
  if (!s.Connect()) return 1;
  double volts = 0;
  if (!s.link().SetPortMode(0, PORT_MODE_ANALOG) || !s.link().ReadPortVoltage(&volts)) return 1;
  s.out() << Volts(volts) << "\n";
  return s.Result();
}

}  // namespace krv::krvctl

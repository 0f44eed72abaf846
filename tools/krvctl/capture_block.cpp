/*
 * Turns a capture's command-line options into checked client settings, then runs one block with
 * its steps shown on the error stream. SettingsOf has to accept the options before TakeBlock gets
 * them, because the starting message looks the trigger up again without a check. During the run,
 * the phase callback and the session's routed error lines share one Progress object that is local
 * to TakeBlock.
 */
#include "tools/krvctl/capture_block.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "krv/version.h"
#include "tools/krvctl/progress.h"

namespace krv::krvctl {
namespace {

// A positive, finite number of seconds; nullopt for anything else (nan and inf included).
std::optional<double> Seconds(const std::string& text) {
  // strtod skips leading blanks by itself, so " 5" has to be refused here.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  // "1e999" sets errno, "5s" leaves end on the 's', and "0" or "-1" fails the last test.
  if (errno != 0 || *end != '\0' || !std::isfinite(value) || value <= 0) return std::nullopt;
  return value;
}

// The trigger of a name or of its number, "0" to "6".
std::optional<int> Trigger(const std::string& text) {
  if (auto named = client::TriggerOf(text)) return named;
  for (int i = 0; i < capture::kTriggerCount; ++i) {
    if (text == std::to_string(i)) return i;
  }
  return std::nullopt;
}

// The run's steps on the error stream, and the progress line's phase.
std::function<void(client::CapturePhase)> ShowSteps(Session& s, const CaptureOptions& o,
                                                   Progress& progress) {
  // The callback holds references only, so the session, options and progress must outlive every
  // call to it.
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

}  // namespace

int SettingsOf(Session& s, const CaptureOptions& o, client::CaptureSettings& settings) {
  // The period index gives the link's mantissa argument (0, 1, 2 for 1.02, 2.04, 5.1) and decade.
  const auto period = capture::FindPeriod(o.period, o.unit);
  const auto trigger = Trigger(o.trigger);
  // The unit is checked before the period, so a wrong unit is named as such and not as a missing
  // period.
  if (o.channel != 0 && o.channel != 1) return s.Usage("the channel is 0 or 1");
  if (o.unit != "us" && o.unit != "ms") return s.Usage("the unit is us or ms");
  if (!period) return s.Usage("no period " + o.period);
  if (!client::MemoryLengthOf(o.samples)) {
    return s.Usage(std::string("the sample count is ") + client::kAllowedSamples);
  }
  if (!trigger) return s.Usage("the trigger is one of " + client::TriggerNames());
  if (o.input != "single" && o.input != "differential")
    return s.Usage("the input is single or differential");
  if (o.timeout) {
    settings.timeoutSeconds = Seconds(*o.timeout);
    if (!settings.timeoutSeconds)
      return s.Usage("--timeout takes a number of seconds above 0, not '" + *o.timeout + "'");
  }
  // From here every optional is known to hold a value, so the dereferences below are valid.
  settings.channel = o.channel;
  settings.samples = o.samples;
  settings.period = {period->first, period->second};
  settings.trigger = *trigger;
  settings.inputMode = o.input == "differential" ? 1 : 0;
  settings.program = VersionLine("krvctl");
  return 0;
}

client::Outcome<capture::Record> TakeBlock(Session& s, const CaptureOptions& o,
                                           client::CaptureSettings settings) {
  // Samples times nanoseconds per sample, in seconds: 1024 samples at 1.02 us give 1024 * 1020 /
  // 1e9, about 0.00104 s. The cast makes the product a double, so long blocks cannot overflow an
  // integer.
  const double fillSeconds =
      o.samples * static_cast<double>(capture::PeriodNanos(settings.period.index,
                                                           settings.period.unit)) / 1e9;
  Progress progress(s.err(), IsTerminal(s.err()) && !o.quiet, o.samples, fillSeconds);
  // A failure or message box during the run takes the progress line away, not follows it.
  s.RouteErrors([&progress](const std::string& line) { progress.Say(line); });
  settings.onPhase = ShowSteps(s, o, progress);
  client::Outcome<capture::Record> taken = s.adapter().Capture(settings);
  progress.Stop();
  // The routed lambda refers to the local progress, so it is replaced before this function
  // returns.
  s.RouteErrors({});
  return taken;
}

}  // namespace krv::krvctl

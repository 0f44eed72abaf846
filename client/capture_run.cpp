// AdapterClient::Capture: one block run, step by step as krvctl and the A/D sampling page take
// it, with every way it can end as a Failure.
#include <cmath>
#include <cstdio>

#include "client/adapter_client.h"
#include "client/interrupt.h"
#include "platform/core/clock.h"
#include "platform/core/serial.h"

namespace krv::client {
namespace {

constexpr int kPortB = 1;

std::string Hex(unsigned char byte) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

Failure Stopped() {
  return FailureOfKind(Failure::Kind::kInterrupted, "interrupted; the run is stopped");
}

// An interrupt since `since`, or one under way: it aborts the transfers before it is counted.
bool Interrupted(std::uint64_t since) { return InterruptCount() != since || TransfersAborted(); }

void Phase(const CaptureSettings& s, CapturePhase step) {
  if (s.onPhase) s.onPhase(step);
}

}  // namespace


Outcome<capture::Record> AdapterClient::Capture(const CaptureSettings& settings) {
  if (settings.channel != 0 && settings.channel != 1) return Invalid("the channel is 0 or 1");
  if (!MemoryLengthOf(settings.samples)) {
    return Invalid(std::string("the sample count is ") + kAllowedSamples);
  }
  if (settings.trigger < 0 || settings.trigger >= capture::kTriggerCount) {
    return Invalid("the trigger is one of " + TriggerNames());
  }
  if (settings.inputMode != 0 && settings.inputMode != 1) {
    return Invalid("the input is single-ended (0) or pseudo-differential (1)");
  }
  if (settings.period.index < 0 || settings.period.index >= capture::kPeriodCount ||
      (settings.period.unit != 0 && settings.period.unit != 1)) {
    return Invalid("the period is one of " + AllowedPeriods());
  }
  if (settings.timeoutSeconds &&
      !(std::isfinite(*settings.timeoutSeconds) && *settings.timeoutSeconds > 0)) {
    return Invalid("the time-out is a number of seconds above 0");
  }
  if (Outcome<void> ad = CheckAd(); !ad) return ad.failure();

  std::lock_guard lock(m_mutex);
  ReportCatcher reports;
  capture::Record record{.model = ModelName(),
                         .channel = settings.channel,
                         .inputMode = settings.inputMode,
                         .periodIndex = settings.period.index,
                         .periodUnit = settings.period.unit,
                         .trigger = settings.trigger,
                         .start = {},
                         .volts = {},
                         .adapter = m_identification,
                         .program = settings.program};
  if (Outcome<void> ran = RunBlock(settings, record, reports); !ran) return ran.failure();
  return record;
}

Failure AdapterClient::StopInterrupted() {
  // Transfers run again so that "HL" stops the run. An interrupt that cut an exchange short
  // (the answer to "TG" still on its way) leaves that answer for "HL" to take as its own: a
  // stop that fails so gets a new connection, whose "RS" stops the run and puts the line back
  // in step for the next call.
  ResumeTransfers();
  if (!m_link->StopSampling()) Reconnect();
  return Stopped();
}

Outcome<void> AdapterClient::RunBlock(const CaptureSettings& s, capture::Record& record,
                                      const ReportCatcher& reports) {
  const std::uint64_t since = InterruptCount();
  bool set = m_link->SetInputMode(s.inputMode) && m_link->SetPeriodMantissa(s.period.index % 3) &&
             m_link->SetPeriodDecade(s.period.index / 3) && m_link->SetPeriodUnit(s.period.unit) &&
             m_link->SetMemoryLength(*MemoryLengthOf(s.samples));
  // A GPIO trigger listens on port B, which must be an input, as the A/D settings page does.
  if (set && s.trigger >= 5) set = m_link->SetPortMode(kPortB, PORT_MODE_INPUT);
  if (!set || !m_link->SetTriggerSource(s.trigger)) return FailureOf(reports, since);
  Phase(s, CapturePhase::kStarting);

  const double fillSeconds = s.samples * capture::PeriodSeconds(record);
  const double limit = s.timeoutSeconds.value_or(fillSeconds + (s.trigger == 0 ? 10.0 : 60.0));
  record.start = capture::WallClock::now();
  if (!m_link->StartSampling()) {
    if (Interrupted(since)) return StopInterrupted();
    return FailureOf(reports, since);
  }
  if (Outcome<void> complete = AwaitCompletion(s, limit, reports, since); !complete) {
    return complete.failure();
  }
  return ReadBlock(s, record, reports, since);
}

Outcome<void> AdapterClient::AwaitCompletion(const CaptureSettings& s, double limit,
                                             const ReportCatcher& reports, std::uint64_t since) {
  Clock& clock = CurrentClock();
  const Millis start = clock.Now();
  for (bool complete = false; !complete;) {
    unsigned char first = 0, second = 0;
    if (m_link->ReadNotice(&first, &second)) {
      if (first == 0x02 && (second == 0x01 || second == 0x02)) {
        Phase(s, second == 0x01 ? CapturePhase::kArmed : CapturePhase::kFilling);
      } else if (first == 0x02 && second == 0x03) {
        Phase(s, CapturePhase::kComplete);
        complete = true;
      } else {
        m_link->StopSampling();
        return FailureOfKind(Failure::Kind::kResponse, "the adapter abandoned the run (notice " +
                                                           Hex(first) + " " + Hex(second) + ")");
      }
    } else if (m_link->LineClosed()) {
      return FailureOf(reports, since);  // nothing more will come, and no "HL" can go out
    }
    if (Interrupted(since)) return StopInterrupted();
    if (!complete && static_cast<double>(clock.Now() - start) > limit * 1000.0) {
      m_link->StopSampling();
      // A limit of the caller's is named as given; the default one in whole seconds.
      const double named = s.timeoutSeconds ? limit : std::trunc(limit);
      return FailureOfKind(Failure::Kind::kTimeout,
                           "no completion within " + SecondsText(named) + " s");
    }
  }
  return {};
}

Outcome<void> AdapterClient::ReadBlock(const CaptureSettings& s, capture::Record& record,
                                       const ReportCatcher& reports, std::uint64_t since) {
  record.volts.resize(static_cast<std::size_t>(s.samples));
  int arrived = 0;
  Phase(s, CapturePhase::kReading);
  if (!m_link->ReadSamples(s.channel, record.volts.data(), static_cast<unsigned short>(s.samples),
                           &arrived)) {
    if (Interrupted(since)) {
      // The run is complete and the rest of the block is still on its way, so an answer to
      // "HL" would only arrive behind it and read as a wrong one: "HL" goes out unanswered,
      // and a new connection (its "RS" stops the block, and what was already on its way is
      // dropped before "QU") leaves the adapter as the next call expects it.
      ResumeTransfers();
      m_link->SendCommand("HL\r", 3);
      Reconnect();
      return Stopped();
    }
    Failure failure = FailureOf(reports, since);
    m_link->StopSampling();
    return failure;
  }
  const bool stopped = m_link->StopSampling();
  if (Interrupted(since)) return StopInterrupted();
  record.volts.resize(static_cast<std::size_t>(arrived));  // only what the adapter sent is data
  if (!stopped) return FailureOf(reports, since);
  if (arrived < s.samples) {
    Failure failure = FailureOfKind(
        Failure::Kind::kResponse,
        std::to_string(arrived) + " of " + std::to_string(s.samples) + " samples arrived");
    failure.partial = std::make_shared<const capture::Record>(record);
    return failure;
  }
  return {};
}

}  // namespace krv::client

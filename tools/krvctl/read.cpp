// krvctl read: one reading of both A/D channels, or --repeat N of them --interval S apart.
#include <algorithm>

#include "platform/core/clock.h"
#include "tools/krvctl/command.h"
#include "tools/krvctl/volts_text.h"

namespace krv::krvctl {
namespace {

int Read(Session& s) {
  if (!s.Connect()) return 1;
  auto volts = s.adapter().ReadInputs();
  if (!volts) return s.Report(volts.failure());
  s.out() << "ch0 " << VoltsText(volts->first) << "\nch1 " << VoltsText(volts->second) << "\n";
  return 0;
}

// `count` readings, one every `intervalSeconds` (counted from the start of each), until done
// or interrupted.
int ReadSeries(Session& s, int count, double intervalSeconds) {
  Clock& clock = CurrentClock();
  const auto interval = static_cast<Millis>(intervalSeconds * 1000.0 + 0.5);
  Millis next = clock.Now();
  for (int k = 0; k < count; ++k) {
    if (k > 0) {
      next += interval;
      // Waits in short steps, so that Ctrl-C ends the series at once.
      for (Millis now = clock.Now(); now < next && !s.Interrupted(); now = clock.Now()) {
        clock.SleepUntil(std::min(next, now + 100));
      }
    }
    if (s.Interrupted()) return s.EndInterrupted();
    if (int code = Read(s); code != 0) return code;
    s.out().flush();
  }
  return 0;
}

class ReadCommand : public Command {
 public:
  CLI::App* Add(CLI::App& app) override {
    CLI::App* read =
        app.add_subcommand("read", "one reading of both A/D channels, \"%.3fv\" each");
    read->add_option("--repeat", m_repeat, "this many readings")
        ->check(CLI::Range(1, 1000000))
        ->capture_default_str();
    read->add_option("--interval", m_interval, "seconds from one reading to the next")
        ->check(CLI::Range(0.0, 86400.0))
        ->capture_default_str();
    return read;
  }

  int Run(Session& s) override { return ReadSeries(s, m_repeat, m_interval); }

 private:
  int m_repeat = 1;
  double m_interval = 1.0;
};

}  // namespace

std::unique_ptr<Command> MakeReadCommand() { return std::make_unique<ReadCommand>(); }

}  // namespace krv::krvctl

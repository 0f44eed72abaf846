/*
 * Repeats a reading or a capture on one Session, so that the runs share its connection. Both loops
 * stop at the first exit code that is not 0 and return it.
 */
#include "tools/krvctl/series.h"

#include <algorithm>
#include <filesystem>

#include "platform/core/clock.h"

namespace krv::krvctl {

// The += joins without a slash, and only the last extension moves: ("dir/run.tar.gz", 2) gives
// "dir/run.tar-2.gz".
std::string NumberedName(const std::string& name, int number) {
  if (name.empty()) return name;
  std::filesystem::path path(name);
  std::filesystem::path numbered = path.parent_path() / path.stem();
  numbered += "-" + std::to_string(number) + path.extension().string();
  return numbered.string();
}

int ReadSeries(Session& s, int count, double intervalSeconds) {
  Clock& clock = CurrentClock();
  // The cast truncates, so adding 0.5 rounds to the nearest millisecond: 0.0026 s becomes 3.
  const auto interval = static_cast<Millis>(intervalSeconds * 1000.0 + 0.5);
  Millis next = clock.Now();
  for (int k = 0; k < count; ++k) {
    if (k > 0) {
      // Counted from the previous due time, not from now, so the time a reading takes does not add
      // up over the series.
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

int CaptureSeries(Session& s, const CaptureOptions& options) {
  if (options.repeat <= 1) return Capture(s, options);
  for (int k = 1; k <= options.repeat; ++k) {
    CaptureOptions run = options;
    run.csv = NumberedName(options.csv, k);
    // Each run starts from a fresh copy of the options; numbering the same strings again would
    // give run-1-2.csv.
    for (std::string& output : run.outputs) output = NumberedName(output, k);
    run.plot = NumberedName(options.plot, k);
    if (int code = Capture(s, run); code != 0) return code;
  }
  return 0;
}

}  // namespace krv::krvctl

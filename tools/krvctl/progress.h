// A capture's progress on a terminal: one line on stderr, redrawn in place a few times a second
// by a thread of its own, while the run is armed, while it fills and while the block arrives
// (samples received of asked, rate, time left). Nothing at all when disabled (stderr not a
// terminal, or --quiet).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

namespace krv::krvctl {

class Progress {
 public:
  enum class Phase { kNone, kArmed, kFilling, kReading };

  Progress(std::ostream& err, bool enabled, int samples, double fillSeconds);
  // Stop().
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void SetPhase(Phase phase);
  // Prints `line` (and a new line) on the error stream, in place of the progress line, which
  // the next redraw brings back below it.
  void Say(const std::string& line);
  // Ends the display: no redraw from now on, and the line cleared.
  void Stop();

 private:
  // The line as it would be drawn now; under the lock.
  std::string Line();
  void Draw();
  void ClearLocked();

  std::ostream& m_err;
  const bool m_enabled;
  const int m_samples;
  const double m_fillSeconds;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stop = false;
  bool m_shown = false;
  Phase m_phase = Phase::kNone;
  double m_phaseStart = 0;        // seconds on the steady clock
  std::uint64_t m_bytesStart = 0;  // BytesReceived() when the block was asked for
  std::thread m_thread;
};

// Whether `stream` is this process's stdout or stderr and that is a terminal.
bool IsTerminal(const std::ostream& stream);

}  // namespace krv::krvctl

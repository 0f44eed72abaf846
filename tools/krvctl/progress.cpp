/*
 * Keeps one status line up to date on a terminal while the caller is busy with a capture. A
 * background thread redraws it, and the caller's thread changes the phase, prints whole lines or
 * stops it. Both write to the same stream, so drawing, clearing and the phase data are all guarded
 * by m_mutex. When disabled, no thread is started and only Say() prints.
 */
#include "tools/krvctl/progress.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>

#include "platform/core/serial.h"

namespace krv::krvctl {
namespace {

constexpr auto kRedraw = std::chrono::milliseconds(250);

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Compares addresses, so any stream other than the three standard ones counts as no terminal.
bool IsTerminal(const std::ostream& stream) {
  if (&stream == &std::cout) return isatty(STDOUT_FILENO);
  return (&stream == &std::cerr || &stream == &std::clog) && isatty(STDERR_FILENO);
}

Progress::Progress(std::ostream& err, bool enabled, int samples, double fillSeconds)
    : m_err(err), m_enabled(enabled), m_samples(samples), m_fillSeconds(fillSeconds) {
  if (!m_enabled) return;
  // wait_for releases the mutex while it sleeps, which is when the other methods get in. A notify
  // brings the redraw forward; otherwise it comes every 250 ms.
  m_thread = std::thread([this] {
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
      if (m_phase != Phase::kNone) Draw();
      m_wake.wait_for(lock, kRedraw);
    }
  });
}

Progress::~Progress() { Stop(); }

// May be called again, as the destructor does: the thread is then no longer joinable. The flag is
// set and the line cleared under one lock, so nothing is drawn afterwards. The join comes after
// the unlock, because the thread needs the mutex to wake up.
void Progress::Stop() {
  if (!m_enabled || !m_thread.joinable()) return;
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
    ClearLocked();
  }
  m_wake.notify_all();
  m_thread.join();
}

void Progress::SetPhase(Phase phase) {
  if (!m_enabled) return;
  std::lock_guard lock(m_mutex);
  m_phase = phase;
  // Starting points for Line(), which works with the time and bytes since the phase began.
  m_phaseStart = Now();
  m_bytesStart = BytesReceived();
  m_wake.notify_all();
}

// Removes the status line first so the text does not run into it; the next redraw puts it back
// below.
void Progress::Say(const std::string& line) {
  if (!m_enabled) {
    m_err << line << std::endl;
    return;
  }
  std::lock_guard lock(m_mutex);
  ClearLocked();
  m_err << line << std::endl;
}

void Progress::ClearLocked() {
  if (m_shown) m_err << "\r\x1b[K" << std::flush;
  m_shown = false;
}

std::string Progress::Line() {
  const double elapsed = Now() - m_phaseStart;
  char text[160];
  switch (m_phase) {
    case Phase::kNone: return "";
    case Phase::kArmed:
      std::snprintf(text, sizeof text, "armed: waiting for the trigger, %.1f s", elapsed);
      break;
    case Phase::kFilling:
      std::snprintf(text, sizeof text, "filling: %.1f s of %.1f s", std::min(elapsed, m_fillSeconds),
                    m_fillSeconds);
      break;
    case Phase::kReading: {
      // Two bytes a sample; the three-byte header does not count.
      const auto bytes = static_cast<double>(BytesReceived() - m_bytesStart);
      // With 1024 samples and 1027 bytes after 2 s: (1027 - 3) / 2 = 512 received, 256 samples/s,
      // 2.0 s left. Before the header is in, the result can be negative and is clamped to 0.
      const int received = std::clamp(static_cast<int>((bytes - 3) / 2), 0, m_samples);
      const double rate = elapsed > 0 ? received / elapsed : 0;
      const double left = rate > 0 ? (m_samples - received) / rate : 0;
      std::snprintf(text, sizeof text, "received %d of %d samples, %.0f samples/s, %.1f s left",
                    received, m_samples, rate, left);
      break;
    }
  }
  return text;
}

void Progress::Draw() {
  m_err << "\r\x1b[K" << Line() << std::flush;
  m_shown = true;
}

}  // namespace krv::krvctl

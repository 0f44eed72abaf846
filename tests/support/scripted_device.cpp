/*
 * Plays a serial device from a queue of expected requests and a time-ordered queue of bytes to
 * deliver. Write collects what the program sends and matches it against the script; a full match
 * schedules that step's answer, which Read hands out once the current clock reaches its time.
 * Tests script the device through the same object, so one mutex guards all state. Methods ending
 * in Locked expect the caller to hold it, since it is not recursive.
 */
#include "tests/support/scripted_device.h"

#include <algorithm>
#include <cstdio>

namespace krv::test {

std::string Hex(std::string_view bytes) {
  std::string text;
  // unsigned char keeps bytes above 7F from being sign-extended, so 0xFF prints as FF.
  for (unsigned char c : bytes) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%02X", c);
    if (!text.empty()) text += ' ';
    text += pair;
  }
  return text;
}

ScriptedDevice& ScriptedDevice::Expect(std::string request) {
  std::lock_guard lock(m_mutex);
  m_script.push_back({std::move(request), {}});
  return *this;
}

ScriptedDevice& ScriptedDevice::Answer(std::string bytes) {
  return AnswerInChunks({{0, std::move(bytes)}});
}

ScriptedDevice& ScriptedDevice::AnswerInChunks(std::vector<Chunk> chunks) {
  std::lock_guard lock(m_mutex);
  if (m_script.empty()) {
    m_problems.push_back("an answer was scripted before any request");
  } else {
    // Belongs to the newest step still in the script; a second answer to the same request replaces
    // the first.
    m_script.back().answer = std::move(chunks);
  }
  return *this;
}

void ScriptedDevice::Send(std::string bytes, Millis delay) {
  SendInChunks({{delay, std::move(bytes)}});
}

void ScriptedDevice::SendInChunks(std::vector<Chunk> chunks) {
  std::lock_guard lock(m_mutex);
  ScheduleLocked(chunks);
}

void ScriptedDevice::ScheduleLocked(const std::vector<Chunk>& chunks) {
  Millis at = CurrentClock().Now();
  for (const Chunk& chunk : chunks) {
    // Delays add up: at clock 1000, chunks with delays 10 and 5 arrive at 1010 and 1015. An empty
    // chunk still moves the time on for those after it.
    at += chunk.delay;
    if (chunk.bytes.empty()) continue;
    // upper_bound places a chunk after those already due at the same time, so equal times keep the
    // order of scheduling.
    auto later = std::upper_bound(m_arrivals.begin(), m_arrivals.end(), at,
                                  [](Millis t, const Arrival& a) { return t < a.at; });
    m_arrivals.insert(later, {at, chunk.bytes});
  }
}

void ScriptedDevice::MatchLocked() {
  // Loops because one write may complete several requests.
  while (!m_pending.empty()) {
    if (m_script.empty()) {
      m_problems.push_back("unexpected write: " + Hex(m_pending));
      m_pending.clear();
      return;
    }
    Step& step = m_script.front();
    // Comparing only the common length lets a request arrive in pieces, yet reports a wrong byte
    // at once. With "AB" expected, "A" waits for more and "AX" is a problem.
    const std::size_t common = std::min(m_pending.size(), step.request.size());
    if (m_pending.compare(0, common, step.request, 0, common) != 0) {
      m_problems.push_back("expected " + Hex(step.request) + ", got " + Hex(m_pending));
      m_pending.clear();
      // The failed step goes too, so the next write meets the next request and Problems() does not
      // list this one again as never received.
      m_script.pop_front();
      return;
    }
    if (m_pending.size() < step.request.size()) return;  // the rest is still to come
    m_pending.erase(0, step.request.size());
    // Must come before pop_front, as `step` refers to the front element.
    ScheduleLocked(step.answer);
    m_script.pop_front();
  }
}

void ScriptedDevice::TakeAtMost(std::optional<std::size_t> bytes) {
  std::lock_guard lock(m_mutex);
  m_budget = bytes;
}

void ScriptedDevice::HoldCts(std::optional<Millis> until) {
  std::lock_guard lock(m_mutex);
  m_ctsHeld = true;
  m_ctsHeldUntil = until;
}

void ScriptedDevice::ReleaseCts() {
  std::lock_guard lock(m_mutex);
  m_ctsHeld = false;
  m_ctsHeldUntil.reset();
}

bool ScriptedDevice::CtsDownLocked() const {
  if (!m_ctsHeld) return false;
  // With a time set, CTS is down strictly before it and up from that moment on, without a call to
  // ReleaseCts.
  return !m_ctsHeldUntil || CurrentClock().Now() < *m_ctsHeldUntil;
}

std::string ScriptedDevice::written() const {
  std::lock_guard lock(m_mutex);
  return m_written;
}

void ScriptedDevice::clear_written() {
  std::lock_guard lock(m_mutex);
  m_written.clear();
}

std::vector<std::string> ScriptedDevice::Problems() const {
  std::lock_guard lock(m_mutex);
  // Works on a copy, so unmet requests are not stored and a second call does not list them twice.
  std::vector<std::string> problems = m_problems;
  for (const Step& step : m_script) problems.push_back("never received " + Hex(step.request));
  return problems;
}

std::vector<ScriptedDevice::LineChange> ScriptedDevice::rts() const {
  std::lock_guard lock(m_mutex);
  return m_rts;
}

std::vector<ScriptedDevice::LineChange> ScriptedDevice::dtr() const {
  std::lock_guard lock(m_mutex);
  return m_dtr;
}

std::optional<LineSettings> ScriptedDevice::settings() const {
  std::lock_guard lock(m_mutex);
  return m_settings;
}

int ScriptedDevice::closes() const {
  std::lock_guard lock(m_mutex);
  return m_closes;
}

std::size_t ScriptedDevice::Read(std::span<std::uint8_t> out) {
  std::lock_guard lock(m_mutex);
  const Millis now = CurrentClock().Now();
  std::size_t moved = 0;
  while (moved < out.size() && !m_arrivals.empty() && m_arrivals.front().at <= now) {
    std::string& bytes = m_arrivals.front().bytes;
    // An arrival may be read in parts: "ABCD" into a 3-byte buffer gives "ABC" and leaves "D" at
    // the front, still due.
    const std::size_t n = std::min(bytes.size(), out.size() - moved);
    std::copy_n(bytes.begin(), n, out.begin() + static_cast<std::ptrdiff_t>(moved));
    moved += n;
    bytes.erase(0, n);
    if (bytes.empty()) m_arrivals.pop_front();
  }
  return moved;
}

std::size_t ScriptedDevice::Write(std::span<const std::uint8_t> in) {
  std::lock_guard lock(m_mutex);
  // A held CTS blocks writes only after Configure has asked for CTS flow control.
  if (CtsDownLocked() && m_settings && m_settings->ctsFlow) return 0;
  std::size_t take = in.size();
  if (m_budget) {
    // With a budget of 5, a write of 8 takes 5 and later ones take 0. Only the bytes taken are
    // recorded and matched.
    take = std::min(take, *m_budget);
    *m_budget -= take;
  }
  const std::string bytes(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(take));
  m_written += bytes;
  m_pending += bytes;
  MatchLocked();
  return take;
}

std::optional<Millis> ScriptedDevice::NextArrival() const {
  std::lock_guard lock(m_mutex);
  if (m_arrivals.empty()) return std::nullopt;
  return m_arrivals.front().at;
}

std::optional<Millis> ScriptedDevice::NextWritable() const {
  std::lock_guard lock(m_mutex);
  // No time can be named here, as only another TakeAtMost lifts the limit. A CTS held without an
  // end gives nullopt below for the same reason.
  if (m_budget && *m_budget == 0) return std::nullopt;
  if (CtsDownLocked() && m_settings && m_settings->ctsFlow) return m_ctsHeldUntil;
  return CurrentClock().Now();
}

std::size_t ScriptedDevice::Available() const {
  std::lock_guard lock(m_mutex);
  const Millis now = CurrentClock().Now();
  std::size_t count = 0;
  for (const Arrival& arrival : m_arrivals) {
    // The queue is sorted by time, so nothing after the first future arrival can be due.
    if (arrival.at > now) break;
    count += arrival.bytes.size();
  }
  return count;
}

void ScriptedDevice::Configure(const LineSettings& settings) {
  std::lock_guard lock(m_mutex);
  m_settings = settings;
}

void ScriptedDevice::SetRts(bool raised) {
  std::lock_guard lock(m_mutex);
  // Each call is recorded, even one that repeats the level already set.
  m_rts.push_back({CurrentClock().Now(), raised});
}

void ScriptedDevice::SetDtr(bool raised) {
  std::lock_guard lock(m_mutex);
  m_dtr.push_back({CurrentClock().Now(), raised});
}

ModemLines ScriptedDevice::Lines() const {
  std::lock_guard lock(m_mutex);
  ModemLines lines;
  lines.cts = !CtsDownLocked();
  return lines;
}

void ScriptedDevice::Closed() {
  std::lock_guard lock(m_mutex);
  ++m_closes;
}

}  // namespace krv::test

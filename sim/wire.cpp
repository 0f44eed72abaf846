/*
 * Queues each block of bytes as a segment and works out from the time passed in how much of it has
 * arrived. Send starts a segment no earlier than the end of the one before, so segments stay in
 * order and readers can stop at the first unfinished one. The queued count covers bytes not yet
 * taken.
 */
#include "sim/wire.h"

#include <algorithm>

namespace krv::sim {

std::int64_t Wire::ArrivalUs(const Segment& s, std::size_t count) const {
  if (!m_paced) return s.startUs;
  std::int64_t n = static_cast<std::int64_t>(count);
  // Rounds up where Arrived rounds down, so the two agree: one byte takes 86.8 us, which gives 87,
  // and Arrived counts 0 bytes at 86 and 1 at 87.
  return s.startUs + (n * 1'000'000 + kWireBytesPerSecond - 1) / kWireBytesPerSecond;
}

std::size_t Wire::Arrived(const Segment& s, std::int64_t us) const {
  if (us < s.startUs) return 0;
  if (!m_paced) return s.bytes.size();
  std::int64_t count = (us - s.startUs) * kWireBytesPerSecond / 1'000'000;
  return static_cast<std::size_t>(
      std::min<std::int64_t>(count, static_cast<std::int64_t>(s.bytes.size())));
}

bool Wire::Send(std::span<const std::uint8_t> bytes, Micros at) {
  if (bytes.empty()) return true;
  if (m_queued + bytes.size() > kCapacity) return false;
  Segment s{std::max(at, m_endUs), {bytes.begin(), bytes.end()}};
  m_endUs = ArrivalUs(s, s.bytes.size());
  m_queued += s.bytes.size();
  m_segments.push_back(std::move(s));
  return true;
}

std::size_t Wire::Read(std::span<std::uint8_t> out, Micros now) {
  std::size_t done = 0;
  while (done < out.size() && !m_segments.empty()) {
    Segment& s = m_segments.front();
    std::size_t ready = Arrived(s, now) - s.taken;
    std::size_t n = std::min(ready, out.size() - done);
    std::copy_n(s.bytes.begin() + static_cast<std::ptrdiff_t>(s.taken), n,
                out.begin() + static_cast<std::ptrdiff_t>(done));
    s.taken += n;
    done += n;
    m_queued -= n;
    // Either `out` is full or the rest has yet to arrive; later segments must wait behind it.
    if (s.taken < s.bytes.size()) break;
    m_segments.pop_front();
  }
  return done;
}

std::size_t Wire::Available(Micros now) const {
  std::size_t count = 0;
  for (const Segment& s : m_segments) {
    std::size_t arrived = Arrived(s, now);
    count += arrived - s.taken;
    if (arrived < s.bytes.size()) break;
  }
  return count;
}

std::optional<Micros> Wire::NextArrival() const {
  if (m_segments.empty()) return std::nullopt;
  const Segment& s = m_segments.front();
  return ArrivalUs(s, s.taken + 1);
}

Micros Wire::LastArrival(Micros at) const {
  if (m_segments.empty()) return at;
  return std::max(at, m_endUs);
}

void Wire::CutAfter(Micros when) {
  while (!m_segments.empty()) {
    Segment& s = m_segments.back();
    // Bytes already read are kept even when `when` lies before them, so `taken` can't exceed the
    // size.
    std::size_t keep = std::max(Arrived(s, when), s.taken);
    if (keep > 0) {
      m_queued -= s.bytes.size() - keep;
      s.bytes.resize(keep);
      m_endUs = ArrivalUs(s, keep);
      break;
    }
    m_queued -= s.bytes.size();
    m_segments.pop_back();
  }
  // An emptied line is free again from `when`, not from the end of the dropped bytes.
  if (m_segments.empty()) m_endUs = std::min(m_endUs, when);
}

void Wire::Clear() {
  m_segments.clear();
  m_queued = 0;
  m_endUs = 0;
}

}  // namespace krv::sim

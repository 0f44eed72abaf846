// The adapter's transmit line: bytes queued at a moment reach the host in order, either all at
// once or paced at 115200 baud 8N1 (ten bit times a byte: 11,520 bytes a second). Times are
// microseconds, so short answers and long blocks alike keep the exact rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "platform/core/clock.h"

namespace krv::sim {

inline constexpr std::int64_t kWireBytesPerSecond = 11520;

using Micros = std::int64_t;  // microseconds on the clock the milliseconds come from

class Wire {
 public:
  // What the adapter may have on its way at once; more is dropped, as a full transmit buffer
  // would.
  static constexpr std::size_t kCapacity = 1 << 20;

  explicit Wire(bool paced) : m_paced(paced) {}

  // Queues `bytes` to leave at `at` or once the bytes before them are out; false if dropped.
  bool Send(std::span<const std::uint8_t> bytes, Micros at);
  // Takes the bytes that have arrived by `now`.
  std::size_t Read(std::span<std::uint8_t> out, Micros now);
  std::size_t Available(Micros now) const;
  // When the next byte arrives; nullopt when nothing is queued.
  std::optional<Micros> NextArrival() const;
  // When the last queued byte arrives (or `at` when nothing is queued).
  Micros LastArrival(Micros at) const;
  // Forgets every byte that arrives after `when`.
  void CutAfter(Micros when);
  void Clear();
  std::size_t Queued() const { return m_queued; }

 private:
  struct Segment {
    std::int64_t startUs;
    std::vector<std::uint8_t> bytes;
    std::size_t taken = 0;
  };
  // How many bytes of `s` have arrived by `us`.
  std::size_t Arrived(const Segment& s, std::int64_t us) const;
  std::int64_t ArrivalUs(const Segment& s, std::size_t count) const;

  bool m_paced;
  std::deque<Segment> m_segments;
  std::size_t m_queued = 0;
  std::int64_t m_endUs = 0;  // when the last queued byte is through
};

}  // namespace krv::sim

// An adapter at the end of a line: the engine, the faults chosen for it and its paced transmit
// line. Both transports (in-process device, pseudo-terminal) drive one of these with the time
// of their clock; it never reads a clock itself.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/serial_device.h"
#include "sim/engine.h"
#include "sim/fault.h"
#include "sim/wire.h"

namespace krv::sim {

enum class Pacing {
  kWire,     // answers take as long as 115200 baud 8N1 needs
  kInstant,  // answers arrive the moment they are sent
};

// The adapter only makes sense of a line at 115200 baud, 8 data bits, no parity, one stop bit;
// on any other line it hears noise.
bool AdapterUnderstands(const LineSettings& line);

// One line for a log: "<- QU\\r  -> 40 bytes 56 45 4c ..." or "-> notice 02 03".
std::string Describe(const Output& output);

class Simulator {
 public:
  explicit Simulator(Model model, Pacing pacing = Pacing::kWire, std::uint64_t seed = 1);

  Engine& engine() { return m_engine; }
  const Engine& engine() const { return m_engine; }
  Pacing pacing() const { return m_pacing; }

  void AddFault(const Fault& fault) { m_faults.push_back({fault, fault.times}); }
  void ClearFaults() { m_faults.clear(); }

  // The host's bytes, reaching the adapter at `now`.
  void Receive(std::span<const std::uint8_t> bytes, Millis now) { ReceiveUs(bytes, now * 1000); }
  // Lets time run up to `now`.
  void AdvanceTo(Millis now) { AdvanceToUs(now * 1000); }
  // Takes what has reached the host by `now`.
  std::size_t Read(std::span<std::uint8_t> out, Millis now) { return ReadUs(out, now * 1000); }
  std::size_t Available(Millis now);
  // When something may next reach the host (or the line close); nullopt: nothing is coming.
  std::optional<Millis> NextArrival() const;

  // The same on a microsecond clock, for a transport in real time: answers then leave the
  // moment their command is in, not at the next whole millisecond. The engine itself keeps
  // milliseconds.
  void ReceiveUs(std::span<const std::uint8_t> bytes, Micros now);
  void AdvanceToUs(Micros now);
  std::size_t ReadUs(std::span<std::uint8_t> out, Micros now);
  std::optional<Micros> NextArrivalUs() const;
  // When the next and the last byte queued on the wire arrive; nullopt when it is empty.
  std::optional<Micros> NextByteUs() const { return m_wire.NextArrival(); }
  std::optional<Micros> LastByteUs() const {
    return m_wire.Queued() > 0 ? std::optional<Micros>(m_wire.LastArrival(0)) : std::nullopt;
  }

  // A hang-up fault closed the line; the adapter then neither hears nor answers.
  bool HungUp() const { return m_hungUp; }
  // Closes the line at `now`, as a hang-up fault would.
  void HangUp(Millis now);
  // The adapter unplugged and plugged in again: a fresh line and a freshly powered adapter.
  void Replug();
  // The host let go of the line: bytes still on their way are lost.
  void DropPending() { m_wire.Clear(); }
  // How many "RS" the adapter has taken. A reset also drops what the host has not read yet.
  std::uint64_t resets() const { return m_resets; }

  // Sees every command with the answer as actually sent (after faults), and every notice.
  void SetObserver(std::function<void(const Output&)> observer) {
    m_observer = std::move(observer);
  }

 private:
  struct ArmedFault {
    Fault fault;
    int left;  // -1 = unlimited
  };

  // When bytes the engine gives for `at` start on the wire.
  Micros StartUs(Millis at) const;
  void Emit(std::vector<Output>& outputs);
  void Send(Output& output);
  bool Strike(ArmedFault& armed, const Output& output);

  Engine m_engine;
  Pacing m_pacing;
  Wire m_wire;
  std::vector<ArmedFault> m_faults;
  std::function<void(const Output&)> m_observer;
  std::optional<Micros> m_hangupAt;
  Micros m_nowUs = 0;  // the latest time the transport gave
  bool m_hungUp = false;
  std::uint64_t m_resets = 0;
  std::vector<Output> m_scratch;
};

}  // namespace krv::sim

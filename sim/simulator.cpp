/*
 * Runs the engine on the transport's clock, bends its answers by the armed faults and queues them
 * on the wire. Input and the passing of time both go through AdvanceToUs, and what the engine puts
 * in m_scratch goes through Emit to Send. A hang-up has two stages: m_hangupAt is the moment
 * chosen, after which nothing more is heard or sent, and m_hungUp says that moment has come.
 * Replug ends both.
 */
#include "sim/simulator.h"

#include <algorithm>

namespace krv::sim {

bool AdapterUnderstands(const LineSettings& line) {
  // Parity 0 means none, and stopBits 0 means one stop bit.
  return line.baudRate == 115200 && line.byteSize == 8 && line.parity == 0 && line.stopBits == 0;
}

std::string Describe(const Output& output) {
  static constexpr char kHex[] = "0123456789abcdef";
  auto hex = [](const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size() && i < 16; ++i) {
      text += ' ';
      text += kHex[bytes[i] >> 4];
      text += kHex[bytes[i] & 0xF];
    }
    return bytes.size() > 16 ? text + " ..." : text;
  };
  if (output.IsNotice()) return "-> notice" + hex(output.answer);
  std::string command;
  for (std::uint8_t b : output.command) {
    if (b == '\r') {
      command += "\\r";
    } else if (b >= 0x20 && b < 0x7F) {
      command += static_cast<char>(b);
    } else {
      command += "\\x";
      command += kHex[b >> 4];
      command += kHex[b & 0xF];
    }
  }
  std::string answer = output.answer.empty()
                           ? "no answer"
                           : std::to_string(output.answer.size()) + " bytes" + hex(output.answer);
  return "<- " + command + "  -> " + answer;
}

Simulator::Simulator(Model model, Pacing pacing, std::uint64_t seed)
    : m_engine(model, seed), m_pacing(pacing), m_wire(pacing == Pacing::kWire) {}

void Simulator::ReceiveUs(std::span<const std::uint8_t> bytes, Micros now) {
  // Catches up first, so events due before these bytes are sent ahead of them and a hang-up that
  // is due takes effect.
  AdvanceToUs(now);
  if (m_hungUp || m_hangupAt) return;  // the line is closing: the adapter hears nothing more
  m_engine.Receive(bytes, now / 1000, m_scratch);
  Emit(m_scratch);
}

void Simulator::AdvanceToUs(Micros now) {
  if (m_hungUp) return;
  // Never moves back, and is set before Emit because StartUs reads it.
  m_nowUs = std::max(m_nowUs, now);
  m_engine.AdvanceTo(now / 1000, m_scratch);
  Emit(m_scratch);
  // Tested after Emit, since a fault struck there may have just set the hang-up time.
  if (m_hangupAt && *m_hangupAt <= now) {
    m_wire.CutAfter(*m_hangupAt);
    m_hungUp = true;
  }
}

std::size_t Simulator::ReadUs(std::span<std::uint8_t> out, Micros now) {
  AdvanceToUs(now);
  // The wire is read even after a hang-up, so the host can still take what it holds.
  return m_wire.Read(out, now);
}

std::size_t Simulator::Available(Millis now) {
  AdvanceTo(now);
  return m_wire.Available(now * 1000);
}

std::optional<Micros> Simulator::NextArrivalUs() const {
  std::optional<Micros> next = m_wire.NextArrival();
  // Once hung up, engine events no longer matter; only bytes left on the wire do.
  if (m_hungUp) return next;
  std::optional<Micros> event;
  if (auto at = m_engine.NextEvent()) event = *at * 1000;
  for (std::optional<Micros> other : {event, m_hangupAt}) {
    if (other) next = next ? std::min(*next, *other) : *other;
  }
  return next;
}

std::optional<Millis> Simulator::NextArrival() const {
  std::optional<Micros> next = NextArrivalUs();
  if (!next) return std::nullopt;
  // Rounded up so a caller on a millisecond clock does not look too early: 1001 us becomes 2 ms,
  // 1000 us stays 1 ms.
  return (*next + 999) / 1000;
}

void Simulator::HangUp(Millis now) {
  // A hang-up already planned keeps its own time.
  if (!m_hangupAt) m_hangupAt = now * 1000;
  AdvanceTo(now);
}

void Simulator::Replug() {
  m_wire.Clear();
  m_engine.PowerOn();
  // Both must be reset: a leftover time would close the new line at the next AdvanceToUs. Armed
  // faults and the reset count carry over.
  m_hangupAt.reset();
  m_hungUp = false;
}

Micros Simulator::StartUs(Millis at) const {
  // Bytes due in the current millisecond leave now, to the microsecond, not at its start.
  return at == m_nowUs / 1000 ? std::max(at * 1000, m_nowUs) : at * 1000;
}

void Simulator::Emit(std::vector<Output>& outputs) {
  for (Output& output : outputs) {
    // Tested for each output, because Send itself may set the hang-up time.
    if (m_hangupAt) break;  // the line is closing: nothing more goes out
    Send(output);
  }
  outputs.clear();
}

bool Simulator::Strike(ArmedFault& armed, const Output& output) {
  // A spent fault stays in the list with left at 0; -1 is never counted down and so strikes on
  // each match.
  if (armed.left == 0 || !armed.fault.Matches(output)) return false;
  if (armed.left > 0) --armed.left;
  return true;
}

void Simulator::Send(Output& output) {
  if (output.name == "RS") {
    // Every program sends "RS" right after opening the port, and a port opened afresh starts
    // empty: a reset drops whatever the host has not read yet, and stops what was on its way.
    m_wire.Clear();
    // Counted even if a fault then silences the answer.
    ++m_resets;
  }
  struct Piece {
    Millis at;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Piece> pieces;
  if (!output.answer.empty()) pieces.push_back({output.at, output.answer});
  bool hangup = false;
  // Faults act in the order they were added, each on the pieces the earlier ones left: silent then
  // notice leaves the notice, the reverse leaves nothing. Matching still sees the engine's own
  // answer.
  for (ArmedFault& armed : m_faults) {
    if (!Strike(armed, output)) continue;
    const Fault& f = armed.fault;
    switch (f.kind) {
      case Fault::Kind::kSilent:
        pieces.clear();
        break;
      case Fault::Kind::kStatus:
        pieces = {{output.at, {f.code.begin(), f.code.end()}}};
        break;
      case Fault::Kind::kShort: {
        std::size_t total = 0;
        for (const Piece& p : pieces) total += p.bytes.size();
        // Half by default, spent from the front: pieces of 10 and 30 bytes keep 10 and 10.
        std::size_t keep = std::min(f.keep.value_or(total / 2), total);
        for (Piece& p : pieces) {
          std::size_t n = std::min(keep, p.bytes.size());
          p.bytes.resize(n);
          keep -= n;
        }
        std::erase_if(pieces, [](const Piece& p) { return p.bytes.empty(); });
        break;
      }
      case Fault::Kind::kChunks: {
        std::vector<std::uint8_t> all;
        for (const Piece& p : pieces) all.insert(all.end(), p.bytes.begin(), p.bytes.end());
        // The default half rounds up, so 41 bytes go as 21 and 20, the second f.gap ms after the
        // first.
        std::size_t size = f.size.value_or((all.size() + 1) / 2);
        pieces.clear();
        for (std::size_t i = 0, n = 0; i < all.size(); i += size, ++n) {
          std::size_t end = std::min(all.size(), i + size);
          pieces.push_back({output.at + static_cast<Millis>(n) * f.gap,
                            {all.begin() + static_cast<std::ptrdiff_t>(i),
                             all.begin() + static_cast<std::ptrdiff_t>(end)}});
        }
        break;
      }
      case Fault::Kind::kNotice:
        pieces.push_back({output.at, {f.code.begin(), f.code.end()}});
        break;
      case Fault::Kind::kTruncate:
        if (!pieces.empty() && pieces.front().bytes.size() >= 3) {
          std::vector<std::uint8_t>& block = pieces.front().bytes;
          // A block is 3 header bytes and 2 per sample. 43 bytes hold 20 samples; the default
          // keeps 10, giving length 23. Bytes 1 and 2 are rewritten, high byte first, so the
          // shortened block stays consistent.
          std::size_t full = (block.size() - 3) / 2;
          std::size_t samples =
              std::min<std::size_t>(f.samples.value_or(static_cast<int>(full / 2)), full);
          std::size_t length = 2 * samples + 3;
          block.resize(length);
          block[1] = static_cast<std::uint8_t>(length >> 8);
          block[2] = static_cast<std::uint8_t>(length & 0xFF);
          pieces.resize(1);
        }
        break;
      case Fault::Kind::kHangup:
        hangup = true;
        break;
    }
  }
  std::vector<std::uint8_t> sent;
  for (const Piece& p : pieces) {
    // Only pieces the wire accepted are reported to the observer.
    if (m_wire.Send(p.bytes, StartUs(p.at))) sent.insert(sent.end(), p.bytes.begin(), p.bytes.end());
  }
  // Set after the pieces are queued, so the line closes behind the last of them.
  if (hangup) m_hangupAt = m_wire.LastArrival(StartUs(output.at));
  if (m_observer) {
    output.answer = std::move(sent);
    m_observer(output);
  }
}

}  // namespace krv::sim

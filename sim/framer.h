// Cuts the byte stream from the host into commands. A command ends in CR, except the D/A
// command "DBn " whose two raw code bytes may themselves be CR: it is taken by its length
// (seven bytes). Input is bounded: a line that grows past kMaxLine without a CR is dropped
// and everything up to the next CR is skipped, then reported once as garbage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace krv::sim {

class CommandFramer {
 public:
  static constexpr std::size_t kMaxLine = 16;
  static constexpr std::size_t kDaLength = 7;

  struct Frame {
    std::vector<std::uint8_t> bytes;  // as received, the final byte included
    bool overlong = false;            // the line was dropped for its length
  };

  // Takes one byte; returns a frame when this byte completed one.
  std::optional<Frame> Push(std::uint8_t byte);
  // Forgets a half-received command.
  void Reset();
  bool Idle() const { return m_line.empty() && !m_skipping; }

 private:
  bool IsDaFrame() const;

  std::vector<std::uint8_t> m_line;
  bool m_skipping = false;
};

}  // namespace krv::sim

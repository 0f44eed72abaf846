/*
 * Collects bytes in m_line until one completes a command, then hands them out as a frame and
 * starts again from empty.
 */
#include "sim/framer.h"

namespace krv::sim {
namespace {
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;
}  // namespace

bool CommandFramer::IsDaFrame() const {
  return m_line.size() >= 4 && m_line[0] == 'D' && m_line[1] == 'B' && m_line[2] >= '0' &&
         m_line[2] <= '9' && m_line[3] == ' ';
}

std::optional<CommandFramer::Frame> CommandFramer::Push(std::uint8_t byte) {
  if (m_skipping) {
    if (byte != kCr) return std::nullopt;
    m_skipping = false;
    return Frame{{kCr}, true};
  }
  // A terminal sends CR LF; the LF would otherwise start the next command.
  if (m_line.empty() && byte == kLf) return std::nullopt;
  m_line.push_back(byte);
  // "DB0 " makes it a D/A frame from its fourth byte on, so a CR in the code bytes ends nothing; a
  // CR before that ends an ordinary command.
  bool complete = IsDaFrame() ? m_line.size() == kDaLength : byte == kCr;
  if (complete) {
    Frame frame{std::move(m_line), false};
    m_line.clear();
    return frame;
  }
  if (m_line.size() >= kMaxLine) {
    m_line.clear();
    m_skipping = true;
  }
  return std::nullopt;
}

void CommandFramer::Reset() {
  m_line.clear();
  m_skipping = false;
}

}  // namespace krv::sim

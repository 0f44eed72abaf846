/*
 * Turns a server's Telnet byte stream into serial data, option replies and COM-PORT
 * acknowledgements, and builds the requests that go the other way. ClientReader::Read feeds one
 * byte at a time through m_phase, which lives in the object, so a command split between two reads
 * resumes where it stopped. Command picks the next phase, Option settles a negotiation and may
 * append a reply, and EndSubnegotiation queues an acknowledgement until TakeAcknowledgements
 * collects it. The constructor assumes the bytes of OpeningRequests are sent, since it marks those
 * options as awaiting an answer.
 */
#include "platform/core/telnet.h"

#include <algorithm>
#include <utility>

namespace krv::telnet {
namespace {

// The longest subnegotiation kept: a COM-PORT answer carries at most a 4-byte value.
constexpr std::size_t kLongestSubnegotiation = 64;

bool WeAccept(std::uint8_t option) {
  return option == kBinary || option == kSuppressGoAhead || option == kComPort;
}

// COM-PORT is missing here because only this client performs it: a server's WILL for it is
// answered with DONT.
bool TheyMay(std::uint8_t option) { return option == kBinary || option == kSuppressGoAhead; }

void Reply(std::vector<std::uint8_t>& replies, std::uint8_t verb, std::uint8_t option) {
  replies.insert(replies.end(), {kIac, verb, option});
}

}  // namespace

void AppendEscaped(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
  for (std::uint8_t byte : data) {
    out.push_back(byte);
    if (byte == kIac) out.push_back(kIac);
  }
}

std::vector<std::uint8_t> OpeningRequests() {
  return {kIac, kWill, kBinary, kIac, kDo,   kBinary,         kIac, kWill,
          kSuppressGoAhead,     kIac, kDo,   kSuppressGoAhead, kIac, kWill, kComPort};
}

// Only the value is escaped, as the framing IACs must stay single: a value of 1, 255 goes out as
// 1, 255, 255.
std::vector<std::uint8_t> ComPortRequest(std::uint8_t command,
                                         std::span<const std::uint8_t> value) {
  std::vector<std::uint8_t> request{kIac, kSb, kComPort, command};
  AppendEscaped(value, request);
  request.insert(request.end(), {kIac, kSe});
  return request;
}

ClientReader::ClientReader() {
  std::fill(std::begin(m_ours), std::end(m_ours), State::kNo);
  std::fill(std::begin(m_theirs), std::end(m_theirs), State::kNo);
  m_ours[kBinary] = m_ours[kSuppressGoAhead] = m_ours[kComPort] = State::kWantYes;
  m_theirs[kBinary] = m_theirs[kSuppressGoAhead] = State::kWantYes;
}

void ClientReader::Read(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& data,
                        std::vector<std::uint8_t>& replies) {
  for (std::uint8_t byte : in) {
    switch (m_phase) {
      case Phase::kData:
        if (byte == kIac) {
          m_phase = Phase::kCommand;
        } else {
          data.push_back(byte);
        }
        break;
      case Phase::kCommand:
        // Set before Command runs, which may move on to kOption or kSub; a command without an
        // operand leaves the reader back in data.
        m_phase = Phase::kData;
        if (byte == kIac) {
          data.push_back(kIac);
          break;
        }
        m_sawCommand = true;
        Command(byte);
        break;
      case Phase::kOption:
        m_phase = Phase::kData;
        Option(m_verb, byte, replies);
        break;
      case Phase::kSub:
        if (byte == kIac) {
          m_phase = Phase::kSubCommand;
        } else if (m_sub.size() < kLongestSubnegotiation) {
          m_sub.push_back(byte);
        } else {
          // The excess is dropped but reading goes on to the closing command, so the tail never
          // passes for serial data.
          m_subTooLong = true;
        }
        break;
      case Phase::kSubCommand:
        if (byte == kIac) {
          m_phase = Phase::kSub;
          if (m_sub.size() < kLongestSubnegotiation) {
            m_sub.push_back(kIac);
          } else {
            m_subTooLong = true;
          }
          break;
        }
        // IAC SE ends it; any other command ends it too (RFC 854 allows no other inside), and
        // is read as the command it is.
        EndSubnegotiation();
        m_phase = Phase::kData;
        if (byte != kSe) Command(byte);
        break;
    }
  }
}

void ClientReader::Command(std::uint8_t byte) {
  switch (byte) {
    case kWill:
    case kWont:
    case kDo:
    case kDont:
      m_verb = byte;
      m_phase = Phase::kOption;
      break;
    case kSb:
      m_sub.clear();
      m_subTooLong = false;
      m_phase = Phase::kSub;
      break;
    default: break;  // NOP, GA, AYT and the rest mean nothing on a serial line
  }
}

// A reply goes out only when the state changes or a request is refused, which keeps two ends from
// answering each other forever. DO 44 after our WILL 44 moves kWantYes to kYes silently; WILL 1
// finds kNo, gets DONT 1 and stays kNo.
void ClientReader::Option(std::uint8_t verb, std::uint8_t option,
                          std::vector<std::uint8_t>& replies) {
  const bool request = verb == kWill || verb == kDo;
  const bool theirs = verb == kWill || verb == kWont;
  State& state = theirs ? m_theirs[option] : m_ours[option];
  const bool acceptable = theirs ? TheyMay(option) : WeAccept(option);
  const std::uint8_t yes = theirs ? kDo : kWill;
  const std::uint8_t no = theirs ? kDont : kWont;
  if (request) {
    if (state == State::kWantYes) {
      state = State::kYes;  // the answer to our own request
    } else if (state == State::kNo) {
      if (acceptable) state = State::kYes;
      Reply(replies, acceptable ? yes : no, option);
    }
  } else {
    // A refusal of our own request (kWantYes) needs no reply; only an option in use is confirmed
    // as ended.
    if (state == State::kYes) Reply(replies, no, option);
    state = State::kNo;
  }
}

void ClientReader::EndSubnegotiation() {
  // A COM-PORT answer: option, command (with 100 added), value. Notifications of line and
  // modem state and flow control say nothing this client acts on.
  if (m_subTooLong || m_sub.size() < 2 || m_sub[0] != kComPort) return;
  const std::uint8_t command = m_sub[1];
  // Lets through 101 to 105, queued as 1 to 5.
  if (command <= kServerOffset || command > kServerOffset + kSetControl) return;
  // When nobody collects them, the oldest gives way, so the queue stays bounded.
  if (m_acks.size() == kKeptAcknowledgements) m_acks.erase(m_acks.begin());
  m_acks.push_back({static_cast<std::uint8_t>(command - kServerOffset),
                    std::vector<std::uint8_t>(m_sub.begin() + 2, m_sub.end())});
}

std::vector<Acknowledgement> ClientReader::TakeAcknowledgements() {
  return std::exchange(m_acks, {});
}

}  // namespace krv::telnet

// The client's side of a Telnet connection that carries a serial line with the COM-PORT option
// (RFC 2217), as ser2net's telnet(rfc2217) accepter serves it: the bytes that go out (data
// with IAC doubled, option requests, line settings) and the reading of what comes back (data
// apart from commands, the replies owed to the server's option requests, its acknowledgements
// of line settings; its notifications are read and dropped).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace krv::telnet {

inline constexpr std::uint8_t kSe = 240;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kIac = 255;

inline constexpr std::uint8_t kBinary = 0;
inline constexpr std::uint8_t kSuppressGoAhead = 3;
inline constexpr std::uint8_t kComPort = 44;

// COM-PORT-OPTION commands as the client sends them; the server answers with 100 added.
enum ComPortCommand : std::uint8_t {
  kSetBaudRate = 1,
  kSetDataSize = 2,
  kSetParity = 3,
  kSetStopSize = 4,
  kSetControl = 5,
};
inline constexpr std::uint8_t kServerOffset = 100;

// SET-CONTROL values.
inline constexpr std::uint8_t kControlNoFlow = 1;
inline constexpr std::uint8_t kControlHardwareFlow = 3;
inline constexpr std::uint8_t kControlDtrOn = 8;
inline constexpr std::uint8_t kControlDtrOff = 9;
inline constexpr std::uint8_t kControlRtsOn = 11;
inline constexpr std::uint8_t kControlRtsOff = 12;

// `data` as it goes on the connection: every IAC doubled.
void AppendEscaped(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);

// What the client asks for on connecting: binary both ways, no go-aheads, and COM-PORT.
std::vector<std::uint8_t> OpeningRequests();

// IAC SB COM-PORT-OPTION `command` `value` IAC SE, the value escaped.
std::vector<std::uint8_t> ComPortRequest(std::uint8_t command,
                                         std::span<const std::uint8_t> value);

// A line setting the server answered: its command (without the 100) and the value it took.
struct Acknowledgement {
  std::uint8_t command = 0;
  std::vector<std::uint8_t> value;
};

class ClientReader {
 public:
  // Expects OpeningRequests() to have gone out.
  ClientReader();

  // Reads the next bytes from the server: data is appended to `data`, the replies owed to its
  // option requests to `replies` (to be sent as they are).
  void Read(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& data,
            std::vector<std::uint8_t>& replies);

  // The server agreed that this client uses COM-PORT (it said DO), or refused it.
  bool ComPortAccepted() const { return m_ours[kComPort] == State::kYes; }
  bool ComPortRefused() const { return m_ours[kComPort] == State::kNo; }
  // Any Telnet command came at all: the peer speaks Telnet.
  bool SawCommand() const { return m_sawCommand; }

  // The acknowledgements since the last call, oldest first (at most kKeptAcknowledgements).
  std::vector<Acknowledgement> TakeAcknowledgements();
  static constexpr std::size_t kKeptAcknowledgements = 32;

 private:
  // Each side of each option as RFC 1143 keeps it, so no request is answered twice.
  enum class State : std::uint8_t { kNo, kYes, kWantYes };
  enum class Phase : std::uint8_t { kData, kCommand, kOption, kSub, kSubCommand };

  void Command(std::uint8_t byte);
  void Option(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t>& replies);
  void EndSubnegotiation();

  Phase m_phase = Phase::kData;
  std::uint8_t m_verb = 0;
  bool m_sawCommand = false;
  State m_ours[256];    // options this client performs (the server's DO/DONT)
  State m_theirs[256];  // options the server performs (its WILL/WONT)
  std::vector<std::uint8_t> m_sub;
  bool m_subTooLong = false;
  std::vector<Acknowledgement> m_acks;
};

}  // namespace krv::telnet

// The reading side of an RFC 2217 client on whatever a server sends: the negotiation, IAC
// handling, subnegotiations, acknowledgements and notifications. The input is read once whole
// and once in pieces of the sizes it picks, which must come to the same data, replies and
// acknowledgements; replies are always whole Telnet option answers.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/core/telnet.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Reading {
  Bytes data, replies;
  std::vector<krv::telnet::Acknowledgement> acks;
  bool accepted = false, refused = false, sawCommand = false;
};

void Finish(krv::telnet::ClientReader& reader, Reading& r) {
  for (auto& ack : reader.TakeAcknowledgements()) r.acks.push_back(std::move(ack));
  r.accepted = reader.ComPortAccepted();
  r.refused = reader.ComPortRefused();
  r.sawCommand = reader.SawCommand();
}

bool Same(const Reading& a, const Reading& b) {
  if (a.data != b.data || a.replies != b.replies || a.acks.size() != b.acks.size()) return false;
  for (std::size_t i = 0; i < a.acks.size(); ++i) {
    if (a.acks[i].command != b.acks[i].command || a.acks[i].value != b.acks[i].value) return false;
  }
  return a.accepted == b.accepted && a.refused == b.refused && a.sawCommand == b.sawCommand;
}

bool WholeAnswers(const Bytes& replies) {
  if (replies.size() % 3 != 0) return false;
  for (std::size_t i = 0; i < replies.size(); i += 3) {
    if (replies[i] != krv::telnet::kIac || replies[i + 1] < krv::telnet::kWill) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const Bytes pieces = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange(0, 16));
  const Bytes stream = input.ConsumeRemainingBytes<std::uint8_t>();

  Reading whole;
  krv::telnet::ClientReader once;
  once.Read(stream, whole.data, whole.replies);
  Finish(once, whole);

  Reading split;
  krv::telnet::ClientReader inPieces;
  std::size_t at = 0;
  for (std::size_t i = 0; at < stream.size(); ++i) {
    std::size_t n = pieces.empty() ? 1 : pieces[i % pieces.size()] % 8 + 1;
    if (n > stream.size() - at) n = stream.size() - at;
    inPieces.Read(std::span(stream).subspan(at, n), split.data, split.replies);
    at += n;
    // Taken as they come, as the port takes them: the order and content stay the same.
    for (auto& ack : inPieces.TakeAcknowledgements()) split.acks.push_back(std::move(ack));
  }
  Finish(inPieces, split);

  // Only whole Telnet answers go back, and never more data than came.
  if (whole.data.size() > stream.size() || !WholeAnswers(whole.replies)) __builtin_trap();
  // The kept acknowledgements are bounded when taken only at the end.
  if (whole.acks.size() > krv::telnet::ClientReader::kKeptAcknowledgements) __builtin_trap();
  // The bound drops the oldest: compare only when neither side dropped any.
  if (split.acks.size() <= krv::telnet::ClientReader::kKeptAcknowledgements &&
      whole.acks.size() < krv::telnet::ClientReader::kKeptAcknowledgements && !Same(whole, split)) {
    __builtin_trap();
  }
  if (whole.data != split.data || whole.replies != split.replies) __builtin_trap();
  return 0;
}

// The Telnet side of an RFC 2217 client: what it reads out of the server's bytes, what it
// answers, and the addresses it is given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/network_address.h"
#include "platform/core/telnet.h"

namespace krv::telnet {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Feeds hand-written byte sequences to the Telnet reader, the request writer and the URL parser,
// with no sockets involved. ReadAll passes the input to a ClientReader in pieces and gathers the
// data and the replies it produces, while acknowledgements stay in the reader until they are
// taken. A reader remembers agreed options and half-read commands between calls, so each
// independent case starts with a new one. The last test checks how addresses are normalised or
// refused.
struct Reading {
  Bytes data, replies;
};

Reading ReadAll(ClientReader& reader, const Bytes& in, std::size_t chunk = 0) {
  Reading r;
  // A chunk of 0 means the whole input in one call. Empty input leaves it at 0, which is harmless
  // because the loop below then never runs.
  if (chunk == 0) chunk = in.size();
  for (std::size_t at = 0; at < in.size(); at += chunk) {
    // The last piece may be shorter: 25 bytes in chunks of 2 make twelve full reads and one of a
    // single byte.
    const std::size_t n = std::min(chunk, in.size() - at);
    reader.Read(std::span(in).subspan(at, n), r.data, r.replies);
  }
  return r;
}

TEST(TelnetReader, DataComesOutUndoubledAndCommandsApartHoweverTheBytesAreSplit) {
  // A doubled IAC, an acknowledgement with a doubled IAC in its value, a modem-state
  // notification and a NOP between data bytes.
  const Bytes in = {'A', kIac, kIac, 'B', kIac, kSb, kComPort, 101, 0, 0, kIac, kIac,
                    kIac, kSe, 'C', kIac, kSb, kComPort, 107, 0x30, kIac, kSe, kIac, 241, 'D'};
  // Chunks of 1 split each command and each doubled IAC between calls, so the result is right only
  // if the reader carries its state over.
  for (std::size_t chunk : {0u, 1u, 2u, 3u}) {
    ClientReader reader;
    Reading r = ReadAll(reader, in, chunk);
    EXPECT_EQ(r.data, (Bytes{'A', kIac, 'B', 'C', 'D'})) << "chunks of " << chunk;
    EXPECT_TRUE(r.replies.empty());
    std::vector<Acknowledgement> acks = reader.TakeAcknowledgements();
    ASSERT_EQ(acks.size(), 1u) << "the notification is no acknowledgement";
    // The wire carries 101; the reader takes the server offset off, so the command compares equal
    // to the one requested.
    EXPECT_EQ(acks[0].command, kSetBaudRate);
    EXPECT_EQ(acks[0].value, (Bytes{0, 0, kIac}));
    EXPECT_TRUE(reader.TakeAcknowledgements().empty()) << "taken once";
  }
}

TEST(TelnetReader, AnswersEachRequestOnceAndOnlyThoseNotAskedForItself) {
  struct Case {
    const char* what;
    Bytes in;
    Bytes replies;
  };
  // The reader counts COM-PORT and BINARY as its own requests, so agreement to them is an answer
  // and gets none back; replying to answers could go on without end. Option 1 is never agreed to,
  // so each new offer is refused again. Withdrawing BINARY after agreeing changes its state and is
  // therefore confirmed once.
  const Case cases[] = {
      {"its own requests answered", {kIac, kDo, kComPort, kIac, kWill, kBinary, kIac, kDo, kBinary}, {}},
      {"echo refused", {kIac, kWill, 1}, {kIac, kDont, 1}},
      {"an unknown option refused", {kIac, kDo, 24}, {kIac, kWont, 24}},
      {"a refused request refused each time it comes", {kIac, kWill, 1, kIac, kWill, 1}, {kIac, kDont, 1, kIac, kDont, 1}},
      {"going back on an agreed option acknowledged", {kIac, kWill, kBinary, kIac, kWont, kBinary}, {kIac, kDont, kBinary}},
      {"refusing what was only asked: no answer", {kIac, kDont, kSuppressGoAhead}, {}},
  };
  for (const Case& c : cases) {
    ClientReader reader;
    EXPECT_EQ(ReadAll(reader, c.in).replies, c.replies) << c.what;
  }
}

TEST(TelnetReader, TellsWhetherTheServerTookTheComPortOption) {
  ClientReader accepted;
  EXPECT_FALSE(accepted.SawCommand());
  ReadAll(accepted, {kIac, kDo, kComPort});
  EXPECT_TRUE(accepted.ComPortAccepted());
  EXPECT_TRUE(accepted.SawCommand());

  ClientReader refused;
  ReadAll(refused, {kIac, kDont, kComPort});
  EXPECT_TRUE(refused.ComPortRefused());
  EXPECT_FALSE(refused.ComPortAccepted());

  // Plain text contains no IAC, so it comes through as data and SawCommand stays false, which
  // tells such a server from a Telnet one.
  ClientReader http;
  Reading r = ReadAll(http, {'H', 'T', 'T', 'P'});
  EXPECT_FALSE(http.SawCommand());
  EXPECT_EQ(r.data.size(), 4u);
}

TEST(TelnetReader, AnOverlongOrBrokenSubnegotiationIsDroppedAndReadingGoesOn) {
  ClientReader reader;
  Bytes in = {kIac, kSb, kComPort, 101};
  // A value of 1000 bytes is more than the reader keeps. It must still find the closing IAC SE, or
  // the `x` after it would be swallowed.
  in.insert(in.end(), 1000, 7);
  // The second subnegotiation has no IAC SE: IAC WILL 1 cuts it off after the value 8. It yields
  // the single acknowledgement expected below, and the WILL is refused with DONT 1.
  in.insert(in.end(), {kIac, kSe, 'x', kIac, kSb, kComPort, 102, 8, kIac, kWill, 1, 'y'});
  Reading r = ReadAll(reader, in);
  EXPECT_EQ(r.data, (Bytes{'x', 'y'}));
  EXPECT_TRUE(reader.TakeAcknowledgements().size() == 1u) << "the one ended by a command counts";
  EXPECT_EQ(r.replies, (Bytes{kIac, kDont, 1})) << "the command that broke it is read";
}

TEST(TelnetReader, KeepsABoundedNumberOfAcknowledgements) {
  ClientReader reader;
  Bytes in;
  // The input has to hold more acknowledgements than the reader's limit, or the comparison below
  // would not show that the rest are dropped.
  for (int i = 0; i < 100; ++i) in.insert(in.end(), {kIac, kSb, kComPort, 105, 3, kIac, kSe});
  ReadAll(reader, in);
  EXPECT_EQ(reader.TakeAcknowledgements().size(), ClientReader::kKeptAcknowledgements);
}

TEST(TelnetWriter, DoublesEveryIacInDataAndInRequestValues) {
  Bytes out;
  AppendEscaped(Bytes{1, kIac, 2, kIac, kIac}, out);
  // Three of the five bytes are IAC, so eight come out.
  EXPECT_EQ(out, (Bytes{1, kIac, kIac, 2, kIac, kIac, kIac, kIac}));
  const Bytes baud = {0, 0, 0xC2, 0};
  EXPECT_EQ(ComPortRequest(kSetBaudRate, baud),
            (Bytes{kIac, kSb, kComPort, 1, 0, 0, 0xC2, 0, kIac, kSe}));
  const Bytes value = {kIac};
  // The first two IACs are the escaped value and the third belongs to the closing IAC SE; without
  // doubling, the value would be taken for the start of a command.
  EXPECT_EQ(ComPortRequest(kSetControl, value), (Bytes{kIac, kSb, kComPort, 5, kIac, kIac, kIac, kSe}));
}

}  // namespace
}  // namespace krv::telnet

namespace krv {
namespace {

TEST(NetworkAddress, ReadsTheTwoSchemesAndSaysWhatIsWrongWithAnythingElse) {
  struct Case {
    const char* text;
    const char* url;    // nullptr: refused
    const char* error;  // part of the refusal
  };
  const Case cases[] = {
      {"rfc2217://bench-pi:7000", "rfc2217://bench-pi:7000", nullptr},
      {"RFC2217://127.0.0.1:7777/", "rfc2217://127.0.0.1:7777", nullptr},
      {"tcp://[::1]:4000", "tcp://[::1]:4000", nullptr},
      {"rfc2217://bench-pi", nullptr, "has no port"},
      {"rfc2217://:7000", nullptr, "names no host"},
      {"rfc2217://bench-pi:0", nullptr, "outside 1 to 65535"},
      {"rfc2217://bench-pi:65536", nullptr, "outside 1 to 65535"},
      {"rfc2217://bench-pi:70x", nullptr, "no valid port"},
      {"rfc2217://bench pi:7000", nullptr, "no valid host name"},
      {"rfc2217://[::1]7000", nullptr, "no port after"},
      {"http://bench-pi:80", nullptr, "no network address"},
  };
  for (const Case& c : cases) {
    ErrorOr<NetworkAddress> address = ParseNetworkUrl(c.text);
    if (c.url) {
      ASSERT_TRUE(address) << c.text << ": " << ErrorMessageOf(address);
      EXPECT_EQ(address->url, c.url);
    } else {
      ASSERT_FALSE(address) << c.text;
      EXPECT_NE(address.error().message().find(c.error), std::string::npos)
          << c.text << ": " << address.error().message();
    }
  }
  EXPECT_TRUE(IsNetworkUrl("Tcp://x:1"));
  EXPECT_FALSE(IsNetworkUrl("/dev/ttyUSB0"));
  ErrorOr<NetworkAddress> v6 = ParseNetworkUrl("tcp://[::1]:4000");
  ASSERT_TRUE(v6);
  // The brackets belong to the URL only: the host is kept without them, while `url` still has
  // them.
  EXPECT_EQ(v6->host, "::1");
  EXPECT_EQ(v6->port, 4000);
  EXPECT_EQ(v6->protocol, NetworkAddress::Protocol::kTcp);
}

}  // namespace
}  // namespace krv

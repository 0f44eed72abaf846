/*
 * Runs the link's sampling calls against a scripted device and compares the result, the message
 * boxes, the bytes written and the output arguments. A typical case calls Fresh(), scripts the
 * expected command with its answer, makes the call and then looks at what is left on the line.
 * Time is read from the fixture's clock, so waits can be checked to the exact millisecond. Failed
 * commands are told apart by their box: too few bytes give a time-out, wrong bytes a response
 * error, an unwritten command a send error. ReadNotice and the argument guards fail without a box.
 */
#include <algorithm>
#include <functional>

#include "tests/support/link_fixture.h"

namespace krv::test {
namespace {

using Acquisition = ScriptedLinkTest;

// Lies outside the 0 to 2.45 range of converted values, so a slot still holding it was not
// written.
constexpr double kUntouched = -7.0;

// A sample block as the adapter sends it: tag, length field, `count` codes from `code`.
std::string Block(char tag, int length, int count, const std::function<std::uint16_t(int)>& code) {
  // Both the length field and the codes go high byte first: 0x8003 becomes 80 03. The length is
  // passed separately from `count`, so a case can announce more or less than it sends.
  std::string block = {tag, static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)};
  for (int k = 0; k < count; ++k) {
    block += static_cast<char>(code(k) >> 8);
    block += static_cast<char>(code(k) & 0xFF);
  }
  return block;
}

// Stays distinct and within 16 bits over the longest block: the last index, 16383, gives 65533. A
// skipped, repeated or byte-swapped sample therefore shows up as a wrong voltage.
std::uint16_t Ramp(int k) { return static_cast<std::uint16_t>(k * 4 + 1); }

TEST(AdRawToVolts, ScalesBy2p45Over65535) {
  EXPECT_EQ(AdRawToVolts(0x0000), 0.0);
  EXPECT_EQ(AdRawToVolts(0x8000), 1.2250186923018236);
  EXPECT_EQ(AdRawToVolts(0xFFFF), 2.45);
}

TEST_F(Acquisition, StartSendsTgOrTeByTriggerSourceAndAcceptsOnlyItsAnswer) {
  struct Case {
    int trigger;
    std::string command, accepted, refused;
    std::wstring name;
  };
  std::vector<Case> cases = {{0, "TG\r", "\x02\x01", "\x01\x02", L"TG"}};
  // Trigger sources 1 to 6 share one command, and its accepted answer is the refused one of source
  // 0. Each command is thus also tested against the answer that belongs to the other.
  for (int t = 1; t <= 6; ++t) cases.push_back({t, "TE\r", "\x01\x02", "\x02\x01", L"TE"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trigger);
    link.m_triggerSource = c.trigger;
    struct Outcome {
      Reply reply;
      std::string answer;
      BOOL result;
      std::vector<std::wstring> texts;
    };
    // One correct byte alone counts as a time-out, not as a wrong answer, because the status is
    // judged only once both bytes are in. The `s` suffix keeps zero bytes that a plain literal
    // would end at.
    const Outcome outcomes[] = {
        {Reply::kAnswer, c.accepted, TRUE, {}},
        {Reply::kAnswer, c.refused, FALSE, {ResponseErrorText(c.name)}},
        {Reply::kAnswer, "\x00\x00"s, FALSE, {ResponseErrorText(c.name)}},
        {Reply::kAnswer, c.accepted.substr(0, 1), FALSE, {TimeoutText(c.name)}},
        {Reply::kSilent, "", FALSE, {TimeoutText(c.name)}},
        {Reply::kRefuseWrite, "", FALSE, {SendErrorText(c.name)}},
    };
    for (const Outcome& o : outcomes) {
      Fresh();
      Script(c.command, o.reply, o.answer);
      EXPECT_EQ(link.StartSampling(), o.result) << Hex(o.answer);
      EXPECT_EQ(BoxTexts(), o.texts) << Hex(o.answer);
      EXPECT_EQ(device->written(), o.reply == Reply::kRefuseWrite ? "" : c.command);
    }
  }
  EXPECT_TRUE(device->Problems().empty()) << testing::PrintToString(device->Problems());
}

TEST_F(Acquisition, StopAcceptsOnlyTwoZeroBytes) {
  struct Outcome {
    Reply reply;
    std::string answer;
    BOOL result;
    std::vector<std::wstring> texts;
  };
  // The second byte matters too: 00 01 is refused although it starts like the accepted 00 00.
  const Outcome outcomes[] = {
      {Reply::kAnswer, "\x00\x00"s, TRUE, {}},
      {Reply::kAnswer, "\x00\x01"s, FALSE, {ResponseErrorText(L"HL")}},
      {Reply::kAnswer, "\x00"s, FALSE, {TimeoutText(L"HL")}},
      {Reply::kSilent, "", FALSE, {TimeoutText(L"HL")}},
  };
  for (const Outcome& o : outcomes) {
    Fresh();
    Script("HL\r", o.reply, o.answer);
    EXPECT_EQ(link.StopSampling(), o.result) << Hex(o.answer);
    EXPECT_EQ(BoxTexts(), o.texts) << Hex(o.answer);
    EXPECT_EQ(device->written(), "HL\r");
  }
}

TEST_F(Acquisition, AStopThatCannotBeWrittenShowsTheLineStatusFirst) {
  Fresh();
  device->HoldCts();  // output flow control keeps "HL\r" from going out
  const Millis start = clock.Now();
  EXPECT_FALSE(link.StopSampling());
  const std::vector<std::wstring> expected = {
      L"(1)CTS=1,DSR=0,RLSD=0,XOFF_H=0,XOFF_S=0,EOF=0,TXIM=0,INQUE=0,OUTQUE=0",
      L"(2)CTS=1,DSR=0,RLSD=0,XOFF_H=0,XOFF_S=0,EOF=0,TXIM=0,INQUE=0,OUTQUE=0",
      SendErrorText(L"HL"),
  };
  EXPECT_EQ(BoxTexts(), expected);
  // Only the last two RTS changes belong to the failed write, so they are counted from the end.
  // RTS drops when the 1000 ms write time-out expires and rises 500 ms later. The size check must
  // stop the test first, since size() - 2 would wrap around on a shorter list.
  const auto rts = device->rts();
  ASSERT_GE(rts.size(), 2u);
  EXPECT_EQ(rts[rts.size() - 2].at, start + 1000);  // after the write time-out
  EXPECT_FALSE(rts[rts.size() - 2].raised);
  EXPECT_EQ(rts.back().at, start + 1500);
  EXPECT_TRUE(rts.back().raised);
  EXPECT_EQ(device->written(), "");
}

TEST_F(Acquisition, NoticesAreReadWholeOrNotAtAll) {
  struct Case {
    const char* what;
    std::vector<ScriptedDevice::Chunk> chunks;
    BOOL result;
    unsigned char first, second;
    Millis elapsed;
  };
  // Each delay counts from the chunk before. With nothing received, the read gives up after one
  // 1000 ms time-out; with one byte in hand it waits for a second one. So 900 + 400 succeeds at
  // 1300 ms, while a lone byte at 100 ms fails at 2000 ms and leaves both outputs at 0xEE.
  const Case cases[] = {
      {"complete", {{0, "\x02\x03"}}, TRUE, 0x02, 0x03, 0},
      {"after a while", {{300, "\x02\x01"}}, TRUE, 0x02, 0x01, 300},
      {"silence", {}, FALSE, 0xEE, 0xEE, 1000},
      {"split by the time-out", {{900, "\x02"}, {400, "\x02"}}, TRUE, 0x02, 0x02, 1300},
      {"one byte, then silence", {{100, "\x02"}}, FALSE, 0xEE, 0xEE, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    device->SendInChunks(c.chunks);
    unsigned char first = 0xEE, second = 0xEE;
    const Millis start = clock.Now();
    EXPECT_EQ(link.ReadNotice(&first, &second), c.result);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
    EXPECT_EQ(clock.Now() - start, c.elapsed);
    // Silence is an ordinary result here, so even the failing cases must show no box.
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(device->written(), "");
  }
}

TEST_F(Acquisition, EveryMemoryLengthReadsItsWholeBlock) {
  // Pairs of memory length code and sample count; codes 4 and 5 both mean 16384 samples.
  const std::pair<int, int> lengths[] = {{0, 1024}, {1, 2048}, {2, 4096},
                                         {3, 8192}, {4, 16384}, {5, 16384}};
  for (int channel : {0, 1}) {
    for (auto [code, samples] : lengths) {
      SCOPED_TRACE(testing::Message() << "channel " << channel << " length " << code);
      Fresh();
      link.m_memoryLength = code;
      const std::string command = channel == 0 ? "BB0\r" : "BB1\r";
      // Two bytes more than the block: they are not part of the answer and stay unread.
      Script(command, Reply::kAnswer,
             Block(channel == 0 ? 0x20 : 0x21, 2 * samples + 3, samples, Ramp) + "\x55\x55");
      // One slot more than the longest block, so that volts[samples] exists for every length and
      // can show a write past the end.
      std::vector<double> volts(16385, kUntouched);
      EXPECT_TRUE(link.ReadSamples(channel, volts.data(), 16385));
      for (int k = 0; k < samples; ++k) ASSERT_EQ(volts[k], AdRawToVolts(Ramp(k))) << k;
      EXPECT_EQ(volts[samples], kUntouched);
      EXPECT_EQ(device->written(), command);
      EXPECT_EQ(device->Available(), 2u);
      char rest[2];
      // Takes the two trailing bytes off the line, where they would otherwise sit ahead of the
      // next case's block.
      link.ReceiveResponse(rest, 2);
      EXPECT_TRUE(BoxTexts().empty());
    }
  }
}

TEST_F(Acquisition, TheLengthFieldAndTheCapacityBoundTheConversion) {
  struct Case {
    const char* what;
    int length;          // the block's length field
    int sent;            // samples actually sent
    unsigned short capacity;
    int converted;
  };
  // The number converted is the smallest of the samples the length field announces, the memory
  // size and the capacity. The field counts its own three header bytes: 23 gives (23 - 3) / 2 =
  // 10, and 24 gives 10 as well, with the half sample dropped. Fields below 3 must give 0 and not
  // a negative count, and 0xFFFF announces 32766 samples but is held to 1024. None of these is an
  // error.
  const Case cases[] = {
      {"fewer samples than the memory", 2 * 10 + 3, 10, 2048, 10},
      {"odd length field", 2 * 10 + 4, 10, 2048, 10},
      {"length field below 3", 2, 0, 2048, 0},
      {"length field 0", 0, 0, 2048, 0},
      {"length field beyond the memory", 0xFFFF, 1024, 2048, 1024},
      {"capacity below the block", 2 * 1024 + 3, 1024, 100, 100},
      {"no capacity", 2 * 1024 + 3, 1024, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    link.m_memoryLength = 0;
    std::string block = Block(0x20, c.length, c.sent, Ramp);
    if (c.length == 2 * 10 + 4) block += '\x7F';  // the odd byte the length field counts
    Script("BB0\r", Reply::kAnswer, block);
    std::vector<double> volts(2048, kUntouched);
    const Millis start = clock.Now();
    EXPECT_TRUE(link.ReadSamples(0, volts.data(), c.capacity));
    EXPECT_EQ(clock.Now() - start, 0);  // a complete block needs no waiting
    for (int k = 0; k < c.converted; ++k) ASSERT_EQ(volts[k], AdRawToVolts(Ramp(k))) << k;
    for (int k = c.converted; k < 2048; ++k) ASSERT_EQ(volts[k], kUntouched) << k;
    EXPECT_TRUE(BoxTexts().empty());
    // The whole block leaves the line even if little of it is converted: with capacity 100, all
    // 2051 bytes are still consumed, so none can be taken for the next answer.
    EXPECT_EQ(device->Available(), 0u);
  }
}

TEST_F(Acquisition, ABlockAtTheTrueLineSpeedIsReadAcrossSeveralTimeouts) {
  link.m_memoryLength = 4;
  const std::string block = Block(0x21, 0x8003, 16384, Ramp);
  ASSERT_EQ(block.size(), 32771u);
  // About 11 520 bytes a second at 115200 baud, in 10 ms pieces.
  std::vector<ScriptedDevice::Chunk> chunks;
  // 32771 bytes in pieces of 115 make 285 chunks, the last one of 111 bytes, hence 2850 ms in all.
  // That is well beyond a single 1000 ms time-out, so the read must go on as long as bytes keep
  // coming.
  for (std::size_t at = 0; at < block.size(); at += 115) chunks.push_back({10, block.substr(at, 115)});
  device->Expect("BB1\r").AnswerInChunks(chunks);
  std::vector<double> volts(16384, kUntouched);
  const Millis start = clock.Now();
  EXPECT_TRUE(link.ReadSamples(1, volts.data(), 16384));
  EXPECT_EQ(clock.Now() - start, 10 * static_cast<Millis>(chunks.size()));
  EXPECT_GT(clock.Now() - start, 2800);
  EXPECT_EQ(volts[0], AdRawToVolts(Ramp(0)));
  EXPECT_EQ(volts[16383], AdRawToVolts(Ramp(16383)));
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(Acquisition, ABlockThatStopsShortIsATimeoutAndConvertsNothing) {
  struct Case {
    const char* what;
    Reply reply;
    std::string answer;
    std::wstring text;
  };
  // 2051 bytes: three of header and 1024 samples. The half block of 1027 bytes holds 512 complete
  // samples, yet none may reach the caller's buffer.
  const std::string full = Block(0x20, 2 * 1024 + 3, 1024, Ramp);
  const Case cases[] = {
      {"silence", Reply::kSilent, "", TimeoutText(L"BBn")},
      {"the tag only", Reply::kAnswer, full.substr(0, 1), TimeoutText(L"BBn")},
      {"half a block", Reply::kAnswer, full.substr(0, 1027), TimeoutText(L"BBn")},
      {"one byte short", Reply::kAnswer, full.substr(0, full.size() - 1), TimeoutText(L"BBn")},
      {"write refused", Reply::kRefuseWrite, "", SendErrorText(L"BBn")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    link.m_memoryLength = 0;
    Script("BB0\r", c.reply, c.answer);
    std::vector<double> volts(1024, kUntouched);
    EXPECT_FALSE(link.ReadSamples(0, volts.data(), 1024));
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{c.text});
    EXPECT_TRUE(std::all_of(volts.begin(), volts.end(), [](double v) { return v == kUntouched; }));
  }
}

TEST_F(Acquisition, AWrongChannelTagIsAResponseErrorNamingTheChannel) {
  // Each channel is answered with the other one's tag in an otherwise complete block. The box
  // names the actual command, unlike the time-out and send errors, which say "BBn".
  const std::tuple<int, char, std::wstring> cases[] = {{1, 0x20, L"BB1"}, {0, 0x21, L"BB0"}};
  for (const auto& [channel, tag, name] : cases) {
    Fresh();
    link.m_memoryLength = 0;
    Script(channel ? "BB1\r" : "BB0\r", Reply::kAnswer, Block(tag, 2051, 1024, Ramp));
    std::vector<double> volts(1024, kUntouched);
    EXPECT_FALSE(link.ReadSamples(channel, volts.data(), 1024));
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{ResponseErrorText(name)});
    EXPECT_EQ(volts[0], kUntouched);
  }
}

TEST_F(Acquisition, SingleSampleConvertsBothChannels) {
  struct Case {
    Reply reply;
    std::string answer;
    BOOL result;
    double ch0, ch1;
    std::vector<std::wstring> texts;
  };
  // The answer is a 0x12 tag and two codes, high byte first, channel 0 before channel 1. In the
  // four-byte case channel 0's code is complete, but both outputs must stay untouched.
  const Case cases[] = {
      {Reply::kAnswer, "\x12\x80\x00\xFF\xFF"s, TRUE, 1.2250186923018236, 2.45, {}},
      {Reply::kAnswer, "\x12\x00\x00\x00\x00"s, TRUE, 0.0, 0.0, {}},
      {Reply::kAnswer, "\x13\x80\x00\xFF\xFF"s, FALSE, kUntouched, kUntouched,
       {ResponseErrorText(L"CB2")}},
      {Reply::kAnswer, "\x12\x80\x00\xFF"s, FALSE, kUntouched, kUntouched, {TimeoutText(L"CB2")}},
      {Reply::kSilent, "", FALSE, kUntouched, kUntouched, {TimeoutText(L"CB2")}},
      {Reply::kRefuseWrite, "", FALSE, kUntouched, kUntouched, {SendErrorText(L"CB2")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.answer));
    Fresh();
    Script("CB2\r", c.reply, c.answer);
    double ch0 = kUntouched, ch1 = kUntouched;
    EXPECT_EQ(link.ReadSingleSample(&ch0, &ch1), c.result);
    EXPECT_EQ(ch0, c.ch0);
    EXPECT_EQ(ch1, c.ch1);
    EXPECT_EQ(BoxTexts(), c.texts);
    EXPECT_EQ(device->written(), c.reply == Reply::kRefuseWrite ? "" : "CB2\r");
  }
}

TEST_F(Acquisition, GuardsRefuseSilentlyWithoutTouchingTheLine) {
  device->Send("\x02\x03");  // a notice waiting: a refused ReadNotice must leave it there
  // This model is refused by all five calls, whatever their arguments.
  link.m_model = ADAPTER_KRV_AO10;
  link.m_memoryLength = 0;
  unsigned char first = 0, second = 0;
  double volts[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
  Fresh();
  EXPECT_FALSE(link.StartSampling());
  EXPECT_FALSE(link.StopSampling());
  EXPECT_FALSE(link.ReadNotice(&first, &second));
  EXPECT_FALSE(link.ReadSamples(0, volts, 4));
  EXPECT_FALSE(link.ReadSingleSample(&volts[0], &volts[1]));
  // From here the model is accepted, so each refusal has a single cause: first memory length code
  // 6, just past the last valid one, then, with the length valid again, channel 2.
  link.m_model = ADAPTER_KRV_MX10;
  link.m_memoryLength = 6;
  EXPECT_FALSE(link.ReadSamples(0, volts, 4));
  link.m_memoryLength = 0;
  EXPECT_FALSE(link.ReadSamples(2, volts, 4));
  EXPECT_EQ(device->written(), "");
  EXPECT_EQ(device->Available(), 2u);
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(volts[0], kUntouched);
}

}  // namespace
}  // namespace krv::test

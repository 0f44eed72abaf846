/*
 * Runs the D/A and GPIO calls of an adapter link against a scripted device and compares the
 * result, the bytes written and the message boxes with what each case expects. A case clears the
 * earlier traffic with Fresh, scripts one exchange if it expects any, makes the call and then
 * compares. The tests write m_model and m_portMode straight into the link, so a guard can be met
 * or missed without sending a mode command first.
 */
#include "tests/support/link_fixture.h"

namespace krv::test {
namespace {

using DaAndGpio = ScriptedLinkTest;

// The frame is DB, the channel digit, a space, the code with its high byte first, then CR: 4095 is
// 0x0FFF and goes out as 0F FF. The code 0x0D0D shows that bytes equal to the CR are sent as they
// are, so the frame is told by its length of seven and not by its first CR.
TEST_F(DaAndGpio, DaValueSendsTheCodeBytesRaw) {
  struct Case {
    int channel;
    unsigned int code;
    std::string sent;
  };
  // The s suffix matters: as a plain literal the frame for code 0 would end at its first zero
  // byte, after four characters.
  const Case cases[] = {
      {1, 4095, "\x44\x42\x31\x20\x0F\xFF\x0D"s},
      {0, 0, "\x44\x42\x30\x20\x00\x00\x0D"s},
      {0, 0x0D0D, "\x44\x42\x30\x20\x0D\x0D\x0D"s},
      {1, 0x12345, "\x44\x42\x31\x20\x23\x45\x0D"s},  // only the low 16 bits
  };
  for (AdapterModel model : {ADAPTER_KRV_MX10, ADAPTER_KRV_AO10}) {
    link.m_model = model;
    for (const Case& c : cases) {
      SCOPED_TRACE(Hex(c.sent));
      Fresh();
      Script(c.sent, Reply::kAnswer, "\x00\x00"s);
      EXPECT_TRUE(link.WriteDaValue(c.channel, c.code));
      EXPECT_EQ(device->written(), c.sent);
      EXPECT_TRUE(BoxTexts().empty());
    }
  }
  EXPECT_TRUE(device->Problems().empty()) << testing::PrintToString(device->Problems());
}

// The box says DB although DB1 was sent. One status byte of the two counts as a time-out, while a
// complete status other than 00 00 is a response error.
TEST_F(DaAndGpio, DaFailuresAreNamedDb) {
  const std::tuple<Reply, std::string, std::wstring> cases[] = {
      {Reply::kAnswer, "\x00\x01"s, ResponseErrorText(L"DB")},
      {Reply::kAnswer, "\x00"s, TimeoutText(L"DB")},
      {Reply::kSilent, "", TimeoutText(L"DB")},
      {Reply::kRefuseWrite, "", SendErrorText(L"DB")},
  };
  for (const auto& [reply, answer, text] : cases) {
    Fresh();
    Script("DB1 \x01\x02\r", reply, answer);
    EXPECT_FALSE(link.WriteDaValue(1, 0x0102));
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{text});
  }
}

TEST_F(DaAndGpio, DaGuardsSendNothing) {
  Fresh();
  link.m_model = ADAPTER_KRV_AI10;
  EXPECT_FALSE(link.WriteDaValue(0, 100));
  // Back to a model that has the D/A side, so the channel alone can be the reason for the next two
  // refusals.
  link.m_model = ADAPTER_KRV_MX10;
  EXPECT_FALSE(link.WriteDaValue(2, 100));
  EXPECT_FALSE(link.WriteDaValue(-1, 100));
  EXPECT_EQ(device->written(), "");
  EXPECT_TRUE(BoxTexts().empty());
}

// Ports 0 to 3 go out as the letters A to D, and modes 1 and 2 let the command through. A level
// other than zero is sent as 1, so 7 on port 1 gives PB1 and -1 on port 2 gives PC1.
TEST_F(DaAndGpio, OutputGoesOnlyToPortsInAnOutputMode) {
  struct Case {
    unsigned int port;
    PortMode mode;
    int level;
    std::string sent;  // empty: refused without traffic
  };
  const Case cases[] = {
      {0, 0, 1, ""},       {0, 3, 1, ""},       {0, 1, 1, "PA1\r"}, {0, 2, 0, "PA0\r"},
      {1, 2, 7, "PB1\r"},  {1, 0, 1, ""},       {1, 1, 0, "PB0\r"}, {2, 1, -1, "PC1\r"},
      {2, 0, 0, ""},       {3, 2, 0, "PD0\r"},  {3, 1, 1, "PD1\r"}, {4, 1, 1, ""},
      {99, 2, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "port " << c.port << " mode " << c.mode << " level " << c.level);
    Fresh();
    // Ports 4 and 99 are there to be refused by number; they have no mode to set, and indexing
    // with them would write outside the array.
    if (c.port < 4) link.m_portMode[c.port] = c.mode;
    if (!c.sent.empty()) Script(c.sent, Reply::kAnswer, "\x00\x00"s);
    EXPECT_EQ(link.SetPortOutput(c.port, c.level), c.sent.empty() ? FALSE : TRUE);
    EXPECT_EQ(device->written(), c.sent);
    EXPECT_TRUE(BoxTexts().empty());
  }
}

// Unlike DB, these boxes carry the port letter and the level: PD0.
TEST_F(DaAndGpio, OutputFailuresNameTheCommand) {
  link.m_portMode[3] = PORT_MODE_PUSH_PULL;
  const std::tuple<Reply, std::string, std::wstring> cases[] = {
      {Reply::kAnswer, "\x01\x00"s, ResponseErrorText(L"PD0")},
      {Reply::kSilent, "", TimeoutText(L"PD0")},
      {Reply::kRefuseWrite, "", SendErrorText(L"PD0")},
  };
  for (const auto& [reply, answer, text] : cases) {
    Fresh();
    Script("PD0\r", reply, answer);
    EXPECT_FALSE(link.SetPortOutput(3, 0));
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{text});
  }
}

// An accepted answer is 13h and then the reading, high byte first: 02 00 is 512, and 512 / 1023 *
// 2.43 is about 1.216 V. Another first byte is a response error, and two bytes of the three are a
// time-out.
TEST_F(DaAndGpio, PortVoltageIsTheRawReadingScaledBy2p43Over1023) {
  struct Case {
    Reply reply;
    std::string answer;
    BOOL result;
    double volts;
    std::vector<std::wstring> texts;
  };
  // No reading can scale to a negative voltage, so -1 still being there proves that a failed call
  // left the output alone.
  constexpr double kUntouched = -1.0;
  const Case cases[] = {
      {Reply::kAnswer, "\x13\x03\xFF"s, TRUE, 2.43, {}},
      {Reply::kAnswer, "\x13\x00\x00"s, TRUE, 0.0, {}},
      {Reply::kAnswer, "\x13\x02\x00"s, TRUE, 1.2161876832844576, {}},
      {Reply::kAnswer, "\x13\x00\x01"s, TRUE, 0.0023753665689149562, {}},
      {Reply::kAnswer, "\x13\xFF\xFF"s, TRUE, 65535 * (1.0 / 1023) * 2.43, {}},  // no mask
      {Reply::kAnswer, "\x00\x02\x00"s, FALSE, kUntouched, {ResponseErrorText(L"CB3")}},
      {Reply::kAnswer, "\x13\x02"s, FALSE, kUntouched, {TimeoutText(L"CB3")}},
      {Reply::kSilent, "", FALSE, kUntouched, {TimeoutText(L"CB3")}},
      {Reply::kRefuseWrite, "", FALSE, kUntouched, {SendErrorText(L"CB3")}},
  };
  link.m_portMode[0] = PORT_MODE_ANALOG;
  for (const Case& c : cases) {
    SCOPED_TRACE(Hex(c.answer));
    Fresh();
    Script("CB3\r", c.reply, c.answer);
    double volts = kUntouched;
    EXPECT_EQ(link.ReadPortVoltage(&volts), c.result);
    // This compares doubles exactly, so a change in the order of the multiplications can fail here
    // by the last bit.
    EXPECT_EQ(volts, c.volts);
    EXPECT_EQ(BoxTexts(), c.texts);
  }
}

TEST_F(DaAndGpio, PortVoltageNeedsPortAInAdMode) {
  for (PortMode mode : {PORT_MODE_INPUT, PORT_MODE_OPEN_DRAIN, PORT_MODE_PUSH_PULL}) {
    Fresh();
    link.m_portMode[0] = mode;
    double volts = -1.0;
    EXPECT_FALSE(link.ReadPortVoltage(&volts));
    EXPECT_EQ(volts, -1.0);
    EXPECT_EQ(device->written(), "");
    EXPECT_TRUE(BoxTexts().empty());
  }
}

// The port goes out as a digit here, not as a letter, and the answer is one byte without a status.
// Since no byte value can signal an error, A5h is simply the value read.
TEST_F(DaAndGpio, InputIsReadOnlyFromPortsInInputModeAndAnyByteIsAnAnswer) {
  struct Case {
    unsigned int port;
    PortMode mode;
    std::string sent;
  };
  const Case cases[] = {
      {0, 0, "QP0\r"}, {1, 0, "QP1\r"}, {2, 0, "QP2\r"}, {3, 0, "QP3\r"},
      {2, 1, ""},      {0, 3, ""},      {3, 2, ""},      {4, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "port " << c.port << " mode " << c.mode);
    Fresh();
    if (c.port < 4) link.m_portMode[c.port] = c.mode;
    if (!c.sent.empty()) Script(c.sent, Reply::kAnswer, "\xA5");
    unsigned char value = 0;
    EXPECT_EQ(link.ReadPortInput(c.port, &value), c.sent.empty() ? FALSE : TRUE);
    EXPECT_EQ(value, c.sent.empty() ? 0 : 0xA5);
    EXPECT_EQ(device->written(), c.sent);
    EXPECT_TRUE(BoxTexts().empty());
  }
  Fresh();
  Script("QP2\r", Reply::kSilent);
  link.m_portMode[2] = PORT_MODE_INPUT;
  // A preset other than zero shows that the time-out does not clear the caller's variable.
  unsigned char value = 0x5A;
  EXPECT_FALSE(link.ReadPortInput(2, &value));
  EXPECT_EQ(value, 0x5A);
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{TimeoutText(L"QP2")});
}

// Port 0 takes modes 0 to 3 and the others 0 to 2, so mode 3 sends GA3 on port 0 and nothing on
// port 1. The loop runs one step past both ends of the wider range.
TEST_F(DaAndGpio, ModeCommandsAndTheCachedModeChangeOnlyOnAcceptance) {
  const char letters[] = "ABCD";
  for (unsigned int port = 0; port < 4; ++port) {
    for (int mode = -1; mode <= 4; ++mode) {
      const bool valid = mode >= 0 && mode <= (port == 0 ? 3 : 2);
      const std::string command = valid ? std::string{'G', letters[port], char('0' + mode), '\r'} : "";
      SCOPED_TRACE(testing::Message() << "port " << port << " mode " << mode);
      Fresh();
      // 9 is not a mode the loop asks for, so it tells a stored mode from one left as it was.
      link.m_portMode[port] = 9;
      if (valid) Script(command, Reply::kAnswer, "\x00\x00"s);
      EXPECT_EQ(link.SetPortMode(port, mode), valid ? TRUE : FALSE);
      EXPECT_EQ(link.m_portMode[port], valid ? mode : 9);
      EXPECT_EQ(device->written(), command);
      EXPECT_TRUE(BoxTexts().empty());
    }
  }
  Fresh();
  EXPECT_FALSE(link.SetPortMode(4, 0));
  EXPECT_EQ(device->written(), "");
  EXPECT_TRUE(device->Problems().empty()) << testing::PrintToString(device->Problems());
}

TEST_F(DaAndGpio, ARefusedModeKeepsThePreviousOne) {
  const std::tuple<Reply, std::string, std::wstring> cases[] = {
      {Reply::kAnswer, "\x00\x01"s, ResponseErrorText(L"GA3")},
      {Reply::kAnswer, "\x00"s, TimeoutText(L"GA3")},
      {Reply::kSilent, "", TimeoutText(L"GA3")},
      {Reply::kRefuseWrite, "", SendErrorText(L"GA3")},
  };
  for (const auto& [reply, answer, text] : cases) {
    Fresh();
    // Set again for each outcome, so a mode wrongly stored by one case cannot affect the next.
    link.m_portMode[0] = PORT_MODE_OPEN_DRAIN;
    Script("GA3\r", reply, answer);
    EXPECT_FALSE(link.SetPortMode(0, 3));
    EXPECT_EQ(link.m_portMode[0], PORT_MODE_OPEN_DRAIN);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{text});
  }
}

}  // namespace
}  // namespace krv::test

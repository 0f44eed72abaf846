// Connect with the real port finder (libKrvmx10.so beside the program, reading the registry
// of a fresh KRV_ROOT) and a scripted adapter under the name the finder reports.
#include <filesystem>

#include "platform/core/cause.h"
#include "platform/core/loader.h"
#include "platform/core/registry.h"
#include "platform/core/serial.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/runtime.h"
#include "tests/support/link_fixture.h"

namespace krv::test {
namespace {

const std::wstring kLoadFailed =
    L"Krvmx10.dll のロードに失敗しました。\r\nアプリケーションを終了します。";
const std::wstring kOpenFailed = L"ポートのオープンに失敗しました。\r\nアプリケーションを終了します。";

// The adapter's serial driver as the handheld lists it once loaded.
void ListDriver(const std::wstring& pnpId, const std::wstring& name) {
  // Creating a key that exists opens it, and setting a value replaces the old one, so a later call
  // can turn the listed driver into another. A failing ASSERT leaves only this helper; the calling
  // test goes on.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"Drivers\\Active\\14", 0, nullptr, 0,
                           KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  for (auto [value, text] : {std::pair{L"PnpId", pnpId}, std::pair{L"Name", name}}) {
    // The size is in bytes and includes the terminating zero: "COM4:" counts as 6 characters.
    ASSERT_EQ(RegSetValueEx(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  RegCloseKey(key);
}

// 40 bytes of identification: `text`, then zero bytes.
std::string Identification(const std::string& text) {
  std::string answer = text;
  // Pads shorter texts with zero bytes and would cut longer ones at 40, so rows that need more
  // than 40 bytes build their string directly.
  answer.resize(40, '\0');
  return answer;
}

// Prepares a start-up without opening the port, since Connect has to find and open it itself. The
// driver listed in the registry and the device registered as COM4: must agree, or the finder
// reports a port with no device behind it. Members are destroyed in reverse order, so the link
// goes before the queue, the clock and the temporary root it works on.
class ConnectTest : public testing::Test {
 protected:
  void SetUp() override {
    RegisterAppStrings();
    ListDriver(L"VELMOR_DEVICES-KRV-MX10", L"COM4:");
    RegisterSerialDevice(L"COM4:", device);
  }
  void TearDown() override {
    link.ClosePort();
    UnregisterSerialDevice(L"COM4:");
    // An empty path brings back the normal library lookup, so a directory set by one test does not
    // reach the next.
    SetLibraryDirectoryForTesting({});
  }

  TempRoot root;
  ScopedVirtualClock clock{0};
  ui::ScopedUi ui;  // a fresh message queue, emptied again at the end
  MessageBoxRecorder boxes;
  std::shared_ptr<ScriptedDevice> device = std::make_shared<ScriptedDevice>();
  CAdapterLink link;
  // Neither output starts at a value Connect stores: port number 0 is a real result, that of
  // COM0:, so -1 marks "not written".
  int portNumber = -1;
  AdapterModel model = -1;
};

TEST_F(ConnectTest, ResetsIdentifiesAndSwitchesTheAdapter) {
  // RS is expected without an answer; Connect goes on to QU by itself. Only QU and RM1 are
  // answered, with the identification and a two-byte status.
  device->Expect("RS\r");
  device->Expect("QU\r").Answer(Identification("KRV-AI10 Ver 1.00"));
  device->Expect("RM1\r").Answer("\x00\x00"s);
  EXPECT_TRUE(link.Connect(&portNumber, &model));
  EXPECT_EQ(portNumber, 4);
  EXPECT_EQ(link.m_portNumber, 4);
  EXPECT_EQ(model, ADAPTER_KRV_AI10);
  EXPECT_EQ(link.m_model, ADAPTER_KRV_AI10);
  EXPECT_STREQ(link.m_portName, L"COM4:");
  EXPECT_EQ(device->written(), "RS\rQU\rRM1\r");
  EXPECT_TRUE(device->Problems().empty()) << testing::PrintToString(device->Problems());
  EXPECT_TRUE(boxes.texts().empty());
  EXPECT_FALSE(QuitPosted());
  // Must hold before the settings are dereferenced on the next line.
  ASSERT_TRUE(device->settings());
  EXPECT_EQ(device->settings()->baudRate, 115200u);

  link.Disconnect();
  EXPECT_EQ(link.m_hPort, nullptr);
  EXPECT_EQ(device->closes(), 1);
  EXPECT_EQ(device->written(), "RS\rQU\rRM1\r");  // nothing sent on the way out
}

// What an earlier run that was cut off left on its way (the rest of a block, the end of a run)
// still arrives after "RS": it is read and dropped until the line has been quiet for 20 ms, so
// "QU" and "RM1" get their own answers; a line that never goes quiet is left after a bounded
// amount, and "QU" then fails on what it reads.
TEST_F(ConnectTest, WhatStillArrivesAfterTheResetIsDroppedUntilTheLineIsQuiet) {
  using Chunks = std::vector<ScriptedDevice::Chunk>;
  // A block's tail as a USB converter hands it on: 57 bytes every 5 ms.
  Chunks blockTail;
  for (int i = 0; i < 40; ++i) blockTail.push_back({i == 0 ? 0 : 5, std::string(57, '\x5A')});
  Chunks babble;  // 100 bytes a millisecond for 0.7 s, more than twice the longest block
  for (int i = 0; i < 700; ++i) babble.push_back({1, std::string(100, 'x')});
  struct Case {
    const char* what;
    Chunks leftover;
    BOOL result;
    std::vector<std::wstring> texts;
    Millis within;  // the connect's time on the clock at most
  };
  const Case cases[] = {
      {"nothing", {}, TRUE, {}, 100},
      {"the rest of a block", blockTail, TRUE, {}, 400},
      {"a run's end: notice, then HL's status", {{0, "\x02\x03"s}, {1, "\x00\x00"s}}, TRUE, {}, 100},
      {"bytes 19 ms apart", {{2, "ab"}, {19, "cd"}, {19, "ef"}}, TRUE, {}, 150},
      {"a line that never goes quiet", babble, FALSE, {ResponseErrorText(L"QU")}, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui::ScopedUi start;
    boxes.clear();
    link.ClosePort();
    device = std::make_shared<ScriptedDevice>();
    RegisterSerialDevice(L"COM4:", device);
    device->Expect("RS\r").AnswerInChunks(c.leftover);
    // Without the line going quiet the adapter never hears "QU" whole: it stays silent.
    device->Expect("QU\r");
    if (c.result) device->Answer(Identification("KRV-MX10"));
    if (c.result) device->Expect("RM1\r").Answer("\x00\x00"s);
    const Millis began = clock.Now();
    EXPECT_EQ(link.Connect(&portNumber, &model), c.result);
    EXPECT_LE(clock.Now() - began, c.within);
    EXPECT_EQ(boxes.texts(), c.texts);
    EXPECT_EQ(device->written(), c.result ? "RS\rQU\rRM1\r" : "RS\rQU\r");
    EXPECT_TRUE(device->Problems().empty()) << testing::PrintToString(device->Problems());
    EXPECT_FALSE(QuitPosted());
  }
}

TEST_F(ConnectTest, TheModelIsTheFirstNameFoundBeforeAnyZeroByteWithinWhatArrived) {
  struct Case {
    const char* what;
    std::string answer;
    AdapterModel model;  // -1: no model named
  };
  // Names are tried in a fixed order, so MX10 wins even where AI10 stands earlier in the text.
  // Only the first 40 bytes count: 32 filler bytes leave room for all 8 of the name, while 36
  // leave just "KRV-". An answer shorter than 40 bytes is still searched, here with the 8 bytes of
  // "KRV-AO10".
  const Case cases[] = {
      {"plain", Identification("KRV-MX10"), ADAPTER_KRV_MX10},
      {"D/A model", Identification("KRV-AO10"), ADAPTER_KRV_AO10},
      {"after a prefix", Identification("\x01\x7F#KRV-AO10"), ADAPTER_KRV_AO10},
      {"MX10 searched first", Identification("KRV-AI10/KRV-MX10"), ADAPTER_KRV_MX10},
      {"a zero byte hides the name", Identification("ID"s + '\0' + "KRV-AI10"), -1},
      {"no known name", Identification("KRV-XX10"), -1},
      {"40 bytes, no zero, name inside", std::string(32, 'x') + "KRV-MX10", ADAPTER_KRV_MX10},
      {"40 bytes, no zero, name past them", std::string(36, 'x') + "KRV-MX10", -1},
      {"a short answer", "KRV-AO10", ADAPTER_KRV_AO10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui::ScopedUi start;  // each case a start-up of its own, on an empty queue
    boxes.clear();
    link.ClosePort();
    // A new device under the same name keeps unread bytes and script remains of the previous row
    // out of this one. The port is closed first because the link still holds the old device.
    device = std::make_shared<ScriptedDevice>();
    RegisterSerialDevice(L"COM4:", device);
    device->Expect("RS\r");
    device->Expect("QU\r").Answer(c.answer);
    if (c.model >= 0) device->Expect("RM1\r").Answer("\x00\x00"s);
    // Two different marks, so that a failed identification can be seen to leave both the link's
    // model and the caller's as they were.
    link.m_model = 1;
    model = 7;
    EXPECT_EQ(link.Connect(&portNumber, &model), c.model >= 0 ? TRUE : FALSE);
    EXPECT_EQ(link.m_model, c.model >= 0 ? c.model : 1);
    EXPECT_EQ(model, c.model >= 0 ? c.model : 7);
    EXPECT_EQ(boxes.texts(), c.model >= 0 ? std::vector<std::wstring>{}
                                          : std::vector<std::wstring>{ResponseErrorText(L"QU")});
    EXPECT_EQ(device->written(), c.model >= 0 ? "RS\rQU\rRM1\r" : "RS\rQU\r");
    EXPECT_FALSE(QuitPosted());
    EXPECT_NE(link.m_hPort, nullptr);  // the port stays open
    EXPECT_NE(link.m_hPort, INVALID_HANDLE_VALUE);
  }
}

TEST_F(ConnectTest, EveryFailureShowsItsMessageAndOnlyTheEarlyOnesEndTheProgram) {
  enum class Setup { kNone, kNoLibrary, kNoExport, kNoAdapter, kPortBusy };
  // The defaults describe a failed Connect on COM4: with no message, no quit and a closed port,
  // and a row names only what differs. Designated initializers must keep the order of the fields.
  struct Case {
    const char* what;
    Setup setup = Setup::kNone;
    // No value means no limit. A budget of 0 refuses RS, 3 lets "RS\r" through and refuses QU, and
    // 6 lets "RS\rQU\r" through and refuses RM1.
    std::optional<std::size_t> budget = {};  // bytes the adapter takes before refusing
    // Requests with their answers; a request without a value is expected but met with silence.
    std::vector<std::pair<std::string, std::optional<std::string>>> script = {};
    BOOL result = FALSE;
    std::vector<std::wstring> texts = {};
    bool quit = false;
    bool open = false;  // the port is open afterwards
    std::string written = {};
    int portNumber = 4;
    std::string cause = {};  // the start of the line on stderr; empty: none
  };
  const std::string id = Identification("KRV-MX10");
  // Rows follow the steps of Connect. Failures up to and including RS post a quit and leave no
  // port open. From QU on the port stays open and the program runs. A refused RM1 shows its error,
  // yet Connect returns TRUE.
  const Case cases[] = {
      {.what = "library missing",
       .setup = Setup::kNoLibrary,
       .texts = {kLoadFailed},
       .quit = true,
       .portNumber = -1,
       .cause = "the port finder Krvmx10.dll (libKrvmx10.so) cannot be loaded"},
      {.what = "export missing",
       .setup = Setup::kNoExport,
       .texts = {kLoadFailed},
       .quit = true,
       .portNumber = -1,
       .cause = "the port finder Krvmx10.dll (libKrvmx10.so) lacks Krvmx10FindComPort"},
      {.what = "no adapter: COM0:",
       .setup = Setup::kNoAdapter,
       .texts = {kOpenFailed},
       .quit = true,
       .portNumber = 0,
       .cause = "no adapter is attached: plug one in and run `krvctl attach TTY`, or start "
                "`krvsim`"},
      {.what = "port busy", .setup = Setup::kPortBusy, .texts = {kOpenFailed}, .quit = true},
      {.what = "RS not written",
       .budget = 0,
       .texts = {SendErrorText(L"RS")},
       .quit = true,
       .cause = "cannot write \"RS\" to COM4:"},
      {.what = "QU not written",
       .budget = 3,
       .script = {{"RS\r", {}}},
       .texts = {SendErrorText(L"QU")},
       .open = true,
       .written = "RS\r",
       .cause = "cannot write \"QU\" to COM4:"},
      {.what = "no identification",
       .script = {{"RS\r", {}}, {"QU\r", {}}},
       .texts = {TimeoutText(L"QU")},
       .open = true,
       .written = "RS\rQU\r",
       .cause = "the adapter on COM4: does not answer \"QU\" at 115200 baud 8N1 with RTS/CTS "
                "flow control"},
      {.what = "RM1 not written",
       .budget = 6,
       .script = {{"RS\r", {}}, {"QU\r", id}},
       .texts = {SendErrorText(L"RM1")},
       .open = true,
       .written = "RS\rQU\r",
       .cause = "cannot write \"RM1\" to COM4:"},
      {.what = "no RM1 status",
       .script = {{"RS\r", {}}, {"QU\r", id}, {"RM1\r", {}}},
       .texts = {TimeoutText(L"RM1")},
       .open = true,
       .written = "RS\rQU\rRM1\r",
       .cause = "the adapter on COM4: does not answer \"RM1\""},
      {.what = "half an RM1 status",
       .script = {{"RS\r", {}}, {"QU\r", id}, {"RM1\r", "\x00"s}},
       .texts = {TimeoutText(L"RM1")},
       .open = true,
       .written = "RS\rQU\rRM1\r",
       .cause = "the adapter on COM4: does not answer \"RM1\""},
      {.what = "RM1 refused",
       .script = {{"RS\r", {}}, {"QU\r", id}, {"RM1\r", "\x00\x01"s}},
       .result = TRUE,
       .texts = {ResponseErrorText(L"RM1")},
       .open = true,
       .written = "RS\rQU\rRM1\r"},
  };
  // The library that lacks the export is there, so its row fails on the export, not the file.
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(KRV_PORTFIND_NOEXPORT_DIR) / "libKrvmx10.so"));
  const std::filesystem::path empty = root.path() / "no-libraries";
  std::filesystem::create_directories(empty);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui::ScopedUi start;  // each case a start-up of its own, on an empty queue
    boxes.clear();
    // A link of its own for each row, so the port number checked below starts at 0 and no state
    // carries over.
    CAdapterLink one;
    device = std::make_shared<ScriptedDevice>();
    RegisterSerialDevice(L"COM4:", device);
    SetLibraryDirectoryForTesting(c.setup == Setup::kNoLibrary  ? empty
                                  : c.setup == Setup::kNoExport ? KRV_PORTFIND_NOEXPORT_DIR
                                                                : std::filesystem::path());
    // Written again for each row because the registry outlives the loop's round; otherwise the
    // foreign driver of the "no adapter" row would also hide the adapter from the rows after it.
    ListDriver(c.setup == Setup::kNoAdapter ? L"OTHER_DEVICES-MODEM" : L"VELMOR_DEVICES-KRV-MX10",
               L"COM4:");
    // Opened before Connect and with share mode 0, so the link's own attempt to open COM4: fails.
    HANDLE holder = c.setup == Setup::kPortBusy
                        ? CreateFile(L"COM4:", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     OPEN_EXISTING, 0, nullptr)
                        : INVALID_HANDLE_VALUE;
    device->TakeAtMost(c.budget);
    for (const auto& [request, answer] : c.script) {
      device->Expect(request);
      if (answer) device->Answer(*answer);
    }
    portNumber = -1;
    std::vector<std::string> causes;
    SetCauseReporter([&](const std::string& text) { causes.push_back(text); });
    EXPECT_EQ(one.Connect(&portNumber, &model), c.result);
    // The reporter refers to `causes`, a local of this round, so it is removed before that vector
    // goes away.
    SetCauseReporter({});
    // Silence is demanded only of rows that neither quit nor name a cause, such as the refused
    // RM1. A named cause must be the only report and is compared by its beginning.
    if (c.cause.empty() && !c.quit) {
      EXPECT_TRUE(causes.empty()) << testing::PrintToString(causes);
    } else if (!c.cause.empty()) {
      ASSERT_EQ(causes.size(), 1u);
      EXPECT_TRUE(causes[0].starts_with(c.cause)) << causes[0];
    }
    EXPECT_EQ(boxes.texts(), c.texts);
    for (const auto& box : boxes.boxes()) EXPECT_EQ(box.type, MB_OK);
    EXPECT_EQ(QuitPosted(), c.quit);
    EXPECT_EQ(QuitExitCode(), c.quit ? 1 : 0) << "a failed start-up ends with a failure";
    // A closed port can show as a null handle or as INVALID_HANDLE_VALUE, so both count as not
    // open.
    EXPECT_EQ(one.m_hPort != nullptr && one.m_hPort != INVALID_HANDLE_VALUE, c.open);
    EXPECT_EQ(device->written(), c.written);
    EXPECT_EQ(portNumber, c.portNumber);
    // When the finder never ran, the caller's -1 is untouched and the link's own number is still
    // 0.
    EXPECT_EQ(one.m_portNumber, c.portNumber < 0 ? 0 : c.portNumber);
    one.ClosePort();
    if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
    EXPECT_TRUE(device->Problems().empty()) << testing::PrintToString(device->Problems());
  }
}

}  // namespace
}  // namespace krv::test

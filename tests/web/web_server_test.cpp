// The web display on the loopback address: its page and WebSocket, the updates a viewer draws,
// taps from a viewer driving KRVMX10 (headless, in step with the test, against the in-process
// simulated adapter), and who is refused.
#include "platform/backend/web_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "app/ad/ad_resource.h"
#include "app/res/resource.h"
#include "app/shell/krvmx10.h"
#include "platform/backend/displays.h"
#include "platform/backend/test_driver.h"
#include "platform/backend/web_protocol.h"
#include "platform/core/clock.h"
#include "platform/gfx/image.h"
#include "sim/inprocess_adapter.h"
#include "tests/support/temp_root.h"
#include "tests/web/web_client.h"

namespace krv::test {
namespace {

// Its 21 characters pass CheckWebToken and need no escaping, so the tests can paste it into a
// query string as it is.
constexpr char kToken[] = "test-token-0123456789";

// A condition that another thread makes true, waited for with a deadline.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::seconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the deadline, so one that already holds succeeds at once. It
  // runs on the test's thread again and again until it holds, so it has to be cheap and harmless
  // to repeat.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// Scheme, host and port all count: AWebSocketFromAnotherOriginIsRefused changes one at a time and
// gets 403 for each.
std::string Origin(std::uint16_t port) { return "http://127.0.0.1:" + std::to_string(port); }

std::unique_ptr<WebServer> StartServer(WebServerOptions options = {}) {
  // An empty token would make the server generate one, and the tests could not put it in their
  // targets.
  if (options.token.empty()) options.token = kToken;
  auto started = WebServer::Start(options);
  std::unique_ptr<WebServer> server = started ? started.ReleaseValue() : nullptr;
  // ASSERT_ macros need a function that returns void, so a failed start is only recorded here and
  // nullptr goes back. The caller must stop on it before using the server.
  EXPECT_NE(server, nullptr) << ErrorMessageOf(started);
  return server;
}

// --- What travels on the WebSocket ---

TEST(WebProtocol, ChangedAreasJoinTilesIntoRectangles) {
  constexpr int T = web::kTileSize;
  struct Case {
    const char* what;
    std::vector<Point> changed;
    std::vector<Rect> areas;
  };
  // Rectangles are left, top, right, bottom, with right and bottom outside the area. The numbers
  // fit tiles of 16 pixels: x = 17 lies in the second column, and the corner pixel gives 239 / 16
  // = 14 and 319 / 16 = 19. Order counts in the comparison: upper rows first, then left to right.
  const std::vector<Case> cases = {
      {"nothing changed", {}, {}},
      {"one pixel: its tile", {{17, 3}}, {{T, 0, 2 * T, T}}},
      {"two tiles side by side: one run", {{1, 1}, {T + 1, 1}}, {{0, 0, 2 * T, T}}},
      {"two tiles apart: two runs", {{1, 1}, {3 * T, 1}}, {{0, 0, T, T}, {3 * T, 0, 4 * T, T}}},
      {"a 2 x 2 block: one rectangle",
       {{1, 1}, {T + 1, 1}, {1, T + 1}, {T + 1, T + 1}},
       {{0, 0, 2 * T, 2 * T}}},
      {"runs of different widths stay apart",
       {{1, 1}, {T + 1, 1}, {1, T + 1}},
       {{0, 0, 2 * T, T}, {0, T, T, 2 * T}}},
      {"the bottom right corner", {{239, 319}}, {{14 * T, 19 * T, 240, 320}}},
  };
  const Surface before(240, 320, 0xFFFFFF);
  for (const Case& c : cases) {
    // A fresh copy for each case, so the pixels changed by one do not show up in the next.
    Surface now = before;
    for (Point p : c.changed) now.row(p.y)[p.x] = 0x123456;
    EXPECT_EQ(web::ChangedAreas(before, now), c.areas) << c.what;
  }
  // 20 pixels make one full tile and one of 4, so the expected area must stop at 20 and not at 2 *
  // T.
  Surface small(20, 20);
  Surface changed = small;
  changed.row(19)[19] = 1;
  const std::vector<Rect> corner = {{T, T, 20, 20}};
  EXPECT_EQ(web::ChangedAreas(small, changed), corner) << "partial tiles at the edges";
}

TEST(WebProtocol, AnUpdateRedrawsItsAreas) {
  Surface before(240, 320, 0xFFFFFF);
  Surface now = before;
  // The colour changes with x, so pixels sent in the wrong place would show. The stroke covers
  // tile columns 1 to 3 of row 6 and the single pixel below lies in column 14 of row 18, which
  // makes two separate areas in one message.
  for (int x = 20; x < 60; ++x) now.row(100)[x] = MakePixel(x, 200, 7);
  now.row(300)[230] = 0x0000FF;
  std::vector<Rect> areas = web::ChangedAreas(before, now);
  ASSERT_EQ(areas.size(), 2u);
  // Drawing starts from the old screen, so the comparison also proves that ApplyUpdate leaves
  // everything outside the areas alone.
  Surface drawn = before;
  ASSERT_TRUE(ApplyUpdate(web::EncodeUpdate(now, areas), drawn));
  EXPECT_TRUE(drawn == now);
}

TEST(WebProtocol, InputMessages) {
  using ui::InputKind;
  struct Case {
    const char* message;
    std::optional<ui::InputEvent> event;
  };
  // Points must lie within 240 x 320, so 239 and 319 are the last good values and 240 and 320 the
  // first bad ones. Letters arrive as typed and become the upper-case key code. In "keydown"
  // followed by two spaces, the first space separates and the second is the key.
  const std::vector<Case> cases = {
      {"down 10 20", ui::InputEvent{.kind = InputKind::kStylusDown, .point = {10, 20}}},
      {"move 239 319", ui::InputEvent{.kind = InputKind::kStylusMove, .point = {239, 319}}},
      {"up 0 0", ui::InputEvent{.kind = InputKind::kStylusUp, .point = {0, 0}}},
      {"keydown Enter", ui::InputEvent{.kind = InputKind::kKeyDown, .key = VK_RETURN}},
      {"keyup Escape", ui::InputEvent{.kind = InputKind::kKeyUp, .key = VK_ESCAPE}},
      {"keydown a", ui::InputEvent{.kind = InputKind::kKeyDown, .key = 'A'}},
      {"keydown 7", ui::InputEvent{.kind = InputKind::kKeyDown, .key = '7'}},
      {"keydown  ", ui::InputEvent{.kind = InputKind::kKeyDown, .key = VK_SPACE}},
      {"keydown ArrowDown", ui::InputEvent{.kind = InputKind::kKeyDown, .key = VK_DOWN}},
      {"down 240 20", std::nullopt},
      {"down 10 320", std::nullopt},
      {"down -1 5", std::nullopt},
      {"down 10", std::nullopt},
      {"down 10 20 30", std::nullopt},
      {"down 1e2 5", std::nullopt},
      {"press 1 2", std::nullopt},
      {"keydown F13", std::nullopt},
      {"keydown", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<ui::InputEvent> event = web::ParseInput(c.message);
    // Stops before the fields are read when only one side holds an event. Fields a message does
    // not set are compared too, so a key event must keep the default point.
    ASSERT_EQ(event.has_value(), c.event.has_value()) << "'" << c.message << "'";
    if (!event) continue;
    EXPECT_EQ(event->kind, c.event->kind) << c.message;
    EXPECT_EQ(event->point.x, c.event->point.x) << c.message;
    EXPECT_EQ(event->point.y, c.event->point.y) << c.message;
    EXPECT_EQ(event->key, c.event->key) << c.message;
  }
}

TEST(WebToken, OnlyUrlSafeTokensOfSixteenCharactersOrMore) {
  EXPECT_EQ(ErrorMessageOf(CheckWebToken(kToken)), "");
  EXPECT_NE(ErrorMessageOf(CheckWebToken("short")), "");
  // This one and the next have sixteen characters or more, so it is the space, and then the & and
  // =, that get them refused.
  EXPECT_NE(ErrorMessageOf(CheckWebToken("sixteen-chars-but space")), "");
  EXPECT_NE(ErrorMessageOf(CheckWebToken("0123456789abcdef&x=1")), "");
  EXPECT_NE(ErrorMessageOf(CheckWebToken(std::string(129, 'a'))), "");
}

TEST(WebServerToken, AGeneratedTokenIsLongAndNewEachTime) {
  auto startedOne = WebServer::Start({});
  auto startedTwo = WebServer::Start({});
  ASSERT_TRUE(startedOne && startedTwo) << ErrorMessageOf(startedOne) << ErrorMessageOf(startedTwo);
  std::unique_ptr<WebServer> one = startedOne.ReleaseValue();
  std::unique_ptr<WebServer> two = startedTwo.ReleaseValue();
  // Skips the six characters of "token=" and takes all the rest, which works only while the token
  // is the last thing in the URL.
  auto tokenOf = [](const WebServer& s) { return s.Url().substr(s.Url().find("token=") + 6); };
  EXPECT_EQ(tokenOf(*one).size(), 32u);
  EXPECT_NE(tokenOf(*one), tokenOf(*two));
  EXPECT_EQ(one->Url().rfind("http://127.0.0.1:", 0), 0u) << one->Url();
}

// --- The server alone, fed frames by the test ---

Surface Noise(std::mt19937& random) {
  Surface frame(240, 320);
  // Random colours leave compression nothing to gain, and the mask keeps them to 24 bits. The
  // generator is taken by reference, so each call goes on from the last and gives another frame.
  for (Pixel& p : frame.pixels()) p = random() & 0xFFFFFF;
  return frame;
}

TEST(WebServerFrames, FramesFasterThanTheIntervalAreMergedAndTheLastShows) {
  std::unique_ptr<WebServer> server = StartServer({.frameIntervalMs = 1000});
  ASSERT_TRUE(server);
  const std::string target = std::string("/ws?token=") + kToken;
  WebViewer viewer(server->Port(), target, Origin(server->Port()));
  ASSERT_TRUE(viewer.Connected());
  Surface frame(240, 320, 0xFFFFFF);
  // Each frame keeps the pixels set before it, so the last one holds the outcome of all 1000. An
  // update that skips frames must still carry every change since the previous update.
  for (int i = 0; i < 1000; ++i) {
    frame.row(i % 320)[i % 240] = static_cast<Pixel>(i);
    server->Submit(frame);
  }
  ASSERT_TRUE(viewer.ReadUntilShows(frame));
  EXPECT_EQ(server->Stats().framesSubmitted, 1000u);
  // A loose bound: at one update a second, the 10 s that ReadUntilShows waits have room for about
  // ten.
  EXPECT_LT(viewer.UpdatesReceived(), 100u);
}

TEST(WebServerFrames, AStalledViewerIsDroppedAndTheOthersGoOn) {
  std::unique_ptr<WebServer> server =
      StartServer({.frameIntervalMs = 0, .maxQueuedBytes = std::size_t{1} << 20});
  ASSERT_TRUE(server);
  const std::string target = std::string("/ws?token=") + kToken;
  // The small receive buffer lets the kernel take in little for a viewer that never reads, so the
  // backlog builds up in the server's queue.
  WebViewer stalled(server->Port(), target, Origin(server->Port()), 4096);
  WebViewer watching(server->Port(), target, Origin(server->Port()));
  ASSERT_TRUE(stalled.Connected() && watching.Connected());
  // Both must be counted before the loop, which takes a count of 1 as the sign of the drop. A
  // viewer not yet counted would look like one already dropped.
  ASSERT_TRUE(WaitFor([&] { return server->Stats().viewers == 2; }));
  std::mt19937 random(7);
  Surface frame;
  // Incompressible frames, read by one viewer only, until the other is too far behind.
  bool dropped = false;
  // A frame holds 76,800 pixels of 24 random bits, about 230 KB, so five of them exceed the 1 MiB
  // queue. The limit of 400 leaves ample room for what the sockets buffer.
  for (int i = 0; i < 400 && !dropped; ++i) {
    frame = Noise(random);
    server->Submit(frame);
    ASSERT_TRUE(watching.ReadUntilShows(frame)) << "frame " << i;
    dropped = server->Stats().viewers == 1;
  }
  EXPECT_TRUE(dropped);
  // Flipping all 24 bits makes this frame differ from the last for certain, so the remaining
  // viewer must receive something new.
  frame.row(5)[5] ^= 0xFFFFFF;
  server->Submit(frame);
  EXPECT_TRUE(watching.ReadUntilShows(frame));
}

// --- KRVMX10 served to a viewer ---

class WebProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    server = StartServer();
    ASSERT_TRUE(server);
    adapter = std::make_unique<sim::InProcessAdapter>();
    // The lambda holds its own share of the server, which therefore lives at least as long as the
    // lambda does.
    std::shared_ptr<WebServer> shared = server;
    driver = std::make_unique<ProgramDriver>(
        WinMainEntry(), DriverOptions{.extendDisplay = [shared](ui::Display& display) {
          MirrorOnWeb(display, shared);
        }});
    driver->RunUntilIdle();  // connected, on the main form
    ASSERT_NE(AfxGetApp()->m_pMainWnd, nullptr);
  }
  // Ends the program while the adapter, the server and the virtual clock still exist. When SetUp
  // stopped early the driver is null and this does nothing.
  void TearDown() override { driver.reset(); }

  // The screen as the headless run writes it.
  Surface Screenshot() const {
    // Every call overwrites the same file. A failure is recorded and an empty surface returned, as
    // the function has a value to give back.
    const std::filesystem::path file = root.path() / "screen.png";
    EXPECT_EQ(ErrorMessageOf(driver->WriteScreenshot(file)), "");
    ErrorOr<Surface> read = ReadPng(file);
    EXPECT_FALSE(read.IsError()) << ErrorMessageOf(read);
    return read ? *read : Surface();
  }

  // "X Y" of the middle of a control, as the viewer's input messages give a place.
  std::string CentreOf(int id) const {
    RECT r{};
    GetWindowRect(driver->Control(id), &r);
    return std::to_string((r.left + r.right) / 2) + " " + std::to_string((r.top + r.bottom) / 2);
  }

  std::string Target(const std::string& path, const std::string& token = kToken) const {
    return path + "?token=" + token;
  }

  // Members are built in this order and destroyed in reverse, so the virtual clock is in place
  // before SetUp starts the server and the program.
  TempRoot root;
  ScopedVirtualClock clock{1000};
  std::shared_ptr<WebServer> server;
  std::unique_ptr<sim::InProcessAdapter> adapter;
  std::unique_ptr<ProgramDriver> driver;
};

TEST_F(WebProgramTest, ThePageLoadsWithEverythingInIt) {
  HttpAnswer page = HttpGet(server->Port(), Target("/"));
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
  EXPECT_NE(page.body.find("<canvas id=\"screen\" width=\"240\" height=\"320\""),
            std::string::npos);
  EXPECT_NE(page.body.find("image-rendering: pixelated"), std::string::npos);
  EXPECT_EQ(page.body.find("src="), std::string::npos) << "nothing from outside";
  EXPECT_EQ(page.body.find("href="), std::string::npos) << "nothing from outside";
}

TEST_F(WebProgramTest, TheFirstUpdateIsTheWholeHeadlessScreen) {
  WebViewer viewer(server->Port(), Target("/ws"), Origin(server->Port()));
  ASSERT_TRUE(viewer.Connected());
  // Exactly one update is read, unlike ReadUntilShows, because a viewer that joins after the
  // screen was drawn must get all of it in the first message.
  ASSERT_TRUE(viewer.ReadUpdate());
  const Surface expected = Screenshot();
  EXPECT_TRUE(viewer.Screen() == expected);
}

TEST_F(WebProgramTest, ATapFromTheViewerOpensTheAdPageAndTheUpdatesShowIt) {
  WebViewer viewer(server->Port(), Target("/ws"), Origin(server->Port()));
  ASSERT_TRUE(viewer.Connected());
  ASSERT_TRUE(viewer.ReadUntilShows(Screenshot()));
  const std::string at = CentreOf(IDC_AD);
  const HWND mainForm = driver->ActiveWindow();
  viewer.Send("down " + at);
  viewer.Send("up " + at);
  // The messages arrive on another thread. Without this wait RunUntilIdle could find no input and
  // return before the tap is there.
  ASSERT_TRUE(WaitFor([&] { return server->Stats().inputsQueued == 2; }));
  driver->RunUntilIdle();
  driver->AdvanceClock(200);
  ASSERT_NE(driver->ActiveWindow(), mainForm);
  EXPECT_NE(driver->Control(IDC_AD_GRAPH), nullptr) << "the A/D page is open";
  EXPECT_TRUE(viewer.ReadUntilShows(Screenshot()));
}

TEST_F(WebProgramTest, KeysFromTheViewerReachTheProgram) {
  WebViewer viewer(server->Port(), Target("/ws"), Origin(server->Port()));
  ASSERT_TRUE(viewer.Connected());
  viewer.Send("keydown Enter");
  viewer.Send("keyup Enter");
  viewer.Send("keydown F13");  // no such key: dropped
  ASSERT_TRUE(WaitFor([&] { return server->Stats().inputsQueued == 2; }));
  // Input stays queued until the driver runs the program, so nothing has consumed the keys yet.
  EXPECT_TRUE(ui::InputPending());
  driver->RunUntilIdle();
  EXPECT_FALSE(ui::InputPending());
}

TEST_F(WebProgramTest, AMissingOrWrongTokenGetsForbiddenAndNothingElse) {
  const std::uint16_t port = server->Port();
  // Among these are the right token with one more character, which a comparison of prefixes would
  // let in, and an unknown path, which answers 403 so that nobody without the token learns which
  // paths exist.
  for (const std::string& target :
       {std::string("/"), Target("/", "wrong-token-0123456789"), Target("/", ""),
        std::string("/?token=") + kToken + "x", std::string("/?tok=") + kToken, std::string("/ws"),
        Target("/nothing", "wrong-token-0123456789")}) {
    HttpAnswer answer = HttpGet(port, target);
    EXPECT_EQ(answer.status, 403) << target;
    EXPECT_EQ(answer.body, "") << target;
  }
  EXPECT_EQ(HttpGet(port, Target("/nothing")).status, 404) << "with the token: not found";
  for (const std::string& target : {std::string("/ws"), Target("/ws", "wrong-token-0123456789")}) {
    WebViewer viewer(port, target, Origin(port));
    EXPECT_FALSE(viewer.Connected()) << target;
    EXPECT_EQ(viewer.Refusal(), 403) << target;
  }
  EXPECT_EQ(server->Stats().viewers, 0);
}

TEST_F(WebProgramTest, AWebSocketFromAnotherOriginIsRefused) {
  const std::uint16_t port = server->Port();
  // The token is right in every case, so the Origin alone causes the refusal: another host, none,
  // another scheme, another port, and the literal "null".
  for (const std::string& origin :
       {std::string("http://evil.example"), std::string(),
        std::string("https://127.0.0.1:") + std::to_string(port),
        std::string("http://127.0.0.1:") + std::to_string(port + 1), std::string("null")}) {
    WebViewer viewer(port, Target("/ws"), origin);
    EXPECT_FALSE(viewer.Connected()) << "'" << origin << "'";
    EXPECT_EQ(viewer.Refusal(), 403) << "'" << origin << "'";
  }
  WebViewer own(port, Target("/ws"), Origin(port));
  EXPECT_TRUE(own.Connected());
}

TEST_F(WebProgramTest, SeveralViewersWatchAndEachOneDrives) {
  WebViewer first(server->Port(), Target("/ws"), Origin(server->Port()));
  WebViewer second(server->Port(), Target("/ws"), Origin(server->Port()));
  ASSERT_TRUE(first.Connected() && second.Connected());
  const Surface mainForm = Screenshot();
  // Both viewers are brought to the main form first, so the A/D page can reach the first one only
  // through updates caused by the second one's tap.
  ASSERT_TRUE(first.ReadUntilShows(mainForm));
  ASSERT_TRUE(second.ReadUntilShows(mainForm));
  const std::string at = CentreOf(IDC_AD);
  second.Send("down " + at);
  second.Send("up " + at);
  ASSERT_TRUE(WaitFor([&] { return server->Stats().inputsQueued == 2; }));
  driver->RunUntilIdle();
  driver->AdvanceClock(200);
  const Surface page = Screenshot();
  EXPECT_TRUE(first.ReadUntilShows(page));
  EXPECT_TRUE(second.ReadUntilShows(page));
}

}  // namespace
}  // namespace krv::test

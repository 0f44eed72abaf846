// KRVMX10 from start to end as a person sees it: the initialising box while the adapter is
// sought, the main form by model, the failed starts, the idle reset, the menu's exit.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/res/resource.h"
#include "app/shell/krvmx10.h"
#include "platform/core/loader.h"
#include "platform/core/power.h"
#include "platform/core/resources.h"
#include "platform/core/serial.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/runtime.h"
#include "platform/ui/shell.h"
#include "tests/app/program_fixture.h"

namespace krv::test {
namespace {

// A link's caption is blue when the model has the page and grey when it lacks it: the KRV-AI10
// shows its D/A link in grey, and tapping that link opens nothing.
constexpr COLORREF kLinkBlue = RGB(0, 0, 255);
constexpr COLORREF kLinkGrey = RGB(80, 80, 80);
const std::wstring kInitialising = L"システムの初期化中です。";

std::wstring Message(UINT id) { return LoadStringResource(id); }

// What the main form must show for one model. The GPIO link has no colour here because it is blue
// for all three.
struct ModelCase {
  sim::Model model;
  const wchar_t* name;
  UINT picture;
  COLORREF adLink;
  COLORREF daLink;
};

// GoogleTest finds this by its name and argument type and uses it to print the parameter; without
// it a failure would show the struct as raw bytes.
void PrintTo(const ModelCase& c, std::ostream* os) { *os << static_cast<int>(c.model); }

class StartUp : public ProgramTest, public testing::WithParamInterface<ModelCase> {};

TEST_P(StartUp, ConnectsBehindTheInitialisingBoxAndShowsTheAdapter) {
  const ModelCase& c = GetParam();
  Plug(c.model);
  Launch();
  // The box is up and painted before the connection blocks the program.
  ASSERT_NE(initialisingBox, nullptr);
  EXPECT_TRUE(IsWindowVisible(initialisingBox));
  EXPECT_EQ(driver->Text(GetDlgItem(initialisingBox, IDC_STATIC)), kInitialising);
  // Launch stops before the connection starts, so a byte here would mean the program talked to the
  // adapter before its box was up.
  EXPECT_TRUE(adapter->Received().empty());
  // SetUp wrote 111, 222 and 333, so the zeros can only come from the program, and they must be in
  // place before it connects.
  EXPECT_EQ(ReadIdleTimeouts(), (IdleTimeouts{0, 0, 0})) << "never suspend while it runs";

  FinishStartUp();
  // The whole exchange of a good start, in order. The vectors are compared for equality, so a
  // repeated, missing or additional command fails as well.
  const std::string sent = "RS\rQU\rRM1\r";
  EXPECT_EQ(adapter->Received(), std::vector<std::uint8_t>(sent.begin(), sent.end()));
  EXPECT_FALSE(IsWindow(initialisingBox)) << "the box is gone once connected";
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(driver->ActiveWindow(), Frame());
  EXPECT_EQ(theApp.m_portNumber, 5);
  EXPECT_EQ(theApp.m_model, static_cast<AdapterModel>(c.model));

  EXPECT_EQ(driver->Text(IDC_MODEL_NAME), c.name);
  EXPECT_EQ(driver->Text(IDC_PORT_NAME), L"COM 5");
  // The form's first paint moves its headers, which has the form paint again over the
  // picture; the picture must come back after that second paint.
  EXPECT_TRUE(ShowsBitmap(IDC_PICTURE, c.picture));
  EXPECT_TRUE(ShowsBitmap(IDC_LOGO, IDB_LOGO));
  const std::pair<int, COLORREF> links[] = {
      {IDC_AD, c.adLink}, {IDC_DA, c.daLink}, {IDC_GPIO, kLinkBlue}};
  for (auto [id, colour] : links) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(ShowsBitmap(id, IDB_LINK_ARROW));
    const RECT r = ScreenRect(id);
    // Leaves out the leftmost 25 pixels, where the arrow is drawn, so that only the caption's own
    // pixels are counted. The expected colour must turn up more than 20 times and the other link
    // colour not at all.
    const RECT caption{r.left + 25, r.top, r.right, r.bottom};
    EXPECT_GT(CountPixels(caption, colour), 20);
    EXPECT_EQ(CountPixels(caption, colour == kLinkBlue ? kLinkGrey : kLinkBlue), 0);
  }
  // Connecting must not bring the time-outs back; they stay off for as long as the program runs.
  EXPECT_EQ(ReadIdleTimeouts(), (IdleTimeouts{0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(
    EachModel, StartUp,
    testing::Values(ModelCase{sim::Model::kMx10, L"KRV-MX10", IDB_CARD_MX10, kLinkBlue, kLinkBlue},
                    ModelCase{sim::Model::kAi10, L"KRV-AI10", IDB_CARD_AI10, kLinkBlue, kLinkGrey},
                    ModelCase{sim::Model::kAo10, L"KRV-AO10", IDB_CARD_AO10, kLinkGrey,
                              kLinkBlue}));

struct PageCase {
  const char* name;
  sim::Model model;
  int link;
  const wchar_t* page;  // its caption, or null: the link does nothing for this model
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class PageLinks : public ProgramTest, public testing::WithParamInterface<PageCase> {};

// Taps one link per case. Where the model has the page, it must open as a modal window and OK must
// return to the main frame; where it has not, the tap must leave no trace: no window, no bytes to
// the adapter and no message box.
TEST_P(PageLinks, OpenTheirPageOnlyWhereTheModelHasIt) {
  const PageCase& c = GetParam();
  Plug(c.model);
  Launch();
  FinishStartUp();
  // Drops the start-up commands, so that the check for a dead link sees only what the tap itself
  // caused.
  adapter->ClearReceived();
  ASSERT_TRUE(driver->Tap(c.link));
  if (!c.page) {
    EXPECT_EQ(driver->ActiveWindow(), Frame());
    EXPECT_TRUE(adapter->Received().empty());
    EXPECT_TRUE(boxes.empty());
    return;
  }
  HWND page = driver->ActiveWindow();
  ASSERT_NE(page, Frame());
  EXPECT_EQ(driver->Text(page), c.page);
  EXPECT_FALSE(IsWindowEnabled(Frame())) << "the page is modal";
  ASSERT_TRUE(driver->PressOk());
  EXPECT_FALSE(IsWindow(page)) << "closed and deleted";
  EXPECT_EQ(driver->ActiveWindow(), Frame());
}

// The captions start with KRV-MX10 for the other two models too: a page's title does not follow
// the model, unlike the name on the main form.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageLinks,
    testing::Values(PageCase{"mx10_ad", sim::Model::kMx10, IDC_AD, L"KRV-MX10 - A/D"},
                    PageCase{"mx10_da", sim::Model::kMx10, IDC_DA, L"KRV-MX10 - D/A"},
                    PageCase{"mx10_gpio", sim::Model::kMx10, IDC_GPIO, L"KRV-MX10 - GPIO"},
                    PageCase{"ai10_ad", sim::Model::kAi10, IDC_AD, L"KRV-MX10 - A/D"},
                    PageCase{"ai10_da", sim::Model::kAi10, IDC_DA, nullptr},
                    PageCase{"ai10_gpio", sim::Model::kAi10, IDC_GPIO, L"KRV-MX10 - GPIO"},
                    PageCase{"ao10_ad", sim::Model::kAo10, IDC_AD, nullptr},
                    PageCase{"ao10_da", sim::Model::kAo10, IDC_DA, L"KRV-MX10 - D/A"},
                    PageCase{"ao10_gpio", sim::Model::kAo10, IDC_GPIO, L"KRV-MX10 - GPIO"}),
    [](const testing::TestParamInfo<PageCase>& p) { return p.param.name; });

TEST_F(ProgramTest, TheMenuLeavesRoomBetweenItsFrameAndItsItems) {
  Plug(sim::Model::kMx10);
  Launch();
  FinishStartUp();
  HWND bar = ui::FindCommandBar(driver->ActiveWindow());
  const std::optional<RECT> button = ui::MenuButtonRectFor(bar, IDM_APP_EXIT);
  ASSERT_TRUE(button.has_value());
  // A tap in the middle of the menu bar's button opens the popup that holds the exit command; the
  // item has a rectangle to measure only while that popup is open.
  driver->Tap(POINT{(button->left + button->right) / 2, (button->top + button->bottom) / 2});
  const std::optional<RECT> item = ui::OpenMenuItemRect(bar, IDM_APP_EXIT);
  ASSERT_TRUE(item.has_value()) << "the menu opened";
  // The popup is a window of its own, found by asking which window lies under the middle of the
  // item.
  HWND menu =
      WindowFromPoint(POINT{(item->left + item->right) / 2, (item->top + item->bottom) / 2});
  RECT client{};
  GetClientRect(menu, &client);
  POINT origin{0, 0};
  ClientToScreen(menu, &origin);
  // Moves the client rectangle from the popup's own coordinates to the screen's, in which the
  // item's rectangle and the driver's pixels are given.
  OffsetRect(&client, origin.x, origin.y);
  constexpr int kRoom = 3;
  EXPECT_GE(item->left - client.left, kRoom);
  EXPECT_GE(client.right - item->right, kRoom);
  EXPECT_GE(item->top - client.top, kRoom);
  EXPECT_GE(client.bottom - item->bottom, kRoom);
  // The item's text keeps clear of the frame too: the rim inside it is bare.
  const COLORREF paper = GetSysColor(COLOR_WINDOW);
  int text = 0;
  for (int y = client.top; y < client.bottom; ++y) {
    for (int x = client.left; x < client.right; ++x) {
      // The rim is 5 pixels wide at the left and right (kRoom + 2) and 3 at the top and bottom.
      // With client.left at 10, columns 10 to 14 belong to it and column 15 is the first that may
      // hold text.
      const bool rim = x < client.left + kRoom + 2 || x >= client.right - kRoom - 2 ||
                       y < client.top + kRoom || y >= client.bottom - kRoom;
      const bool bare = driver->Pixel(x, y) == paper;
      if (rim) {
        EXPECT_TRUE(bare) << x << "," << y;
      }
      // Counts the pixels that differ from the paper, so that an empty menu, whose rim would be
      // just as bare, does not pass.
      text += !bare;
    }
  }
  EXPECT_GT(text, 50) << "the item's text is drawn";
  Screenshot("main_menu");  // for people: the main form with its menu open
  driver->Tap(POINT{0, 0});  // closes the menu without a choice
  EXPECT_FALSE(driver->Finished());
}

TEST_F(ProgramTest, TheMenusExitEndsTheProgramAndGivesTheIdleTimeoutsBack) {
  Plug(sim::Model::kMx10);
  Launch();
  FinishStartUp();
  ASSERT_TRUE(driver->ChooseMenuCommand(IDM_APP_EXIT));
  EXPECT_TRUE(driver->Finished());
  EXPECT_EQ(driver->ExitCode(), 0);
  // The program must have read the old values before it wrote its zeros, since these are the ones
  // SetUp put there.
  EXPECT_EQ(ReadIdleTimeouts(), kKnownIdleTimeouts);
  // The port was closed: it opens again.
  HANDLE port =
      CreateFile(L"COM5:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(port, INVALID_HANDLE_VALUE);
  CloseHandle(port);
}

// One way for the start to go wrong. With adapter false nothing is plugged in and fault is not
// used; ends tells whether the program stops by itself or stays up with its main form.
struct FailedStart {
  const char* name;
  bool adapter;
  std::string fault;
  // The port finder's folder: "" the build's own, "none" an empty one, else that folder.
  std::string finderDirectory;
  UINT message;
  bool ends;
};

void PrintTo(const FailedStart& c, std::ostream* os) { *os << c.name; }

class FailedStarts : public ProgramTest, public testing::WithParamInterface<FailedStart> {};

TEST_P(FailedStarts, SayWhyAndGiveTheIdleTimeoutsBack) {
  const FailedStart& c = GetParam();
  // The adapter, its fault and the finder's folder must all be in place before Launch, because the
  // program meets them as soon as it is let run on to connect.
  if (c.adapter) Plug(sim::Model::kMx10, c.fault);
  if (c.finderDirectory == "none") {
    SetLibraryDirectoryForTesting(root.path() / "empty");
    std::filesystem::create_directories(root.path() / "empty");
  } else if (!c.finderDirectory.empty()) {
    SetLibraryDirectoryForTesting(c.finderDirectory);
  }
  Launch();
  FinishStartUp();

  std::wstring expected = Message(c.message);
  // The time-out text has a two-character %s where the program puts the command that got no
  // answer. The fault silences QU, so QU is what must stand there.
  if (c.message == IDS_TIMEOUT_ERROR) expected.replace(expected.find(L"%s"), 2, L"QU");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, expected);
  EXPECT_TRUE(boxes[0].initialisingBoxVisible) << "the message comes while connecting";
  EXPECT_FALSE(IsWindow(initialisingBox));
  EXPECT_EQ(driver->Finished(), c.ends);
  if (c.ends) {
    EXPECT_EQ(driver->ExitCode(), 1) << "a start-up that ends the program fails";
  }
  if (!c.ends) {
    // It keeps running with what it learnt: the port, and model 0.
    EXPECT_EQ(driver->Text(IDC_MODEL_NAME), L"KRV-MX10");
    EXPECT_EQ(driver->Text(IDC_PORT_NAME), L"COM 5");
    EXPECT_EQ(ReadIdleTimeouts(), (IdleTimeouts{0, 0, 0}));
    ASSERT_TRUE(driver->ChooseMenuCommand(IDM_APP_EXIT));
    EXPECT_TRUE(driver->Finished());
  }
  // Holds on both ways out: after a start that ended by itself, and after the menu's exit just
  // above.
  EXPECT_EQ(ReadIdleTimeouts(), kKnownIdleTimeouts);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedStarts,
    testing::Values(FailedStart{"no_adapter", false, "", "", IDS_OPEN_FAILED, true},
                    FailedStart{"no_port_finder", true, "", "none", IDS_LOAD_FAILED, true},
                    FailedStart{"port_finder_without_its_export", true, "",
                                KRV_PORTFIND_NOEXPORT_DIR, IDS_LOAD_FAILED, true},
                    FailedStart{"silent_adapter", true, "silent:QU", "", IDS_TIMEOUT_ERROR, false}),
    [](const testing::TestParamInfo<FailedStart>& p) { return p.param.name; });

// Follows the resets on the virtual clock. If the first comes at 50,200 ms and the clock stands at
// 55,000, the next step is 50,200 + 50,000 - 1 - 55,000 = 45,199 ms, which stops at 100,199, one
// short of the second reset. One more millisecond brings it, and another 100,000 bring two more,
// four in all.
TEST_F(ProgramTest, TheIdleTimerIsResetEveryFiftySecondsUntilTheViewIsAskedToClose) {
  Plug(sim::Model::kAi10);
  Launch();
  const Millis started = clock.Now();
  FinishStartUp();
  // Counted from here, since the history may already hold resets from before this point.
  const std::uint64_t before = IdleTimerResetHistory().count;

  driver->AdvanceClock(55'000);
  ASSERT_EQ(IdleTimerResetHistory().count, before + 1);
  const Millis first = IdleTimerResetHistory().last;
  EXPECT_GE(first, started + 50'000);
  EXPECT_LE(first, started + 51'000) << "the timer starts as the form is set up";

  driver->AdvanceClock(first + 50'000 - 1 - clock.Now());
  EXPECT_EQ(IdleTimerResetHistory().count, before + 1);
  driver->AdvanceClock(1);
  EXPECT_EQ(IdleTimerResetHistory().count, before + 2);
  EXPECT_EQ(IdleTimerResetHistory().last, first + 50'000);
  driver->AdvanceClock(100'000);
  EXPECT_EQ(IdleTimerResetHistory().count, before + 4);

  PostMessage(View(), WM_CLOSE, 0, 0);
  driver->RunUntilIdle();
  // WM_CLOSE stops the timer but leaves the view standing, so the resets end because of the
  // message and not because the window went away.
  ASSERT_TRUE(IsWindow(View()));
  EXPECT_FALSE(ui::NextTimerDue()) << "the timer was stopped";
  driver->AdvanceClock(500'000);
  EXPECT_EQ(IdleTimerResetHistory().count, before + 4);
}

TEST_F(ProgramTest, RepaintingTheFormLeavesNoDrawingObjectBehind) {
  Plug(sim::Model::kMx10);
  Launch();
  FinishStartUp();
  // The baseline is taken with the form already painted, so objects the view keeps while it lives
  // are in it. After that, a single object left by a repaint would add up to 1000.
  const GdiCounts running = LiveGdiObjects();
  for (int i = 0; i < 1000; ++i) {
    InvalidateRect(View(), nullptr, TRUE);
    driver->RunUntilIdle();
  }
  EXPECT_EQ(LiveGdiObjects(), running);
  EXPECT_TRUE(ShowsBitmap(IDC_PICTURE, IDB_CARD_MX10));
  ASSERT_TRUE(driver->ChooseMenuCommand(IDM_APP_EXIT));
  // Once the program has ended the baseline no longer counts: even the objects the running form
  // kept must be gone.
  const GdiCounts left = LiveGdiObjects();
  EXPECT_EQ(left.pens, 0);
  EXPECT_EQ(left.brushes, 0);
  EXPECT_EQ(left.bitmaps, 0);
  EXPECT_EQ(left.contexts, 0);
  EXPECT_EQ(left.fonts, 0) << "the view's fonts go with it";
}

TEST_F(ProgramTest, TheAboutCommandShowsTheAboutBox) {
  Plug(sim::Model::kMx10);
  Launch();
  FinishStartUp();
  // Posted straight to the frame, because the menu bar holds only the exit command and offers no
  // item to choose for this one.
  PostMessage(Frame(), WM_COMMAND, ID_APP_ABOUT, 0);
  driver->RunUntilIdle();
  HWND about = driver->ActiveWindow();
  ASSERT_NE(about, Frame());
  EXPECT_EQ(driver->Text(about), L"KRVMX10 のバージョン情報");
  ASSERT_TRUE(driver->PressOk());
  EXPECT_FALSE(IsWindow(about));
  EXPECT_EQ(driver->ActiveWindow(), Frame());
  EXPECT_FALSE(driver->Finished());
}

// Nobody can tap a hidden button, so the test posts to the view what a press would send it: the
// control's id with BN_CLICKED, and the button's handle as the LPARAM.
TEST_F(ProgramTest, TheExitButtonIsThereButHidden) {
  Plug(sim::Model::kMx10);
  Launch();
  FinishStartUp();
  HWND exitButton = driver->Control(IDC_EXIT, Frame());
  ASSERT_NE(exitButton, nullptr);
  EXPECT_FALSE(IsWindowVisible(exitButton));
  EXPECT_EQ(driver->Text(exitButton), L"終了");
  // Pressed all the same (by its message), it ends the program the normal way.
  PostMessage(View(), WM_COMMAND, MAKEWPARAM(IDC_EXIT, BN_CLICKED),
              reinterpret_cast<LPARAM>(exitButton));
  driver->RunUntilIdle();
  EXPECT_TRUE(driver->Finished());
  EXPECT_EQ(ReadIdleTimeouts(), kKnownIdleTimeouts);
}

// Calls InitConnection by hand after a good start. With a port already found it must return
// without sending a byte or showing a box; the start-up commands are cleared first so that they do
// not count.
TEST_F(ProgramTest, ASecondConnectionIsNotTriedOnceAPortWasFound) {
  Plug(sim::Model::kAo10);
  Launch();
  FinishStartUp();
  adapter->ClearReceived();
  theApp.InitConnection();
  EXPECT_TRUE(adapter->Received().empty());
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
}  // namespace krv::test

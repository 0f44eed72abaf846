// The GPIO data page in the running program against the simulated adapter: polling, the
// levels kept and shown, failures in a tick, the polling periods, output toggles and port A's
// voltage.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "app/gpio/gpio_resource.h"
#include "app/res/resource.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/message_box.h"
#include "tests/support/page_fixture.h"

namespace krv::test {
namespace {

using Commands = std::vector<std::string>;
using Modes = std::array<PortMode, 4>;
using Levels = std::array<bool, 4>;

// Indexed by port number, 0 for A to 3 for D, which is also the port's bit in the document's input
// and output bytes.
constexpr int kLevelButtons[] = {IDC_GPIO_PORT_A, IDC_GPIO_PORT_B, IDC_GPIO_PORT_C,
                                 IDC_GPIO_PORT_D};

// Relies on the four port inputs being consecutive in sim::Input, starting with kPortA.
sim::Input PinOf(int port) {
  return static_cast<sim::Input>(static_cast<int>(sim::Input::kPortA) + port);
}

// What a level button shows for a port in `mode` at `level`; 0 for nothing.
UINT PictureFor(PortMode mode, bool level) {
  // For the two output modes `level` is the output bit, not the pin. Analogue mode has no level
  // picture and ends in the default.
  switch (mode) {
    case PORT_MODE_INPUT:
      return level ? IDB_LAMP_HIGH : IDB_LAMP_LOW;
    case PORT_MODE_OPEN_DRAIN:
      return level ? IDB_OPEN_DRAIN_RELEASED : IDB_OPEN_DRAIN_LOW;
    case PORT_MODE_PUSH_PULL:
      return level ? IDB_PUSH_PULL_HIGH : IDB_PUSH_PULL_LOW;
    default:
      return 0;
  }
}

// Starts the program for each test. A test calls Arrange and SetPins first where it needs them,
// then Open, and moves time on with AdvanceClock; polling then leaves its commands in the log that
// TakeCommands reads and empties.
class GpioPage : public PageTest {
 protected:
  void SetUp() override { StartProgram(); }

  // The modes as the settings page leaves them (adapter, link and document alike) and the
  // output levels as a toggle leaves them.
  void Arrange(const Modes& modes, std::uint8_t outputs = 0) {
    // Modes go to the adapter and to the document, because the page works from the document while
    // the simulated adapter answers from its own state. An output level is sent just for the two
    // output modes.
    CKRVMX10Doc& doc = Doc();
    for (unsigned port = 0; port < 4; ++port) {
      ASSERT_TRUE(Link().SetPortMode(port, modes[port]));
      if (modes[port] == PORT_MODE_OPEN_DRAIN || modes[port] == PORT_MODE_PUSH_PULL) {
        // Bit 0 of the shifted byte is this port's level: with outputs 0x08 port 3 gets 1 and the
        // others 0.
        ASSERT_TRUE(Link().SetPortOutput(port, (outputs >> port) & 1));
      }
    }
    doc.SetGpioModeA(modes[0]);
    doc.SetGpioModeB(modes[1]);
    doc.SetGpioModeC(modes[2]);
    doc.SetGpioModeD(modes[3]);
    doc.SetGpioOutputs(outputs);
    // Drops the commands sent by the setup, so the next TakeCommands holds what the page itself
    // sent.
    TakeCommands();
  }

  void SetPins(const Levels& levels) {
    // Changes the simulated pins alone; the document learns of it when a later tick reads them.
    for (int port = 0; port < 4; ++port) adapter->SetInput(PinOf(port), levels[port]);
  }

  void Open() {
    ASSERT_TRUE(OpenPage(IDC_GPIO));
    // Kept for PlaceOf and for checks that the page is still, or no longer, the active window.
    page = driver->ActiveWindow();
    EXPECT_TRUE(TakeCommands().empty()) << "opening reads nothing";
  }

  // Each port's level button shows the picture of its mode for `levels`.
  void ExpectPictures(const Modes& modes, const Levels& levels) {
    for (int port = 0; port < 4; ++port) {
      // An analogue port gives 0 and is skipped, so its button is not checked here.
      if (UINT picture = PictureFor(modes[port], levels[port])) {
        EXPECT_TRUE(ShowsBitmap(kLevelButtons[port], picture)) << "port " << port;
      }
    }
  }

  // The window rectangle of control `id` in the page's client pixels: x, y, width, height.
  std::array<long, 4> PlaceOf(int id) const {
    // Both rectangles are in screen pixels; taking off the page's corner makes the result
    // independent of where the page lies.
    RECT r = ScreenRect(id);
    RECT p{};
    GetWindowRect(page, &p);
    return {r.left - p.left, r.top - p.top, r.right - r.left, r.bottom - r.top};
  }

  static long Count(const Commands& commands, const std::string& command) {
    return std::count(commands.begin(), commands.end(), command);
  }

  HWND page = nullptr;
};

// One set of modes and pins with what a tick must make of them. `inputs` is written out rather
// than derived from `pins`, because a port that is not an input keeps a 0 bit even when its pin is
// high.
struct PollCase {
  std::string name;
  Modes modes;
  Levels pins;
  Commands sent;  // in each tick
  std::uint8_t inputs;
};

// GoogleTest finds this by its name and shows the case name in failures in place of a dump of the
// members.
void PrintTo(const PollCase& c, std::ostream* os) { *os << c.name; }

class Polling : public GpioPage, public testing::WithParamInterface<PollCase> {};

TEST_P(Polling, ReadsEveryPortInInputModeAfter300Ms) {
  const PollCase& c = GetParam();
  Arrange(c.modes);
  SetPins(c.pins);
  Open();
  // Stops one millisecond short of the period, so the next step of 1 ms must bring exactly the
  // first tick.
  driver->AdvanceClock(299);
  EXPECT_TRUE(TakeCommands().empty()) << "the first levels come with the first tick";
  driver->AdvanceClock(1);
  // Compares order as well as content: ports are read from A to D, one query each.
  EXPECT_EQ(TakeCommands(), c.sent);
  EXPECT_EQ(Doc().m_gpioInputs, c.inputs);
  Levels shown{};
  // Taken from the expected byte, not the pins. Arrange left all output bits at 0, so the 0 of an
  // output port is right for its picture too.
  for (int port = 0; port < 4; ++port) shown[port] = (c.inputs >> port) & 1;
  ExpectPictures(c.modes, shown);
  driver->AdvanceClock(300);
  EXPECT_EQ(TakeCommands(), c.sent) << "and again each 300 ms";
  EXPECT_TRUE(BoxTexts().empty());
  Screenshot("gpio_page_" + c.name);
}

// Modes are numbered 0 input, 1 open drain, 2 push-pull and 3 analogue. In the second case all
// pins are high but B is an output, which leaves bits 0, 2 and 3, or 0x0D. In the third A and C
// are not inputs and D is low, so bit 1 alone remains, 0x02. With outputs alone a tick sends
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Modes, Polling,
    testing::Values(PollCase{"all_inputs",
                             {0, 0, 0, 0},
                             {true, false, true, false},
                             {"QP0\r", "QP1\r", "QP2\r", "QP3\r"},
                             0x05},
                    PollCase{"port_b_open_drain",
                             {0, 1, 0, 0},
                             {true, true, true, true},
                             {"QP0\r", "QP2\r", "QP3\r"},
                             0x0D},
                    PollCase{"port_a_analogue_port_c_push_pull",
                             {3, 0, 2, 0},
                             {true, true, true, false},
                             {"QP1\r", "QP3\r"},
                             0x02},
                    PollCase{"all_outputs", {1, 2, 1, 2}, {true, true, true, true}, {}, 0x00}),
    [](const auto& param) { return param.param.name; });

TEST_F(GpioPage, TheLevelsAreKeptAndRedrawnAsTheyChange) {
  // Arrange is not called, so the program's starting modes apply, with all four ports as inputs.
  SetPins({false, false, false, false});
  Open();
  driver->AdvanceClock(300);
  ASSERT_EQ(Doc().m_gpioInputs, 0x00);
  ExpectPictures({0, 0, 0, 0}, {false, false, false, false});

  SetPins({true, false, true, false});
  driver->AdvanceClock(300);
  EXPECT_EQ(Doc().m_gpioInputs, 0x05);
  ExpectPictures({0, 0, 0, 0}, {true, false, true, false});

  // From 0x05 to 0x06 port A falls, B rises and C stays high, so one tick covers a change in both
  // directions and a level that is kept.
  SetPins({false, true, true, false});
  driver->AdvanceClock(300);
  EXPECT_EQ(Doc().m_gpioInputs, 0x06);
  ExpectPictures({0, 0, 0, 0}, {false, true, true, false});
  Screenshot("gpio_page_levels");
}

// Records every message box with the input levels the document held while it was shown, and
// either answers it at once or keeps it on screen until the test presses "ok".
class BoxWatch {
 public:
  // The levels are copied when the box appears, so later ticks do not alter what was seen.
  struct Seen {
    std::wstring text;
    std::uint8_t inputs;
  };

  // Replaces the presenter for the whole program and hands it a pointer to this object. That is
  // why copying is disabled and the destructor takes the presenter out again; the document must
  // outlive the watch.
  BoxWatch(const CKRVMX10Doc& doc, bool hold) : m_doc(doc), m_hold(hold) {
    SetMessageBoxPresenter([this](const MessageBoxRequest& request) {
      // Recorded before the box runs, so a box that is held open already counts while it is still
      // on screen.
      m_seen.push_back({request.text, m_doc.m_gpioInputs});
      return ui::RunMessageBoxWindow(request, !m_hold);
    });
  }
  ~BoxWatch() { SetMessageBoxPresenter({}); }
  BoxWatch(const BoxWatch&) = delete;
  BoxWatch& operator=(const BoxWatch&) = delete;

  const std::vector<Seen>& seen() const { return m_seen; }

 private:
  const CKRVMX10Doc& m_doc;
  bool m_hold;
  std::vector<Seen> m_seen;
};

TEST_F(GpioPage, AReadFailingInATickLeavesEveryLevelAsItWas) {
  SetPins({true, true, true, true});
  Open();
  driver->AdvanceClock(300);
  ASSERT_EQ(Doc().m_gpioInputs, 0x0F);
  TakeCommands();

  // Ports A and B read low before port C fails, twice in a row; the second failing tick shows
  // that the first kept nothing of what it had read.
  SetPins({false, false, false, false});
  BoxWatch boxes(Doc(), false);
  // The fault swallows two QP2 queries and is then used up, which lets the third tick succeed
  // without further help.
  ASSERT_TRUE(adapter->AddFault("silent:QP2,times=2"));
  driver->AdvanceClock(300);
  const Commands failing = {"QP0\r", "QP1\r", "QP2\r"};
  // Two failing ticks of three queries and one complete tick of four make ten commands.
  Commands expected = failing;
  expected.insert(expected.end(), failing.begin(), failing.end());
  for (const char* command : {"QP0\r", "QP1\r", "QP2\r", "QP3\r"}) expected.push_back(command);
  EXPECT_EQ(TakeCommands(), expected) << "port D is not read in a failing tick";
  ASSERT_EQ(boxes.seen().size(), 2u);
  for (const BoxWatch::Seen& box : boxes.seen()) {
    EXPECT_EQ(box.text, TimeoutText(L"QP2"));
    // Had the first failing tick stored its low readings of A and B, the second box would have
    // seen 0x0C. A tick therefore stores its levels after all its reads have succeeded.
    EXPECT_EQ(box.inputs, 0x0F);
  }
  EXPECT_EQ(Doc().m_gpioInputs, 0x00) << "the tick after the failures read them all";
  ExpectPictures({0, 0, 0, 0}, {false, false, false, false});
}

TEST_F(GpioPage, APollNeverStartsWhileAnotherWaitsBehindItsErrorBox) {
  Open();
  // Held open, so the failing tick stays unfinished until PressOk.
  BoxWatch boxes(Doc(), true);
  ASSERT_TRUE(adapter->AddFault("silent:QP0,times=2"));
  driver->AdvanceClock(300);
  ASSERT_EQ(boxes.seen().size(), 1u);
  EXPECT_EQ(boxes.seen()[0].text, TimeoutText(L"QP0"));
  // Ticks fall due while the box is up: none of them reads.
  driver->AdvanceClock(3000);
  // The one query is that of the tick that failed; the log had not been emptied since the page
  // opened.
  EXPECT_EQ(TakeCommands(), Commands{"QP0\r"});
  EXPECT_EQ(boxes.seen().size(), 1u);

  // Answered: a later tick tries again, and fails again with one box.
  ASSERT_TRUE(driver->PressOk());
  driver->AdvanceClock(300);
  // The count includes the first box, so the second failure added exactly one.
  EXPECT_EQ(boxes.seen().size(), 2u);
  EXPECT_EQ(TakeCommands(), Commands{"QP0\r"});
  driver->AdvanceClock(3000);
  EXPECT_EQ(boxes.seen().size(), 2u);
  EXPECT_TRUE(TakeCommands().empty());

  ASSERT_TRUE(driver->PressOk());
  driver->AdvanceClock(300);
  // QP3 ends a round, so finding it shows that a whole round got through. The exact number of
  // ticks in this span is left open.
  EXPECT_GE(Count(TakeCommands(), "QP3\r"), 1) << "polling goes on once the adapter answers";
  EXPECT_EQ(boxes.seen().size(), 2u);
  EXPECT_EQ(driver->ActiveWindow(), page);
}

TEST_F(GpioPage, PollsEvery300MsThenEvery100MsOnceTheSettingsPageWasUsed) {
  Open();
  // Ticks fall at 300, 600 and 900 ms, and the 50 ms left over keep the count away from a
  // boundary.
  driver->AdvanceClock(950);
  EXPECT_EQ(Count(TakeCommands(), "QP0\r"), 3);

  ASSERT_TRUE(driver->Tap(IDC_GPIO_SETTINGS));
  ASSERT_NE(driver->ActiveWindow(), page);
  driver->AdvanceClock(2000);
  EXPECT_TRUE(TakeCommands().empty()) << "no polling while the settings page is open";

  ASSERT_TRUE(driver->PressOk());
  ASSERT_EQ(driver->ActiveWindow(), page);
  // At 100 ms the ticks come at 100, 200 and 300, with 50 ms to spare. The next 1000 ms reach 1350
  // and take in those from 400 to 1300, ten in all.
  driver->AdvanceClock(350);
  EXPECT_EQ(Count(TakeCommands(), "QP0\r"), 3);
  driver->AdvanceClock(1000);
  EXPECT_EQ(Count(TakeCommands(), "QP0\r"), 10) << "for as long as the page stays open";
}

TEST_F(GpioPage, ClosingStopsPollingAndGivesBackItsFontsAndBrush) {
  // Taken before the page opens, so the comparisons below measure what the page alone adds and
  // gives back.
  const GdiCounts before = LiveGdiObjects();
  Open();
  // Its two fonts, the template's own and its black brush.
  EXPECT_EQ(LiveGdiObjects().fonts, before.fonts + 3);
  EXPECT_EQ(LiveGdiObjects().brushes, before.brushes + 1);
  ASSERT_TRUE(driver->PressOk());
  EXPECT_NE(driver->ActiveWindow(), page);
  // Long enough for three ticks at the page's first period, had its timer survived.
  driver->AdvanceClock(1000);
  EXPECT_TRUE(TakeCommands().empty());
  EXPECT_EQ(LiveGdiObjects(), before);
}

TEST_F(GpioPage, AReopenedPageShowsTheLastLevelsUntilItsFirstTick) {
  SetPins({false, true, false, true});
  Open();
  driver->AdvanceClock(300);
  ASSERT_TRUE(driver->PressOk());
  TakeCommands();
  // The pins change while the page is closed, so the document still holds the old levels. The
  // reopened page has to draw those, since Open also checks that nothing is read.
  SetPins({true, true, true, true});
  Open();
  ExpectPictures({0, 0, 0, 0}, {false, true, false, true});
  driver->AdvanceClock(300);
  ExpectPictures({0, 0, 0, 0}, {true, true, true, true});
}

// `sent` is what the tap must send: P, the port's letter and the new level, so PD1 drives port D
// high. `now` is the output bit afterwards.
struct ToggleCase {
  std::string name;
  int port;
  PortMode mode;
  bool was;  // the port's output bit before the tap
  Commands sent;
  bool now;
};

void PrintTo(const ToggleCase& c, std::ostream* os) { *os << c.name; }

class Toggle : public GpioPage, public testing::WithParamInterface<ToggleCase> {};

TEST_P(Toggle, ATapOnAnOutputDrivesTheOtherLevel) {
  const ToggleCase& c = GetParam();
  Modes modes = {0, 0, 0, 0};
  modes[c.port] = c.mode;
  const auto bit = static_cast<std::uint8_t>(1u << c.port);
  // Only the tapped port's bit can be set, so the check of the remaining bits below expects 0.
  Arrange(modes, c.was ? bit : 0);
  Open();
  ASSERT_TRUE(driver->Tap(kLevelButtons[c.port]));
  EXPECT_EQ(TakeCommands(), c.sent);
  EXPECT_EQ((Doc().m_gpioOutputs & bit) != 0, c.now);
  EXPECT_EQ(Doc().m_gpioOutputs & ~bit, 0) << "the other ports' bits stay";
  // An input port has no output level to compare, and its picture follows the pin rather than the
  // output bit.
  if (c.mode != PORT_MODE_INPUT) {
    EXPECT_EQ(adapter->State().portOutput[c.port], c.now);
    EXPECT_TRUE(ShowsBitmap(kLevelButtons[c.port], PictureFor(c.mode, c.now)));
  }
  EXPECT_TRUE(BoxTexts().empty());
  Screenshot("gpio_page_toggle_" + c.name);
}

// Both output modes are tapped in both directions between them, and the last case shows that a tap
// on an input changes neither the adapter nor the document.
INSTANTIATE_TEST_SUITE_P(
    Ports, Toggle,
    testing::Values(ToggleCase{"d_push_pull_up", 3, PORT_MODE_PUSH_PULL, false, {"PD1\r"}, true},
                    ToggleCase{"d_push_pull_down", 3, PORT_MODE_PUSH_PULL, true, {"PD0\r"}, false},
                    ToggleCase{
                        "a_open_drain_released", 0, PORT_MODE_OPEN_DRAIN, false, {"PA1\r"}, true},
                    ToggleCase{"b_open_drain_low", 1, PORT_MODE_OPEN_DRAIN, true, {"PB0\r"}, false},
                    ToggleCase{"c_input_sends_nothing", 2, PORT_MODE_INPUT, false, {}, false}),
    [](const auto& param) { return param.param.name; });

TEST_F(GpioPage, AToggleTheAdapterRefusesLeavesTheLevel) {
  Arrange({0, 0, 0, PORT_MODE_PUSH_PULL});
  Open();
  // Added after the page is open, so it meets the command of the tap and nothing earlier.
  ASSERT_TRUE(adapter->AddFault("status:PD1"));
  ASSERT_TRUE(driver->Tap(IDC_GPIO_PORT_D));
  EXPECT_EQ(TakeCommands(), Commands{"PD1\r"});
  // The bit for port D stays 0 although PD1 was sent: the document takes the new level once the
  // adapter has accepted it.
  EXPECT_EQ(Doc().m_gpioOutputs, 0x00);
  EXPECT_TRUE(ShowsBitmap(IDC_GPIO_PORT_D, IDB_PUSH_PULL_LOW));
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{ResponseErrorText(L"PD1")});
}

TEST_F(GpioPage, PortAInAnalogueModeShowsItsVoltageOnATapOfTheReadButton) {
  // Ports B to D are open drain and A is analogue, so there is no input to poll and the log holds
  // nothing but the button's CB3.
  Arrange({PORT_MODE_ANALOG, 1, 1, 1});
  // 512 is 0x200, the 02 00 of the answer. 512 * 2.43 / 1023 is 1.2162, shown as 1.216v.
  adapter->SetPortAVoltage(sim::Signal::Constant(512 * 2.43 / 1023));  // answered 13 02 00
  Open();
  EXPECT_FALSE(driver->Tap(IDC_GPIO_PORT_A)) << "port A has no level button in this mode";
  EXPECT_EQ(driver->Text(IDC_GPIO_VOLTAGE), L"0.000v");
  ASSERT_TRUE(driver->Tap(IDC_GPIO_READ_VOLTAGE));
  EXPECT_EQ(TakeCommands(), Commands{"CB3\r"});
  EXPECT_EQ(driver->Text(IDC_GPIO_VOLTAGE), L"1.216v");
  EXPECT_TRUE(ShowsBitmap(IDC_GPIO_READ_VOLTAGE, IDB_START));
  Screenshot("gpio_page_port_a_voltage");

  // A read that fails leaves the text as it was.
  ASSERT_TRUE(adapter->AddFault("silent:CB3,times=1"));
  ASSERT_TRUE(driver->Tap(IDC_GPIO_READ_VOLTAGE));
  EXPECT_EQ(TakeCommands(), Commands{"CB3\r"});
  EXPECT_EQ(driver->Text(IDC_GPIO_VOLTAGE), L"1.216v");
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{TimeoutText(L"CB3")});

  // Reopened, the display starts again from its template text.
  ASSERT_TRUE(driver->PressOk());
  Open();
  EXPECT_EQ(driver->Text(IDC_GPIO_VOLTAGE), L"0.000v");
}

TEST_F(GpioPage, TheReadButtonDoesNothingOutsideAnalogueMode) {
  // Port A is an input here, so letting the clock reach the first tick would put a QP0 in the log;
  // the test does not advance it.
  Arrange({PORT_MODE_INPUT, 1, 1, 1});
  Open();
  // Hidden at zero size; a click reaching it anyway sends nothing.
  EXPECT_FALSE(driver->Tap(IDC_GPIO_READ_VOLTAGE));
  // Posting the click goes round the hidden button, so the handler itself has to check the mode.
  // The message is queued and has no effect until the loop below has run.
  PostMessage(page, WM_COMMAND, MAKEWPARAM(IDC_GPIO_READ_VOLTAGE, BN_CLICKED), 0);
  driver->RunUntilIdle();
  EXPECT_TRUE(TakeCommands().empty());
}

// Where the page puts its controls when it paints, in its client pixels, for port A as a
// level and as a voltage.
TEST_F(GpioPage, PaintSwapsPortAsLevelForItsVoltageByMode) {
  Open();
  using Place = std::array<long, 4>;
  const std::pair<int, Place> fixed[] = {{IDC_GPIO_HEADER, {0, 0, 120, 28}},
                                         {IDC_GPIO_PORT_A_HEADER, {0, 30, 60, 28}},
                                         {IDC_GPIO_PORT_B_HEADER, {121, 30, 120, 28}},
                                         {IDC_GPIO_PORT_C_HEADER, {0, 140, 120, 28}},
                                         {IDC_GPIO_PORT_D_HEADER, {121, 140, 120, 28}},
                                         {IDC_GPIO_PORT_B, {168, 76, 32, 52}},
                                         {IDC_GPIO_PORT_C, {48, 186, 32, 52}},
                                         {IDC_GPIO_PORT_D, {168, 186, 32, 52}},
                                         {IDC_GPIO_SETTINGS, {212, 1, 25, 25}}};
  // A hidden control has no size and sits at the page's corner, hence zeros in page pixels too.
  const Place hidden = {0, 0, 0, 0};
  // Goes to analogue and back, so controls that were hidden must also return to their places.
  for (PortMode modeA : {PORT_MODE_INPUT, PORT_MODE_ANALOG, PORT_MODE_INPUT}) {
    SCOPED_TRACE(modeA);
    // As the settings page changes it: the next paint shows it.
    ASSERT_TRUE(driver->Tap(IDC_GPIO_SETTINGS));
    // The mode serves as the list index, so the list's items have to be in the order of the mode
    // numbers.
    ASSERT_TRUE(driver->PickListItem(IDC_GPIO_SET_MODE_A, modeA));
    ASSERT_TRUE(driver->PressOk());
    ASSERT_EQ(Doc().m_gpioMode[0], modeA);
    for (const auto& [id, place] : fixed) EXPECT_EQ(PlaceOf(id), place) << "control " << id;
    const bool analogue = modeA == PORT_MODE_ANALOG;
    EXPECT_EQ(PlaceOf(IDC_GPIO_PORT_A), (analogue ? hidden : Place{48, 76, 32, 52}));
    // The button lies to the right of the 60 pixel port A header and ends at x 118, inside the
    // left column, which is 120 wide.
    EXPECT_EQ(PlaceOf(IDC_GPIO_READ_VOLTAGE), (analogue ? Place{94, 31, 25, 25} : hidden));
    EXPECT_EQ(PlaceOf(IDC_GPIO_VOLTAGE), (analogue ? Place{10, 80, 100, 40} : hidden));
  }

  RECT p{};
  GetWindowRect(page, &p);
  // Turns page pixels into the screen pixels the driver reads. The loop ended in input mode, so
  // the checks below see that layout.
  const auto at = [&](int x, int y) { return driver->Pixel(p.left + x, p.top + y); };
  // These rows lie in the gaps around the headers: 28 and 29 between the page header and port A's,
  // 58 and 168 just under headers of 28 rows that start at 30 and 140, and 139 just above the
  // lower pair.
  for (int y : {28, 29, 58, 139, 168, 250}) EXPECT_EQ(at(5, y), RGB(80, 80, 80)) << "y " << y;
  // x 120 is the single column between the left half, which ends at 119, and the right half, which
  // starts at 121.
  for (int y : {100, 200, 249}) EXPECT_EQ(at(120, y), RGB(80, 80, 80)) << "middle at " << y;
  EXPECT_EQ(at(5, 255), RGB(230, 230, 230));
  EXPECT_EQ(at(130, 10), GetSysColor(COLOR_BTNFACE)) << "beside the settings button";
  EXPECT_EQ(at(90, 56), GetSysColor(COLOR_BTNFACE)) << "beside the port A header";
  EXPECT_TRUE(ShowsBitmap(IDC_GPIO_SETTINGS, IDB_SETTINGS));
}

}  // namespace
}  // namespace krv::test

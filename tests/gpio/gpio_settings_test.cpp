// The GPIO settings page in the running program against the simulated adapter: what each
// choice sends, what is kept where, the lists by model and trigger source.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/gpio/gpio_resource.h"
#include "app/res/resource.h"
#include "platform/gfx/gdi.h"
#include "tests/support/page_fixture.h"
#include "tests/support/screen_checks.h"

namespace krv::test {
namespace {

using Commands = std::vector<std::string>;
using Modes = std::array<PortMode, 4>;
using Items = std::vector<std::wstring>;

// The array index is the port number: 0 to 3 for A to D, the same numbering that SetPortMode,
// m_gpioMode and ChoiceCase::port use. The order must therefore stay as it is.
constexpr int kLists[] = {IDC_GPIO_SET_MODE_A, IDC_GPIO_SET_MODE_B, IDC_GPIO_SET_MODE_C,
                          IDC_GPIO_SET_MODE_D};

// An item's position is also the mode number it stands for, so the tests compare a list selection
// directly with a port mode. The analogue input is item 3 and must stay last, because
// kPortAWithoutAnalogue is made by cutting off the final item.
const Items kPortAItems = {L"ﾎﾟｰﾄ入力", L"ｵｰﾌﾟﾝﾄﾞﾚｲﾝ出力", L"ﾌﾟｯｼｭﾌﾟﾙ出力", L"10ﾋﾞｯﾄA/Dｺﾝﾊﾞｰﾀ入力"};
const Items kPortBItems = {L"ﾎﾟｰﾄ/ﾄﾘｶﾞｿｰｽ入力", L"ｵｰﾌﾟﾝﾄﾞﾚｲﾝ出力", L"ﾌﾟｯｼｭﾌﾟﾙ出力"};
const Items kPortCDItems = {L"ﾎﾟｰﾄ入力", L"ｵｰﾌﾟﾝﾄﾞﾚｲﾝ出力", L"ﾌﾟｯｼｭﾌﾟﾙ出力"};

// A test calls StartProgram first, then sets up the document, then Open. The tests read the lists
// as they stand right after opening, so modes and trigger source have to be in place before that.
class GpioSettings : public PageTest {
 protected:
  // The modes and output levels the pages left in the document, the link and the adapter.
  void Arrange(const Modes& modes, std::uint8_t outputs) {
    // The link call puts the mode into both the link and the simulated adapter; the document is
    // filled separately below. All three must agree, or a later mismatch could not be blamed on
    // the page.
    for (unsigned port = 0; port < 4; ++port) ASSERT_TRUE(Link().SetPortMode(port, modes[port]));
    Doc().SetGpioModeA(modes[0]);
    Doc().SetGpioModeB(modes[1]);
    Doc().SetGpioModeC(modes[2]);
    Doc().SetGpioModeD(modes[3]);
    Doc().SetGpioOutputs(outputs);
    // Throws away the commands that the SetPortMode calls produced, so that the next TakeCommands
    // returns only what the page itself sends.
    TakeCommands();
  }

  // The data page, then the settings page on top of it.
  void Open() {
    ASSERT_TRUE(OpenPage(IDC_GPIO));
    ASSERT_TRUE(driver->Tap(IDC_GPIO_SETTINGS));
    ASSERT_EQ(driver->Text(driver->ActiveWindow()), L"KRV-MX10 - GPIO");
    ASSERT_NE(driver->Control(IDC_GPIO_SET_MODE_A), nullptr) << "the settings page is up";
    // Kept so that a test can later tell that this window is no longer the active one, and can
    // measure and read pixels relative to it.
    page = driver->ActiveWindow();
    EXPECT_TRUE(TakeCommands().empty()) << "opening sends nothing";
  }

  HWND page = nullptr;
};

// One choice in one list. Bit n of the output levels belongs to port n: with 0x04 bit 2 is set, so
// making port C (2) an output expects "PC1" after the mode command, while 0x0B has bit 2 clear and
// expects "PC0".
struct ChoiceCase {
  std::string name;
  Modes modes;           // before
  std::uint8_t outputs;  // the document's output levels
  int port;
  int choice;
  std::string fault;  // for the simulated adapter, or empty
  Commands sent;
  PortMode kept;  // the port's mode afterwards, in the document and the link alike
};

// GoogleTest finds this overload by argument type and prints the case name in its messages instead
// of the raw bytes of the struct.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class Choice : public GpioSettings, public testing::WithParamInterface<ChoiceCase> {};

TEST_P(Choice, SendsTheModeAndReDrivesANewOutputToItsRememberedLevel) {
  const ChoiceCase& c = GetParam();
  StartProgram();
  Arrange(c.modes, c.outputs);
  Open();
  // The fault is added only now, so that the commands of Arrange and the opening of the page run
  // without it and the choice is the first thing it can hit.
  if (!c.fault.empty()) {
    ASSERT_TRUE(adapter->AddFault(c.fault));
  }
  ASSERT_TRUE(driver->PickListItem(kLists[c.port], c.choice));
  EXPECT_EQ(TakeCommands(), c.sent);
  // The document and the link must end up with the same mode. In the refused case both stay at the
  // old mode 0, although the list goes on showing the picked item 1.
  EXPECT_EQ(Doc().m_gpioMode[c.port], c.kept);
  EXPECT_EQ(Link().m_portMode[c.port], c.kept);
  EXPECT_EQ(Doc().m_gpioOutputs, c.outputs) << "the output levels are not changed";
  EXPECT_EQ(driver->ListSelection(kLists[c.port]), c.choice) << "the list shows the choice";
  for (int other = 0; other < 4; ++other) {
    if (other != c.port) {
      EXPECT_EQ(Doc().m_gpioMode[other], c.modes[other]) << other;
    }
  }
  if (c.fault.empty()) {
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(adapter->State().portMode[c.port], c.choice);
  } else {
    // The message names the first command sent, without its carriage return: "GB1\r" gives "GB1".
    // A fault row in this table must therefore hit the mode command; a fault on the level command
    // has its own test below.
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{ResponseErrorText(
                              std::wstring(c.sent.front().begin(), c.sent.front().end() - 1))});
  }
  ASSERT_TRUE(driver->PressOk());
  EXPECT_NE(driver->ActiveWindow(), page);
  EXPECT_TRUE(TakeCommands().empty()) << "closing sends nothing";
}

// The level bits are chosen so that reading a neighbouring port's bit would give the opposite
// answer: 0x0E has every port's bit set except that of port A, 0x08 only that of port D. The
// analogue and input rows have their port's bit set, yet expect no level command, since neither
// mode is an output.
INSTANTIATE_TEST_SUITE_P(
    Ports, Choice,
    testing::Values(
        ChoiceCase{"c_push_pull_high", {0, 0, 0, 0}, 0x04, 2, 2, "", {"GC2\r", "PC1\r"}, 2},
        ChoiceCase{"c_push_pull_low", {0, 0, 0, 0}, 0x0B, 2, 2, "", {"GC2\r", "PC0\r"}, 2},
        ChoiceCase{"b_open_drain_high", {0, 0, 0, 0}, 0x02, 1, 1, "", {"GB1\r", "PB1\r"}, 1},
        ChoiceCase{"a_open_drain_low", {0, 0, 0, 0}, 0x0E, 0, 1, "", {"GA1\r", "PA0\r"}, 1},
        ChoiceCase{"a_analogue_alone", {0, 0, 0, 0}, 0x01, 0, 3, "", {"GA3\r"}, 3},
        ChoiceCase{"d_back_to_input_alone", {0, 0, 0, 2}, 0x08, 3, 0, "", {"GD0\r"}, 0},
        ChoiceCase{
            "d_push_pull_to_open_drain", {0, 0, 0, 2}, 0x08, 3, 1, "", {"GD1\r", "PD1\r"}, 1},
        ChoiceCase{
            "b_refused_sends_nothing_more", {0, 0, 0, 0}, 0x02, 1, 1, "status:GB1", {"GB1\r"}, 0}),
    [](const auto& param) { return param.param.name; });

// Unlike a refused mode command, a refused level command comes after the mode has been accepted.
// The mode stays at 1 in the document and the link, and the single box names the second command.
TEST_F(GpioSettings, AFailedReDriveKeepsTheNewMode) {
  StartProgram();
  Arrange({0, 0, 0, 0}, 0x04);
  Open();
  ASSERT_TRUE(adapter->AddFault("status:PC1"));
  ASSERT_TRUE(driver->PickListItem(IDC_GPIO_SET_MODE_C, 1));
  EXPECT_EQ(TakeCommands(), (Commands{"GC1\r", "PC1\r"}));
  EXPECT_EQ(Doc().m_gpioMode[2], 1);
  EXPECT_EQ(Link().m_portMode[2], 1);
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{ResponseErrorText(L"PC1")});
}

TEST_F(GpioSettings, EachListStartsAtThePortsModeAndHoldsItsModes) {
  StartProgram();
  // Four different modes, so a list tied to the wrong port would show a wrong selection. They run
  // downwards from 3, which is why port n is expected at 3 - n: A at 3, D at 0.
  Arrange({3, 2, 1, 0}, 0);
  Open();
  EXPECT_EQ(driver->ListItems(IDC_GPIO_SET_MODE_A), kPortAItems);
  EXPECT_EQ(driver->ListItems(IDC_GPIO_SET_MODE_B), kPortBItems);
  EXPECT_EQ(driver->ListItems(IDC_GPIO_SET_MODE_C), kPortCDItems);
  EXPECT_EQ(driver->ListItems(IDC_GPIO_SET_MODE_D), kPortCDItems);
  for (int port = 0; port < 4; ++port) {
    EXPECT_EQ(driver->ListSelection(kLists[port]), 3 - port) << "port " << port;
  }
  for (auto [id, text] : {std::pair{IDC_GPIO_SET_LABEL_A, L"Port A"},
                          {IDC_GPIO_SET_LABEL_B, L"Port B"},
                          {IDC_GPIO_SET_LABEL_C, L"Port C"},
                          {IDC_GPIO_SET_LABEL_D, L"Port D"},
                          {IDC_GPIO_SET_HEADER, L"GPIO Setting"}}) {
    EXPECT_EQ(driver->Text(id), text);
  }
  Screenshot("gpio_settings_page");
}

// Only the document is changed here, since only the lists are checked. A mode outside a list's
// range must give selection -1, not the nearest or first item. Port B has no analogue item, and -1
// is no mode at all.
TEST_F(GpioSettings, AModeNoListHoldsSelectsNothing) {
  StartProgram();
  Doc().SetGpioModeB(PORT_MODE_ANALOG);  // no mode of port B
  Doc().SetGpioModeD(-1);
  Open();
  EXPECT_EQ(driver->ListSelection(IDC_GPIO_SET_MODE_A), 0);
  EXPECT_EQ(driver->ListSelection(IDC_GPIO_SET_MODE_B), -1);
  EXPECT_EQ(driver->ListSelection(IDC_GPIO_SET_MODE_D), -1);
}

// The model decides whether port A offers the analogue input; the trigger source decides whether
// port B may be an output. Sources 5 and 6 leave port B just its input item, whereas 0 and 4 leave
// its list whole.
struct ListCase {
  std::string name;
  sim::Model model;
  int triggerSource;
  Items portA;
  Items portB;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class Lists : public GpioSettings, public testing::WithParamInterface<ListCase> {};

TEST_P(Lists, LackTheChoicesTheModelOrTheTriggerForbids) {
  const ListCase& c = GetParam();
  StartProgram(c.model);
  Doc().SetTriggerSource(c.triggerSource);
  Open();
  EXPECT_EQ(driver->ListItems(IDC_GPIO_SET_MODE_A), c.portA);
  EXPECT_EQ(driver->ListItems(IDC_GPIO_SET_MODE_B), c.portB);
  EXPECT_EQ(driver->ListSelection(IDC_GPIO_SET_MODE_B), 0);
  EXPECT_EQ(driver->ListItems(IDC_GPIO_SET_MODE_C), kPortCDItems);
  // The case name becomes part of the screenshot's name, so each row needs a name of its own.
  Screenshot("gpio_settings_" + c.name);
}

// Built from kPortAItems while the program's globals are initialised. Within one source file that
// happens in order of declaration, so this has to stay below it.
const Items kPortAWithoutAnalogue(kPortAItems.begin(), kPortAItems.end() - 1);
const Items kPortBInputOnly = {L"ﾎﾟｰﾄ/ﾄﾘｶﾞｿｰｽ入力"};

// The last row applies both restrictions at once, to show that they do not depend on each other.
INSTANTIATE_TEST_SUITE_P(
    ModelsAndTriggers, Lists,
    testing::Values(ListCase{"mx10", sim::Model::kMx10, 0, kPortAItems, kPortBItems},
                    ListCase{"ai10", sim::Model::kAi10, 0, kPortAItems, kPortBItems},
                    ListCase{"ao10", sim::Model::kAo10, 0, kPortAWithoutAnalogue, kPortBItems},
                    ListCase{"comparator_edge", sim::Model::kMx10, 4, kPortAItems, kPortBItems},
                    ListCase{"port_b_rising_edge", sim::Model::kMx10, 5, kPortAItems,
                             kPortBInputOnly},
                    ListCase{"port_b_falling_edge_ao10", sim::Model::kAo10, 6,
                             kPortAWithoutAnalogue, kPortBInputOnly}),
    [](const auto& param) { return param.param.name; });

TEST_F(GpioSettings, ClosingGivesBackItsFontsAndBrush) {
  StartProgram();
  ASSERT_TRUE(OpenPage(IDC_GPIO));
  // Counted with the data page already up, so that only the settings page's own objects make the
  // difference. For the same reason this test does not use Open, which brings up both pages in one
  // go.
  const GdiCounts before = LiveGdiObjects();
  ASSERT_TRUE(driver->Tap(IDC_GPIO_SETTINGS));
  // Its three fonts and the template's own, and its grey brush.
  EXPECT_EQ(LiveGdiObjects().fonts, before.fonts + 4);
  EXPECT_EQ(LiveGdiObjects().brushes, before.brushes + 1);
  ASSERT_TRUE(driver->PressOk());
  EXPECT_EQ(LiveGdiObjects(), before);
}

TEST_F(GpioSettings, PaintPlacesTheHeaderAndDrawsTheSeparators) {
  StartProgram();
  Open();
  RECT p{};
  GetWindowRect(page, &p);
  RECT header = ScreenRect(IDC_GPIO_SET_HEADER);
  // The header's position is taken relative to the page window. It covers rows 0 to 27, so the
  // first separator at row 28 lies directly beneath it.
  EXPECT_EQ((std::array<long, 4>{header.left - p.left, header.top - p.top,
                                 header.right - header.left, header.bottom - header.top}),
            (std::array<long, 4>{0, 0, 240, 28}));
  const auto at = [&](int x, int y) { return driver->Pixel(p.left + x, p.top + y); };
  for (int y : {28, 220}) EXPECT_EQ(at(3, y), RGB(80, 80, 80)) << "line at " << y;
  // Row 230 is below the second separator at 220 and shows the page's own background.
  EXPECT_EQ(at(3, 230), RGB(230, 230, 230));
  EXPECT_EQ(at(3, 10), GetSysColor(COLOR_BTNFACE)) << "the header's face";
  EXPECT_TRUE(ControlsEndInside(page));
}

}  // namespace
}  // namespace krv::test

// The D/A page in the running program against the simulated adapter: the codes sent while
// stepping, the clamps, the value shown, the output switch, channel changes and closing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/da/da_dlg.h"
#include "app/da/da_resource.h"
#include "app/res/resource.h"
#include "platform/core/msgbox.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/message_box.h"
#include "tests/support/page_fixture.h"
#include "tests/support/screen_checks.h"

namespace krv::test {
namespace {

using Commands = std::vector<std::string>;

// The D/A command as the adapter frames it: "DB", the channel, a space, the code's two bytes
// (high first) and CR.
std::string Db(int channel, unsigned code) {
  // Code 1685 is 0x0695 and goes out as the bytes 06 and 95. Code 0 gives two NUL bytes, which is
  // why the string is built from a list of characters: built from a C string it would end at the
  // first NUL and lose the CR.
  return {'D',
          'B',
          static_cast<char>('0' + channel),
          ' ',
          static_cast<char>(code >> 8 & 0xFF),
          static_cast<char>(code & 0xFF),
          '\r'};
}

TEST(DaValueToCode, TruncatesTheScaledValue) {
  // The cases fit volts * 4095 / 2.43 with the fraction dropped. 0.5 gives 842.59 and so 842,
  // 0.001 gives 1.69 and so 1, and 1.215 gives 2047.5 and so 2047; rounding would give 843, 2 and
  // 2048.
  const std::pair<double, unsigned> cases[] = {{2.43, 4095},
                                               {1.0, 1685},
                                               {2.0, 3370},
                                               {0.5, 842},
                                               {0.001, 1},
                                               {0.0, 0},
                                               {2.4290000000000003, 4093},
                                               {1.0408340855860843e-17, 0},
                                               {1.215, 2047}};
  for (auto [volts, code] : cases) EXPECT_EQ(DaValueToCode(volts), code) << volts;
}

// Starts each test with the program connected and the D/A page open. The page's window is
// remembered, so that IsOpen can tell whether it is still the active one.
class DaPage : public PageTest {
 protected:
  void SetUp() override {
    StartProgram();
    ASSERT_TRUE(OpenPage(IDC_DA));
    // Taken once, here. A test that closes the page and opens it again gets no new value in
    // `page`, so IsOpen speaks only of the first opening.
    page = driver->ActiveWindow();
  }

  // ASSERT_TRUE can only leave a function that returns void. A failed tap fails the test but ends
  // just this helper; the caller carries on with its next line.
  void Tap(int id) { ASSERT_TRUE(driver->Tap(id)) << "control " << id; }
  std::wstring Value() const { return driver->Text(IDC_DA_VALUE); }
  bool IsOpen() const { return driver->ActiveWindow() == page; }

  HWND page = nullptr;
};

// One tap and what follows it.
struct Step {
  int control;
  std::wstring shown;  // the value display afterwards
  // Compared whole and in order, so an empty list demands that the tap sent nothing.
  Commands sent;
};

// A sequence of taps on a freshly opened page. The volts are compared exactly, so they must be the
// very double that the additions yield: three steps of 0.1 end at 0.30000000000000004, not at 0.3.
struct SteppingCase {
  std::string name;
  std::vector<Step> steps;
  double volts;  // the document's value at the end
};

// googletest finds this by its name and the argument's namespace, and prints the case's name in
// failures instead of the struct's raw bytes.
void PrintTo(const SteppingCase& c, std::ostream* os) { *os << c.name; }

class Stepping : public DaPage, public testing::WithParamInterface<SteppingCase> {};

TEST_P(Stepping, SendsTheCodeOfTheUnroundedSumAndShowsItWithThreeDecimals) {
  for (const Step& step : GetParam().steps) {
    // Lasts until the end of the loop's turn, so a failure in any check below, or within Tap,
    // names the step it belongs to.
    SCOPED_TRACE(testing::Message() << "after tapping " << step.control << ", expecting "
                                    << testing::PrintToString(step.shown));
    Tap(step.control);
    EXPECT_EQ(Value(), step.shown);
    // Taking the commands also forgets them, so each step is held against its own commands only.
    EXPECT_EQ(TakeCommands(), step.sent);
  }
  EXPECT_EQ(Doc().m_daVolts, GetParam().volts);
  // A step that the adapter accepts brings up no message box.
  EXPECT_TRUE(BoxTexts().empty());
}

constexpr int kUp = IDC_DA_INCREASE;
constexpr int kDown = IDC_DA_DECREASE;
constexpr int kOnOff = IDC_DA_OUTPUT;

std::vector<Step> TenStepsDownOf10mV() {
  std::vector<Step> steps = {{IDC_DA_STEP_10MV, L"0.100v", {}}};
  const wchar_t* shown[] = {L"0.090v", L"0.080v", L"0.070v", L"0.060v", L"0.050v",
                            L"0.040v", L"0.030v", L"0.020v", L"0.010v", L"0.000v"};
  const unsigned codes[] = {151, 134, 117, 101, 84, 67, 50, 33, 16, 0};
  for (int i = 0; i < 10; ++i) steps.push_back({kDown, shown[i], {Db(0, codes[i])}});
  return steps;
}

// `a` is a copy, so the caller's list is left as it was.
std::vector<Step> Join(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Clamps send a code only when the value moves: from 2 V a 1 V step stops at 2.43 and sends 4095,
// and the next press sends nothing. One millivolt is about 1.685 codes, so 2.429 V sends 4093.
// After ten steps of 0.01 down from 0.1 a rest of about 1e-17 remains; the next press clamps it to
// 0 and sends code 0 once more, and only the press after that is silent. The case names become
// test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    AllSizes, Stepping,
    testing::Values(SteppingCase{"volt_steps_up_to_the_top_while_on",
                                 {{IDC_DA_STEP_1V, L"0.000v", {}},
                                  {kOnOff, L"0.000v", {Db(0, 0)}},
                                  {kUp, L"1.000v", {Db(0, 1685)}},
                                  {kUp, L"2.000v", {Db(0, 3370)}},
                                  {kUp, L"2.430v", {Db(0, 4095)}},
                                  {kUp, L"2.430v", {}}},
                                 2.43},
                    SteppingCase{"one_millivolt_down_from_the_top_while_on",
                                 {{IDC_DA_STEP_1V, L"0.000v", {}},
                                  {kUp, L"1.000v", {}},
                                  {kUp, L"2.000v", {}},
                                  {kUp, L"2.430v", {}},
                                  {IDC_DA_STEP_1MV, L"2.430v", {}},
                                  {kOnOff, L"2.430v", {Db(0, 4095)}},
                                  {kDown, L"2.429v", {Db(0, 4093)}}},
                                 2.4290000000000003},
                    SteppingCase{"down_from_zero_does_nothing",
                                 {{kOnOff, L"0.000v", {Db(0, 0)}}, {kDown, L"0.000v", {}}},
                                 0.0},
                    SteppingCase{"tenths_add_up_unrounded_while_off",
                                 {{IDC_DA_STEP_100MV, L"0.000v", {}},
                                  {kUp, L"0.100v", {}},
                                  {kUp, L"0.200v", {}},
                                  {kUp, L"0.300v", {}}},
                                 0.30000000000000004},
                    SteppingCase{"hundredths_down_leave_a_rest_then_clamp_at_zero",
                                 Join({{IDC_DA_STEP_100MV, L"0.000v", {}},
                                       {kUp, L"0.100v", {}},
                                       {kOnOff, L"0.100v", {Db(0, 168)}}},
                                      Join(TenStepsDownOf10mV(), {{kDown, L"0.000v", {Db(0, 0)}},
                                                                  {kDown, L"0.000v", {}}})),
                                 0.0},
                    SteppingCase{"ten_millivolt_steps_on_channel_one",
                                 {{IDC_DA_CHANNEL1, L"0.000v", {}},
                                  {IDC_DA_STEP_10MV, L"0.000v", {}},
                                  {kOnOff, L"0.000v", {Db(1, 0)}},
                                  {kUp, L"0.010v", {Db(1, 16)}},
                                  {kUp, L"0.020v", {Db(1, 33)}},
                                  {kDown, L"0.010v", {Db(1, 16)}}},
                                 0.01}),
    [](const auto& param) { return param.param.name; });

TEST_F(DaPage, TheRestOfTenHundredthsStepsBelowATenthIsKept) {
  Tap(IDC_DA_STEP_100MV);
  Tap(kUp);
  Tap(IDC_DA_STEP_10MV);
  for (int i = 0; i < 10; ++i) Tap(kDown);
  // 0.01 has no exact double, so ten subtractions from 0.1 miss zero by a hair. The rest is
  // positive, which is why the clamp at zero leaves it alone, and three decimals hide it. The
  // output is off throughout, so the sum does not depend on sending.
  EXPECT_EQ(Doc().m_daVolts, 1.0408340855860843e-17);
  EXPECT_EQ(Value(), L"0.000v");
}

TEST_F(DaPage, TheStepButtonsSetTheStepAndSendNothing) {
  // The output is on so that a code sent by a step button would show up; with it off, silence
  // would prove nothing.
  Tap(kOnOff);
  TakeCommands();
  const int radios[] = {IDC_DA_STEP_1V, IDC_DA_STEP_10MV, IDC_DA_STEP_1MV, IDC_DA_STEP_100MV};
  // The stored step counts up with the size: 0 is 1 mV, 1 is 10 mV, 2 is 100 mV and 3 is 1 V.
  const int steps[] = {3, 1, 0, 2};
  for (int i = 0; i < 4; ++i) {
    Tap(radios[i]);
    EXPECT_EQ(Doc().m_daStep, steps[i]);
    // Checks all four buttons: the tapped one must be checked and the other three must not.
    for (int other : radios) EXPECT_EQ(driver->IsChecked(other), other == radios[i]) << other;
    EXPECT_TRUE(TakeCommands().empty());
  }
}

TEST_F(DaPage, TheSwitchWritesOnlyTheSelectedChannelAndShowsTheOutputsState) {
  // The button shows IDB_START while the output is off and IDB_STOP while it is on.
  EXPECT_TRUE(ShowsBitmap(kOnOff, IDB_START));
  Tap(IDC_DA_CHANNEL1);
  Tap(IDC_DA_STEP_1V);
  Tap(kUp);
  EXPECT_TRUE(TakeCommands().empty()) << "nothing is sent while the output is off";

  Tap(kOnOff);
  // Switching on sends the value chosen while the output was off, 1 V as 1685, in a single
  // command. Channel 0 gets none.
  EXPECT_EQ(TakeCommands(), Commands{Db(1, 1685)});
  EXPECT_EQ(Doc().m_daOutputOn, 1);
  EXPECT_EQ(adapter->State().dac[1], 1685);
  EXPECT_TRUE(ShowsBitmap(kOnOff, IDB_STOP));

  Tap(kOnOff);
  // Switching off is a write of code 0 to the selected channel.
  EXPECT_EQ(TakeCommands(), Commands{Db(1, 0)});
  EXPECT_EQ(Doc().m_daOutputOn, 0);
  EXPECT_TRUE(ShowsBitmap(kOnOff, IDB_START));
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(DaPage, ASwitchTheAdapterRefusesLeavesTheOutputAsItWas) {
  // The fault makes the adapter refuse writes to channel 0, and it stays in force until
  // ClearFaults.
  ASSERT_TRUE(adapter->AddFault("status:DB0"));
  Tap(kOnOff);
  EXPECT_EQ(Doc().m_daOutputOn, 0) << "still off";
  EXPECT_TRUE(ShowsBitmap(kOnOff, IDB_START));

  adapter->ClearFaults();
  Tap(kOnOff);
  ASSERT_EQ(Doc().m_daOutputOn, 1);
  ASSERT_TRUE(adapter->AddFault("status:DB0"));
  Tap(kOnOff);
  EXPECT_EQ(Doc().m_daOutputOn, 1) << "still on";
  EXPECT_TRUE(ShowsBitmap(kOnOff, IDB_STOP));
  // A refused command is recorded too. The three are the refused switch on, the accepted one and
  // the refused switch off. All carry code 0, since the value was never stepped up; only the two
  // refusals bring a box.
  EXPECT_EQ(TakeCommands(), (Commands{Db(0, 0), Db(0, 0), Db(0, 0)}));
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::wstring>{ResponseErrorText(L"DB"), ResponseErrorText(L"DB")}));
}

// While a box runs over the page only the page itself is disabled: its radio labels, group
// box and green readout keep their own colours wherever the box leaves them in view.
TEST_F(DaPage, AMessageBoxOverThePageLeavesItsControlsAsTheyWere) {
  const int controls[] = {IDC_DA_CHANNEL0,  IDC_DA_CHANNEL1,   IDC_DA_STEP_GROUP,
                          IDC_DA_STEP_1MV,  IDC_DA_STEP_10MV,  IDC_DA_STEP_100MV,
                          IDC_DA_STEP_1V,   IDC_DA_VALUE};
  // Keeps each pixel with its place on the screen, so that the comparison can later leave out
  // those the box covers.
  auto pixels = [&](int id) {
    std::vector<std::pair<POINT, COLORREF>> shown;
    RECT r = ScreenRect(id);
    for (LONG y = r.top; y < r.bottom; ++y) {
      for (LONG x = r.left; x < r.right; ++x) shown.push_back({{x, y}, driver->Pixel(x, y)});
    }
    return shown;
  };
  std::vector<std::vector<std::pair<POINT, COLORREF>>> before;
  // Has to run before the box opens, as this is the picture the later pixels are held against.
  for (int id : controls) before.push_back(pixels(id));
  Screenshot("da-before-box");

  // Here the request opens a box window on the screen, since the test needs something that really
  // lies over the page and disables it.
  SetMessageBoxPresenter(
      [](const MessageBoxRequest& request) { return ui::RunMessageBoxWindow(request, false); });
  ASSERT_TRUE(adapter->AddFault("silent:DB0"));
  Tap(kOnOff);  // the write times out; its box waits for a person
  HWND box = driver->ActiveWindow();
  ASSERT_NE(box, page);
  ASSERT_FALSE(IsWindowEnabled(page)) << "the box disables its owner";
  RECT covered{};
  GetWindowRect(box, &covered);
  Screenshot("da-under-box");

  int compared = 0, green = 0;
  for (std::size_t i = 0; i < std::size(controls); ++i) {
    for (const auto& [point, colour] : before[i]) {
      // Under the box the pixels are the box's own, so they say nothing about the controls.
      if (PtInRect(&covered, point)) continue;
      ++compared;
      if (colour == RGB(0, 240, 0)) ++green;
      // ASSERT ends the test at the first wrong pixel; EXPECT could report thousands.
      ASSERT_EQ(driver->Pixel(point.x, point.y), colour)
          << "control " << controls[i] << " at " << point.x << "," << point.y;
    }
  }
  // Guards against an empty success: if the box hid the controls, the loop would compare nothing
  // and still pass.
  EXPECT_GT(compared, 2000) << "enough of the page stays in view";
  EXPECT_GT(green, 50) << "the readout's green digits are among them";
}

TEST_F(DaPage, AFailedStepStillKeepsAndShowsTheNewValue) {
  Tap(IDC_DA_STEP_1V);
  Tap(kOnOff);
  // Added after the switch, so that switching on succeeds and only the step is refused.
  ASSERT_TRUE(adapter->AddFault("status:DB0"));
  Tap(kUp);
  EXPECT_EQ(Value(), L"1.000v");
  EXPECT_EQ(Doc().m_daVolts, 1.0);
  // Nothing was taken before, so the list starts with the zero sent by switching on. The refused
  // step was sent as well, and its value stays in the document and on the display: unlike the
  // switch, a step is not undone by a refusal.
  EXPECT_EQ(TakeCommands(), (Commands{Db(0, 0), Db(0, 1685)}));
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{ResponseErrorText(L"DB")});
}

TEST_F(DaPage, AChannelChangeWhileOnMovesTheValueThenZeroesTheOtherChannel) {
  Tap(IDC_DA_STEP_1V);
  Tap(kUp);
  Tap(kOnOff);
  TakeCommands();

  Tap(IDC_DA_CHANNEL1);
  // The order matters: the new channel gets the value first, and only then is the old one set to
  // zero.
  EXPECT_EQ(TakeCommands(), (Commands{Db(1, 1685), Db(0, 0)}));
  EXPECT_EQ(Doc().m_daChannel, 1);
  EXPECT_EQ(adapter->State().dac, (std::array<std::uint16_t, 2>{0, 1685}));

  // Refused by the newly selected channel: the old one keeps its value.
  ASSERT_TRUE(adapter->AddFault("status:DB0"));
  Tap(IDC_DA_CHANNEL0);
  // The refusal ends the change after its first command. No zero goes to channel 1, so it still
  // puts out the 1 V it was given.
  EXPECT_EQ(TakeCommands(), Commands{Db(0, 1685)});
  EXPECT_EQ(Doc().m_daChannel, 0) << "the channel is stored all the same";
  EXPECT_TRUE(driver->IsChecked(IDC_DA_CHANNEL0));
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{ResponseErrorText(L"DB")});
}

TEST_F(DaPage, AChannelChangeWhileOffSendsNothing) {
  Tap(IDC_DA_CHANNEL1);
  EXPECT_EQ(Doc().m_daChannel, 1);
  Tap(IDC_DA_CHANNEL0);
  EXPECT_EQ(Doc().m_daChannel, 0);
  EXPECT_TRUE(TakeCommands().empty());
}

TEST_F(DaPage, ClosingWhileOnParksBothChannelsAndKeepsTheOutputMarkedOn) {
  Tap(IDC_DA_CHANNEL1);
  Tap(IDC_DA_STEP_100MV);
  Tap(kUp);
  Tap(kOnOff);
  TakeCommands();
  ASSERT_TRUE(driver->PressOk());
  EXPECT_FALSE(IsOpen());
  // Closing writes zero to both channels, 0 before 1, although channel 1 is the selected one.
  EXPECT_EQ(TakeCommands(), (Commands{Db(0, 0), Db(1, 0)}));
  // Parking leaves the flag alone, so the document says on while both channels are at zero. The
  // reopened page takes its picture from this flag.
  EXPECT_EQ(Doc().m_daOutputOn, 1);

  // Reopened: the choices and the switch as they were, the value display as the template has
  // it, and the next press of the switch turns the output off.
  ASSERT_TRUE(OpenPage(IDC_DA));
  EXPECT_TRUE(driver->IsChecked(IDC_DA_CHANNEL1));
  EXPECT_FALSE(driver->IsChecked(IDC_DA_CHANNEL0));
  EXPECT_TRUE(driver->IsChecked(IDC_DA_STEP_100MV));
  EXPECT_FALSE(driver->IsChecked(IDC_DA_STEP_1MV));
  EXPECT_EQ(Value(), L"0.000v");
  EXPECT_TRUE(ShowsBitmap(kOnOff, IDB_STOP));
  EXPECT_TRUE(TakeCommands().empty()) << "opening sends nothing";
  Tap(kOnOff);
  EXPECT_EQ(TakeCommands(), Commands{Db(1, 0)});
  EXPECT_EQ(Doc().m_daOutputOn, 0);
}

TEST_F(DaPage, ClosingWhileOffSendsNothing) {
  Tap(IDC_DA_STEP_1V);
  // The value is 1 V but was never sent, as the output is off; closing then has nothing to park.
  Tap(kUp);
  ASSERT_TRUE(driver->PressOk());
  EXPECT_FALSE(IsOpen());
  EXPECT_TRUE(TakeCommands().empty());
}

TEST_F(DaPage, ClosingParksTheSecondChannelEvenWhenTheFirstRefuses) {
  Tap(kOnOff);
  TakeCommands();
  ASSERT_TRUE(adapter->AddFault("status:DB0"));
  ASSERT_TRUE(driver->PressOk());
  EXPECT_FALSE(IsOpen());
  // The refusal of channel 0 must not keep channel 1 from being set to zero.
  EXPECT_EQ(TakeCommands(), (Commands{Db(0, 0), Db(1, 0)}));
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{ResponseErrorText(L"DB")});
  // The error during closing ends neither the closing nor the program.
  EXPECT_FALSE(driver->Finished());
}

TEST_F(DaPage, ClosingGivesBackEveryFontAndBrush) {
  ASSERT_TRUE(driver->PressOk());
  // SetUp has already opened the page once. Counting after that first closing keeps whatever a
  // first opening creates for good out of the comparison.
  const GdiCounts closed = LiveGdiObjects();
  ASSERT_TRUE(OpenPage(IDC_DA));
  // The page's four and the template's own.
  EXPECT_EQ(LiveGdiObjects().fonts, closed.fonts + 5);
  EXPECT_EQ(LiveGdiObjects().brushes, closed.brushes + 2);
  ASSERT_TRUE(driver->PressOk());
  // Compares all the counts, not just the fonts and brushes looked at above.
  EXPECT_EQ(LiveGdiObjects(), closed);
}

// Where the page puts its controls when it paints, in its client area's pixels.
TEST_F(DaPage, PaintPlacesTheControlsAndDrawsTheSeparators) {
  RECT client{};
  // The corner of the page's window is the origin of all the places below; the screen position of
  // the page itself does not matter.
  GetWindowRect(page, &client);
  const int w = client.right - client.left;
  EXPECT_EQ(w, 240);
  struct Place {
    int id, x, y, width, height;
  };
  // The places depend on each other. The two step buttons start at x 110, where the value display
  // ends (10 + 100), and their heights of 20 add up to its 40. The channel header spans the page's
  // full width.
  const Place places[] = {
      {IDC_DA_CHANNEL_HEADER, 0, 0, w, 28}, {IDC_DA_OUTPUT_HEADER, 0, 82, 207, 28},
      {IDC_DA_OUTPUT, 212, 83, 25, 25},     {IDC_DA_INCREASE, 110, 204, 20, 20},
      {IDC_DA_DECREASE, 110, 224, 20, 20},  {IDC_DA_VALUE, 10, 204, 100, 40}};
  for (const Place& p : places) {
    RECT r = ScreenRect(p.id);
    // Turns the corners into offset and size. Comparing them as one vector makes a failure print
    // all four numbers.
    EXPECT_EQ((std::vector<long>{r.left - client.left, r.top - client.top, r.right - r.left,
                                 r.bottom - r.top}),
              (std::vector<long>{p.x, p.y, p.width, p.height}))
        << "control " << p.id;
  }
  const auto at = [&](int x, int y) { return driver->Pixel(client.left + x, client.top + y); };
  // The lines hug the headers: 28 is the first row below the channel header, 81 the last above the
  // output header, and 110 the first below it (82 + 28).
  for (int y : {28, 81, 110, 260}) EXPECT_EQ(at(5, y), RGB(80, 80, 80)) << "line at " << y;
  EXPECT_EQ(at(5, 255), RGB(230, 230, 230));
  // The output header covers x 0 to 206 and the switch starts at 212, so 208 lies in the gap
  // between them.
  EXPECT_EQ(at(208, 84), GetSysColor(COLOR_BTNFACE)) << "beside the output header";
  EXPECT_TRUE(ShowsBitmap(IDC_DA_INCREASE, IDB_STEP_UP));
  EXPECT_TRUE(ShowsBitmap(IDC_DA_DECREASE, IDB_STEP_DOWN));
  RECT value = ScreenRect(IDC_DA_VALUE);
  // Close to the corner, away from the digits, so this is the display's background.
  EXPECT_EQ(driver->Pixel(value.right - 3, value.bottom - 3), RGB(0, 0, 0));
  EXPECT_TRUE(ControlsEndInside(page));
  Screenshot("da_page");
}

TEST_F(DaPage, TheValueIsGreenOnBlack) {
  Tap(IDC_DA_STEP_1V);
  Tap(kUp);
  RECT value = ScreenRect(IDC_DA_VALUE);
  int green = 0;
  for (int y = value.top; y < value.bottom; ++y) {
    // Each comparison adds 0 or 1, so this counts the pixels in exactly the readout's green.
    for (int x = value.left; x < value.right; ++x) green += driver->Pixel(x, y) == RGB(0, 240, 0);
  }
  // A loose lower bound, so that the test does not depend on the exact shape of the digits.
  EXPECT_GT(green, 50);
  Screenshot("da_page_on_1v");
}

struct ModelCase {
  sim::Model model;
  bool opens;
};

class DaLink : public PageTest, public testing::WithParamInterface<ModelCase> {};

// For a model without an output the tap on the link must fail and leave the page closed; the title
// is looked at only when the page is expected. In neither case may a command be sent.
TEST_P(DaLink, OpensThePageOnlyForModelsWithAnOutput) {
  StartProgram(GetParam().model);
  EXPECT_EQ(OpenPage(IDC_DA), GetParam().opens);
  if (GetParam().opens) {
    EXPECT_EQ(driver->Text(driver->ActiveWindow()), L"KRV-MX10 - D/A");
    Screenshot("da_page_model_" + std::to_string(static_cast<int>(GetParam().model)));
  }
  EXPECT_TRUE(TakeCommands().empty());
}

INSTANTIATE_TEST_SUITE_P(Models, DaLink,
                         testing::Values(ModelCase{sim::Model::kMx10, true},
                                         ModelCase{sim::Model::kAi10, false},
                                         ModelCase{sim::Model::kAo10, true}),
                         [](const auto& param) {
                           // Drops the first four characters of the model's name. What is left
                           // serves as the test's name, which may hold only letters, digits and
                           // underscores.
                           return std::string(sim::ModelName(param.param.model).substr(4));
                         });

}  // namespace
}  // namespace krv::test

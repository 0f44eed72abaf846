// The A/D settings page in the running program, opened from the A/D page: its lists, what each
// choice sends to the adapter, and what the document keeps.
#include <gtest/gtest.h>

#include "app/ad/ad_resource.h"
#include "app/link/adapter_link.h"
#include "app/res/resource.h"
#include "platform/ui/controls.h"
#include "tests/ad/page_fixture.h"
#include "tests/support/screen_checks.h"

namespace krv::test {
namespace {

using Strings = std::vector<std::string>;
using Texts = std::vector<std::wstring>;

// Shared steps for the settings page tests. Open suits tests that start from the document's
// initial values; a test that needs other stored values calls StartOnPage itself, sets them
// through Doc() and then taps IDC_AD_SETTINGS, because the page takes its values from the document
// as it opens.
class AdSettingsPage : public AdPageTest {
 public:
  // The A/D page with the settings page open over it; nothing sent so far.
  void Open() {
    // An ASSERT returns just from the function it stands in, so without this wrapper a fatal
    // failure inside StartOnPage would still be followed by the tap.
    ASSERT_NO_FATAL_FAILURE(StartOnPage());
    ASSERT_TRUE(driver->Tap(IDC_AD_SETTINGS));
    // Page() gives null while the settings page is in front and non-null again once it is closed,
    // which the closing test relies on.
    ASSERT_EQ(Page(), nullptr) << "the settings page is the active window";
    ASSERT_NE(driver->Control(IDC_ADSET_TRIGGER), nullptr);
    EXPECT_EQ(ReceivedCommands(), Strings{}) << "opening the page sends nothing";
  }
  // Picks `index` of list `id`; the commands it sent.
  Strings Pick(int id, int index) {
    // Cleared first, so the result holds this pick's commands alone and not those of earlier steps
    // in the same test.
    adapter->ClearReceived();
    EXPECT_TRUE(driver->PickListItem(id, index)) << id << " item " << index;
    return ReceivedCommands();
  }
};

// The order matters as much as the texts: the document stores positions, and the other tests pick
// items by position.
TEST_F(AdSettingsPage, ListsOfferTheirItemsInOrder) {
  Open();
  EXPECT_EQ(driver->ListItems(IDC_ADSET_INPUT), (Texts{L"ｼﾝｸﾞﾙｴﾝﾄﾞ入力", L"疑似差動入力"}));
  EXPECT_EQ(driver->ListItems(IDC_ADSET_PERIOD),
            (Texts{L"1.02", L"2.04", L"5.1", L"10.2", L"20.4", L"51", L"102", L"204", L"510"}));
  // Escapes pin the exact characters: a Greek mu and full-width letters. The micro sign U+00B5
  // looks the same as the mu but would compare unequal.
  EXPECT_EQ(driver->ListItems(IDC_ADSET_UNIT), (Texts{L"\u03BC\uFF53", L"\uFF4D\uFF53"}));
  EXPECT_EQ(driver->ListItems(IDC_ADSET_MEMORY),
            (Texts{L"1024", L"2048", L"4096", L"8192", L"16384"}));
  EXPECT_EQ(
      driver->ListItems(IDC_ADSET_TRIGGER),
      (Texts{L"外部入力信号無効", L"外部入力立上がりｴｯｼﾞ", L"外部入力立下がりｴｯｼﾞ", L"CP+ > CP-",
             L"CP- > CP+", L"GPIO入力立上がりエッジ", L"GPIO入力立下がりエッジ"}));
  EXPECT_EQ(driver->Text(IDC_ADSET_INPUT_LABEL), L"入力条件");
  EXPECT_EQ(driver->Text(IDC_ADSET_PERIOD_LABEL), L"ｻﾝﾌﾟﾘﾝｸﾞ周期");
  EXPECT_EQ(driver->Text(IDC_ADSET_MEMORY_LABEL), L"ﾒﾓﾘﾃﾞｰﾀ数");
  EXPECT_EQ(driver->Text(IDC_ADSET_TRIGGER_LABEL), L"外部ﾄﾘｶﾞｿｰｽ");
  EXPECT_EQ(driver->Text(driver->ActiveWindow()), L"KRV-MX10 - A/D");
}

TEST_F(AdSettingsPage, OpensOnTheDocumentsValuesAndClearsThoseItDoesNotList) {
  StartOnPage();
  Doc().SetChannel(1);
  Doc().SetPeriodIndex(7);
  Doc().SetPeriodUnit(1);
  // The memory list has positions 0 to 4, so a stored 5 matches no item and the list is expected
  // to open with no selection, -1.
  Doc().SetMemoryLength(5);  // 16384 samples too, but not a choice of the page
  Doc().SetTriggerSource(4);
  ASSERT_TRUE(driver->Tap(IDC_AD_SETTINGS));
  EXPECT_FALSE(driver->IsChecked(IDC_ADSET_CHANNEL0));
  EXPECT_TRUE(driver->IsChecked(IDC_ADSET_CHANNEL1));
  EXPECT_TRUE(driver->IsEnabled(IDC_ADSET_CHANNEL1));
  EXPECT_EQ(driver->ListSelection(IDC_ADSET_INPUT), 0);
  EXPECT_EQ(driver->ListSelection(IDC_ADSET_PERIOD), 7);
  EXPECT_EQ(driver->ListSelection(IDC_ADSET_UNIT), 1);
  EXPECT_EQ(driver->ListSelection(IDC_ADSET_MEMORY), -1);
  EXPECT_EQ(driver->ListSelection(IDC_ADSET_TRIGGER), 4);
  EXPECT_EQ(ReceivedCommands(), Strings{});
}

// A position splits into a mantissa, position % 3 (sent as SC1, SC2 or SC5), and a decade,
// position / 3 (sent as SKn). Position 7 gives 7 % 3 = 1 and 7 / 3 = 2, so SC2 then SK2, which is
// the item "204".
TEST_F(AdSettingsPage, EveryPeriodSendsItsMantissaThenItsDecade) {
  Open();
  const struct {
    int position;
    Strings commands;
  } cases[] = {
      {1, {"SC2\r", "SK0\r"}}, {2, {"SC5\r", "SK0\r"}}, {3, {"SC1\r", "SK1\r"}},
      {4, {"SC2\r", "SK1\r"}}, {5, {"SC5\r", "SK1\r"}}, {6, {"SC1\r", "SK2\r"}},
      {7, {"SC2\r", "SK2\r"}}, {8, {"SC5\r", "SK2\r"}}, {0, {"SC1\r", "SK0\r"}},
  };
  // Position 0 comes last because the document starts there: picked after 8 it is a real change,
  // so both its commands and the stored index prove something.
  for (const auto& c : cases) {
    EXPECT_EQ(Pick(IDC_ADSET_PERIOD, c.position), c.commands) << "position " << c.position;
    EXPECT_EQ(Doc().m_periodIndex, c.position);
  }
  EXPECT_EQ(BoxTexts(), Texts{});
}

// A period takes two commands, and the document's index changes only when both are accepted. The
// link records the mantissa as soon as its own command succeeds, so after a refused decade the two
// differ.
TEST_F(AdSettingsPage, ARefusedDecadeKeepsTheOldIndexWhileTheAdapterKeepsTheNewMantissa) {
  Open();
  ASSERT_TRUE(adapter->AddFault("status:SK"));
  EXPECT_EQ(Pick(IDC_ADSET_PERIOD, 5), (Strings{"SC5\r", "SK1\r"}));
  EXPECT_EQ(Doc().m_periodIndex, 0);
  // This is the mantissa's index, 5 % 3 = 2, not the digit 5 that was sent in SC5.
  EXPECT_EQ(Link().m_periodMantissa, 2);
  EXPECT_EQ(BoxTexts(), Texts{ResponseErrorText(L"SKn")});

  // The decade fault has to go, so that the second half shows a refused mantissa by itself.
  // Position 6 would otherwise send SC1 and SK2.
  adapter->ClearFaults();
  ASSERT_TRUE(adapter->AddFault("status:SC"));
  EXPECT_EQ(Pick(IDC_ADSET_PERIOD, 6), Strings{"SC1\r"}) << "no decade after a refused mantissa";
  EXPECT_EQ(Doc().m_periodIndex, 0);
}

// One list choice that sends a single command, with the document field that should take the
// position.
struct ChoiceCase {
  const char* name;
  // Found by argument-dependent lookup, so googletest prints the case's name in its messages
  // instead of the bytes of the struct.
  friend void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }
  int list;
  // Must not be 0: the document starts at 0, and the refusal test tells "kept" from "stored" by
  // that value.
  int position;
  // Must not be empty, since the refusal test builds its fault and its expected message from the
  // last command.
  Strings commands;
  int CKRVMX10Doc::*field;
};

class AdSettingChoices : public AdSettingsPage, public testing::WithParamInterface<ChoiceCase> {};

TEST_P(AdSettingChoices, AreSentAtOnceAndStoredWhenAccepted) {
  Open();
  const ChoiceCase& c = GetParam();
  EXPECT_EQ(Pick(c.list, c.position), c.commands);
  EXPECT_EQ(Doc().*c.field, c.position);
  EXPECT_EQ(driver->ListSelection(c.list), c.position);
}

TEST_P(AdSettingChoices, AreForgottenWhenRefused) {
  Open();
  const ChoiceCase& c = GetParam();
  // The fault is keyed by the command's two letters without the digit: "ML3\r" gives "status:ML".
  ASSERT_TRUE(adapter->AddFault("status:" + c.commands.back().substr(0, 2)));
  EXPECT_EQ(Pick(c.list, c.position), c.commands);
  EXPECT_EQ(Doc().*c.field, 0) << "the document keeps its value";
  EXPECT_EQ(driver->ListSelection(c.list), c.position) << "the list shows the new item";
  // The message names the command with "n" in place of its digit, so "ML3\r" is reported as MLn.
  // The letters are plain ASCII, so copying them char by char into a wide string is enough.
  EXPECT_EQ(BoxTexts(),
            Texts{ResponseErrorText(
                std::wstring(c.commands.back().begin(), c.commands.back().begin() + 2) + L"n")});
}

// Serves both parameterised suites; a case type needs just a `name`. googletest requires these
// names to be unique within a suite and free of spaces and punctuation.
template <class Case>
std::string NameOf(const testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

// The period is left out because it takes two commands, and trigger positions 5 and 6 because they
// may send a port command first; both have tests of their own.
INSTANTIATE_TEST_SUITE_P(
    Ad, AdSettingChoices,
    testing::Values(
        ChoiceCase{"PseudoDifferential", IDC_ADSET_INPUT, 1, {"AD1\r"}, &CKRVMX10Doc::m_inputMode},
        ChoiceCase{"Milliseconds", IDC_ADSET_UNIT, 1, {"SU1\r"}, &CKRVMX10Doc::m_periodUnit},
        ChoiceCase{"Memory8192", IDC_ADSET_MEMORY, 3, {"ML3\r"}, &CKRVMX10Doc::m_memoryLength},
        ChoiceCase{"Memory16384", IDC_ADSET_MEMORY, 4, {"ML4\r"}, &CKRVMX10Doc::m_memoryLength},
        ChoiceCase{"RisingEdge", IDC_ADSET_TRIGGER, 1, {"TS1\r"}, &CKRVMX10Doc::m_triggerSource},
        ChoiceCase{"Comparator", IDC_ADSET_TRIGGER, 4, {"TS4\r"}, &CKRVMX10Doc::m_triggerSource}),
    NameOf<ChoiceCase>);

TEST_F(AdSettingsPage, ThePseudoDifferentialInputTakesChannelZeroOnly) {
  Open();
  // Channel 1 is chosen first, so that the later fall back to channel 0 is a visible change.
  ASSERT_TRUE(driver->Tap(IDC_ADSET_CHANNEL1));
  EXPECT_EQ(Doc().m_channel, 1);
  EXPECT_EQ(ReceivedCommands(), Strings{}) << "the channel is used when samples are read";

  EXPECT_EQ(Pick(IDC_ADSET_INPUT, 1), Strings{"AD1\r"});
  EXPECT_EQ(Doc().m_inputMode, 1);
  EXPECT_EQ(Doc().m_channel, 0);
  EXPECT_TRUE(driver->IsChecked(IDC_ADSET_CHANNEL0));
  EXPECT_FALSE(driver->IsChecked(IDC_ADSET_CHANNEL1));
  EXPECT_FALSE(driver->IsEnabled(IDC_ADSET_CHANNEL1));

  // Going back to the single-ended input enables channel 1 again but does not restore it as the
  // choice.
  EXPECT_EQ(Pick(IDC_ADSET_INPUT, 0), Strings{"AD0\r"});
  EXPECT_EQ(Doc().m_inputMode, 0);
  EXPECT_TRUE(driver->IsEnabled(IDC_ADSET_CHANNEL1));
  EXPECT_EQ(Doc().m_channel, 0) << "the channel stays";
  EXPECT_TRUE(driver->IsChecked(IDC_ADSET_CHANNEL0));
}

// The rule that this input goes with channel 0 is applied on opening too, not just when the input
// is picked: opening the page alone corrects the document, without a command.
TEST_F(AdSettingsPage, OpeningWithThePseudoDifferentialInputMovesAStoredChannelOneToZero) {
  StartOnPage();
  Doc().SetInputMode(1);
  Doc().SetChannel(1);
  ASSERT_TRUE(driver->Tap(IDC_AD_SETTINGS));
  EXPECT_EQ(Doc().m_channel, 0);
  EXPECT_TRUE(driver->IsChecked(IDC_ADSET_CHANNEL0));
  EXPECT_FALSE(driver->IsChecked(IDC_ADSET_CHANNEL1));
  EXPECT_FALSE(driver->IsEnabled(IDC_ADSET_CHANNEL1));
  EXPECT_EQ(ReceivedCommands(), Strings{});
}

struct GpioEdgeCase {
  const char* name;
  friend void PrintTo(const GpioEdgeCase& c, std::ostream* os) { *os << c.name; }
  PortMode portB;
  int position;
  Strings commands;
  // The mode expected in the document. It equals `portB` where the trigger does not use the port.
  PortMode portBAfterwards;
};

class AdGpioEdgeTriggers : public AdSettingsPage,
                           public testing::WithParamInterface<GpioEdgeCase> {};

TEST_P(AdGpioEdgeTriggers, SwitchPortBToInputFirst) {
  StartOnPage();
  const GpioEdgeCase& c = GetParam();
  Doc().SetGpioModeB(c.portB);
  ASSERT_TRUE(driver->Tap(IDC_AD_SETTINGS));
  EXPECT_EQ(Pick(IDC_ADSET_TRIGGER, c.position), c.commands);
  EXPECT_EQ(Doc().m_gpioMode[1], c.portBAfterwards);
  EXPECT_EQ(Doc().m_triggerSource, c.position);
  // Compared with the adapter, not the document: in the comparator case the document keeps
  // push-pull while the adapter's port is still at 0.
  EXPECT_EQ(adapter->State().portMode[1], 0);
}

// Positions 5 and 6 are the GPIO edges. GB0 goes out before the trigger command if the document
// has port B as an output, and is skipped if it is an input already.
INSTANTIATE_TEST_SUITE_P(
    Ad, AdGpioEdgeTriggers,
    testing::Values(
        GpioEdgeCase{"RisingFromPushPull", PORT_MODE_PUSH_PULL, 5, {"GB0\r", "TS5\r"}, 0},
        GpioEdgeCase{"FallingFromOpenDrain", PORT_MODE_OPEN_DRAIN, 6, {"GB0\r", "TS6\r"}, 0},
        GpioEdgeCase{"RisingFromInput", PORT_MODE_INPUT, 5, {"TS5\r"}, 0},
        GpioEdgeCase{
            "ComparatorLeavesPortB", PORT_MODE_PUSH_PULL, 3, {"TS3\r"}, PORT_MODE_PUSH_PULL}),
    NameOf<GpioEdgeCase>);

// The trigger command depends on the port command's success: with GB0 refused, TS5 is never sent
// and both document values stay as they were.
TEST_F(AdSettingsPage, APortBThatStaysAnOutputGetsNoGpioTrigger) {
  StartOnPage();
  Doc().SetGpioModeB(PORT_MODE_PUSH_PULL);
  ASSERT_TRUE(driver->Tap(IDC_AD_SETTINGS));
  ASSERT_TRUE(adapter->AddFault("status:GB0"));
  EXPECT_EQ(Pick(IDC_ADSET_TRIGGER, 5), Strings{"GB0\r"});
  EXPECT_EQ(Doc().m_gpioMode[1], PORT_MODE_PUSH_PULL);
  EXPECT_EQ(Doc().m_triggerSource, 0);
  EXPECT_EQ(BoxTexts(), Texts{ResponseErrorText(L"GB0")});
}

TEST_F(AdSettingsPage, ClosingChangesNothingAndTheSamplingPageShowsTheNewSettings) {
  Open();
  Pick(IDC_ADSET_PERIOD, 5);
  Pick(IDC_ADSET_UNIT, 1);
  ASSERT_TRUE(driver->Tap(IDC_ADSET_CHANNEL1));
  // Cleared after the last choice, so the check below covers closing alone.
  adapter->ClearReceived();
  ASSERT_TRUE(driver->PressOk());
  driver->RunUntilIdle();
  ASSERT_NE(Page(), nullptr) << "back on the sampling page";
  EXPECT_EQ(ReceivedCommands(), Strings{});
  // Position 5 of the periods is "51" and unit 1 is the full-width ms.
  EXPECT_EQ(driver->Text(IDC_AD_RATE_LINE), L"SAMPLINGRATE 51 ｍｓ");
  EXPECT_EQ(driver->Text(IDC_AD_CHANNEL_LINE), L"CHANNEL 1");

  // Opened again, the page shows what the document kept.
  ASSERT_TRUE(driver->Tap(IDC_AD_SETTINGS));
  EXPECT_EQ(driver->ListSelection(IDC_ADSET_PERIOD), 5);
  EXPECT_EQ(driver->ListSelection(IDC_ADSET_UNIT), 1);
  EXPECT_TRUE(driver->IsChecked(IDC_ADSET_CHANNEL1));
}

TEST_F(AdSettingsPage, PaintMovesTheControlsAndDrawsTheSeparators) {
  Open();
  const struct {
    int id;
    int x;
    int y;
  } places[] = {
      {IDC_ADSET_CHANNEL_HEADER, 0, 0},
      {IDC_ADSET_SAMPLING_HEADER, 0, 82},
      {IDC_ADSET_INPUT_LABEL, 29, 131},
      {IDC_ADSET_PERIOD_LABEL, 1, 161},
      {IDC_ADSET_MEMORY_LABEL, 21, 191},
      {IDC_ADSET_TRIGGER_LABEL, 2, 221},
      {IDC_ADSET_INPUT, 91, 130},
      {IDC_ADSET_PERIOD, 91, 160},
      {IDC_ADSET_UNIT, 166, 160},
      {IDC_ADSET_MEMORY, 91, 190},
      {IDC_ADSET_TRIGGER, 91, 220},
      // The radio buttons stay where the template puts them.
      {IDC_ADSET_CHANNEL0, DialogUnitsToPixelsX(9), 36},
      {IDC_ADSET_CHANNEL1, DialogUnitsToPixelsX(9), 58},
  };
  for (const auto& place : places) {
    const RECT r = PlaceInDialog(place.id);
    EXPECT_EQ(r.left, place.x) << place.id;
    EXPECT_EQ(r.top, place.y) << place.id;
  }
  for (int id : {IDC_ADSET_CHANNEL_HEADER, IDC_ADSET_SAMPLING_HEADER}) {
    const RECT r = PlaceInDialog(id);
    EXPECT_EQ(r.right - r.left, 240) << id;
    EXPECT_EQ(r.bottom - r.top, 28) << id;
  }
  const RECT label = PlaceInDialog(IDC_ADSET_PERIOD_LABEL);
  // The width is the difference of two converted edges, not the conversion of 43 alone, because
  // rounding each edge to whole pixels can make those differ by one.
  EXPECT_EQ(label.right - label.left, DialogUnitsToPixelsX(2 + 43) - DialogUnitsToPixelsX(2))
      << "moved with its own size";

  // Pixels are read in screen coordinates, while the positions above are relative to the dialog's
  // client area.
  POINT origin{0, 0};
  ClientToScreen(driver->ActiveWindow(), &origin);
  for (int y : {28, 81, 110, 255}) {
    EXPECT_EQ(driver->Pixel(origin.x + 5, origin.y + y), RGB(80, 80, 80)) << "line " << y;
  }
  // Row 120 falls between the line at 110 and the first list at 130, so it shows bare background.
  EXPECT_EQ(driver->Pixel(origin.x + 5, origin.y + 120), RGB(230, 230, 230));
  // The labels lie on the page's own colour.
  const RECT input = ScreenRect(IDC_ADSET_INPUT_LABEL);
  EXPECT_EQ(driver->Pixel(input.left + 1, input.bottom - 1), RGB(230, 230, 230));
  // Where a label reaches into its list, the list lies on top: its frame, not the label.
  const RECT period = ScreenRect(IDC_ADSET_PERIOD);
  EXPECT_LT(period.left, ScreenRect(IDC_ADSET_PERIOD_LABEL).right);
  EXPECT_EQ(driver->Pixel(period.left, (period.top + period.bottom) / 2), RGB(0, 0, 0));

  Screenshot("ad_settings");
}

TEST_F(AdSettingsPage, TheLabelsTextsEndClearOfTheirLists) {
  Open();
  const std::pair<int, int> pairs[] = {{IDC_ADSET_INPUT_LABEL, IDC_ADSET_INPUT},
                                       {IDC_ADSET_PERIOD_LABEL, IDC_ADSET_PERIOD},
                                       {IDC_ADSET_MEMORY_LABEL, IDC_ADSET_MEMORY},
                                       {IDC_ADSET_TRIGGER_LABEL, IDC_ADSET_TRIGGER}};
  for (const auto& [labelId, listId] : pairs) {
    const RECT label = ScreenRect(labelId);
    const RECT list = ScreenRect(listId);
    // Text ink left of the list, and the two columns before the list's border bare.
    EXPECT_GT(label.bottom - label.top, 0);
    // Fewer background pixels than the area holds means that some text was drawn here.
    const RECT text{label.left, label.top, list.left - 2, label.bottom};
    EXPECT_LT(CountPixels(text, RGB(230, 230, 230)),
              (text.right - text.left) * (text.bottom - text.top))
        << labelId << " shows its text";
    const RECT gap{list.left - 2, label.top, list.left, label.bottom};
    // Both columns must be background over the label's full height; a label 12 pixels high needs
    // 24 such pixels.
    EXPECT_EQ(CountPixels(gap, RGB(230, 230, 230)), 2 * (label.bottom - label.top))
        << labelId << " runs into its list";
  }
}

TEST_F(AdSettingsPage, TheTriggerFieldIsNarrowedToEndOnTheScreenWithItsArrowShown) {
  Open();
  HWND list = driver->Control(IDC_ADSET_TRIGGER);
  const RECT field = ScreenRect(IDC_ADSET_TRIGGER);
  POINT origin{0, 0};
  ClientToScreen(driver->ActiveWindow(), &origin);
  RECT client{};
  GetClientRect(driver->ActiveWindow(), &client);
  EXPECT_EQ(field.left, origin.x + 91) << "its left edge kept";
  EXPECT_EQ(field.right, origin.x + client.right) << "its template width reached past the edge";
  ASSERT_LE(field.right, 240);
  // The right border, and the arrow's black triangle in the middle of its button.
  const int middle = (field.top + field.bottom) / 2;
  EXPECT_EQ(driver->Pixel(field.right - 1, middle), RGB(0, 0, 0));
  // The arrow button is taken to be as wide as the field is high; the 2 pixels cut off each side
  // keep the black border out of the count.
  const int arrowWidth = field.bottom - field.top;
  const RECT arrow{field.right - arrowWidth + 2, field.top + 2, field.right - 2, field.bottom - 2};
  EXPECT_GT(CountPixels(arrow, RGB(0, 0, 0)), 10)
      << "the arrow";
  EXPECT_TRUE(ControlsEndInside(driver->ActiveWindow()));
  // Aims midway between the field's left edge and the screen's right edge at 240, so the tap lands
  // on the visible part.
  driver->Tap(POINT{(field.left + 240) / 2, (field.top + field.bottom) / 2});
  const std::optional<RECT> first = ui::DropListItemRect(list, 0);
  ASSERT_TRUE(first.has_value()) << "the list opened";
  EXPECT_GE(first->left, 0);
  EXPECT_LE(first->right, 240);
  EXPECT_GE(first->top, 0);
  Screenshot("ad_settings_trigger_list");
  // Item 0 is the current trigger, so tapping it ends the selection without a change and no TS
  // command is expected.
  driver->Tap(POINT{(first->left + first->right) / 2, (first->top + first->bottom) / 2});
  EXPECT_EQ(ReceivedCommands(), Strings{}) << "the item that was selected already";
}

}  // namespace
}  // namespace krv::test

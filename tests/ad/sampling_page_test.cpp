// The A/D page in the running program: its layout, the acquisition run with the bytes the
// adapter receives, stopping, closing and quitting during a run, and single readings.
#include <gtest/gtest.h>

#include "app/ad/ad_resource.h"
#include "app/ad/sampling_dlg.h"
#include "app/link/adapter_link.h"
#include "app/res/resource.h"
#include "platform/core/serial.h"
#include "platform/core/text.h"
#include "platform/gfx/font.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/runtime.h"
#include "tests/ad/page_fixture.h"
#include "tests/support/screen_checks.h"

namespace krv::test {
namespace {

using Strings = std::vector<std::string>;

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kTrace = RGB(0, 255, 0);
constexpr COLORREF kGrid = RGB(80, 240, 80);
constexpr COLORREF kTraceOnGrid = RGB(80, 255, 80);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kPage = RGB(230, 230, 230);
constexpr COLORREF kSeparator = RGB(80, 80, 80);
constexpr COLORREF kButtonFace = RGB(192, 192, 192);

// The graph area of the page: 198 x 124 pixels inside the border of control 1033.
constexpr int kGraphW = 198;
constexpr int kGraphH = 124;

// A parameterised case's name, for the test's name.
template <class Case>
std::string NameOf(const testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

bool IsTrace(COLORREF c) { return c == kTrace || c == kTraceOnGrid; }

// The rows of column `x` of the graph the trace lights.
std::vector<int> TraceRows(const AdPageTest& test, const RECT& graph, int x) {
  std::vector<int> rows;
  for (int y = 0; y < kGraphH; ++y) {
    if (IsTrace(test.driver->Pixel(graph.left + x, graph.top + y))) rows.push_back(y);
  }
  return rows;
}

// The row `volts` lands on, by the graph's rule, for the page's height: 2.5 V on row 0, 0 V
// on the last.
int RowOfVolts(double volts) {
  const int row = kGraphH - static_cast<int>(volts * 0.4 * kGraphH + 0.5);
  return row == kGraphH ? kGraphH - 1 : row;
}

// The row a sample of `code` lands on.
int RowOf(std::uint16_t code) { return RowOfVolts(AdRawToVolts(code)); }

class AdSamplingPage : public AdPageTest {
 public:
  // Sets the memory length on the adapter and in the document, as the settings page does.
  void UseMemoryLength(int length) {
    ASSERT_TRUE(Link().SetMemoryLength(length));
    Doc().SetMemoryLength(length);
    adapter->ClearReceived();
  }
  CSamplingDlg& PageObject() const {
    return *dynamic_cast<CSamplingDlg*>(CWnd::FromHandlePermanent(Page()));
  }
  void ExpectIdleButtons() const {
    EXPECT_TRUE(ShowsBitmap(IDC_AD_START_STOP, IDB_START));
    EXPECT_TRUE(ShowsBitmap(IDC_AD_SETTINGS, IDB_SETTINGS));
    EXPECT_TRUE(ShowsBitmap(IDC_AD_SINGLE_SAMPLE, IDB_START));
  }
  void ExpectRunningButtons() const {
    EXPECT_TRUE(ShowsBitmap(IDC_AD_START_STOP, IDB_STOP));
    EXPECT_TRUE(ShowsBitmap(IDC_AD_SETTINGS, IDB_SETTINGS_GREYED));
    EXPECT_TRUE(ShowsBitmap(IDC_AD_SINGLE_SAMPLE, IDB_START_GREYED));
  }
  // A whole run with the document's settings; the commands it sent.
  Strings RunToTheEnd() {
    adapter->ClearReceived();
    EXPECT_TRUE(driver->Tap(IDC_AD_START_STOP));
    EXPECT_TRUE(RunWhileSampling());
    return ReceivedCommands();
  }
  // The program waits for input in a message loop, not in a run: time stands still.
  ::testing::AssertionResult WaitsInItsMessageLoop() {
    const Millis before = clock.Now();
    Turns(3);
    if (clock.Now() == before) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the clock moved on by " << clock.Now() - before;
  }
};

struct Place {
  int id;
  RECT rect;  // in the page's client area
};

TEST_F(AdSamplingPage, PaintLaysTheControlsOutForTheFullScreenPage) {
  StartOnPage();
  RECT page{};
  GetWindowRect(Page(), &page);
  ASSERT_EQ(page.right - page.left, 240);
  ASSERT_EQ(page.bottom - page.top, 268);
  // Q = 180, W/2 = 120, x0 = 19, s = 25.
  const Place places[] = {
      {IDC_AD_HEADER, {0, 0, 180, 28}},
      {IDC_AD_SETTINGS, {212, 1, 237, 26}},
      {IDC_AD_START_STOP, {185, 1, 210, 26}},
      {IDC_AD_READING0, {19, 228, 119, 268}},
      {IDC_AD_READING1, {120, 228, 220, 268}},
      {IDC_AD_CAPTION0, {19, 216, 119, 228}},
      {IDC_AD_CAPTION1, {120, 216, 220, 228}},
      {IDC_AD_SINGLE_HEADER, {0, 188, 180, 216}},
      {IDC_AD_SINGLE_SAMPLE, {212, 189, 237, 214}},
      {IDC_AD_CHANNEL_LINE, {19, 28, 219, 45}},
      {IDC_AD_RATE_LINE, {19, 45, 219, 62}},
      {IDC_AD_GRAPH, {19, 62, 219, 188}},
      {1041, {1, 58, 19, 67}},
      {1042, {1, 83, 19, 92}},
      {1043, {1, 108, 19, 117}},
      {1044, {1, 133, 19, 142}},
      {1045, {1, 158, 19, 167}},
      {1046, {1, 178, 19, 187}},
  };
  for (const Place& place : places) {
    const RECT r = PlaceInDialog(place.id);
    EXPECT_TRUE(EqualRect(&r, &place.rect))
        << place.id << " at " << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom;
  }
  const RECT graph = GraphRect();
  EXPECT_EQ(graph.right - graph.left, kGraphW);
  EXPECT_EQ(graph.bottom - graph.top, kGraphH);

  // The bands beside the headers, the separators and the page, in the page's coordinates.
  struct Spot {
    int x;
    int y;
    COLORREF colour;
  };
  const Spot spots[] = {
      {182, 10, kButtonFace},  {238, 20, kButtonFace}, {182, 200, kButtonFace},
      {238, 215, kButtonFace}, {5, 28, kSeparator},    {230, 28, kSeparator},
      {5, 187, kSeparator},    {230, 187, kSeparator}, {5, 216, kSeparator},
      {5, 100, kPage},         {230, 100, kPage},      {5, 240, kPage},
  };
  POINT origin{0, 0};
  ClientToScreen(Page(), &origin);
  for (const Spot& spot : spots) {
    EXPECT_EQ(driver->Pixel(origin.x + spot.x, origin.y + spot.y), spot.colour)
        << "at " << spot.x << ", " << spot.y;
  }
  ExpectIdleButtons();
  EXPECT_TRUE(ControlsEndInside(Page()));
  EXPECT_EQ(driver->Text(IDC_AD_READING0), L"0.000v");
  EXPECT_EQ(driver->Text(IDC_AD_READING1), L"0.000v");
  EXPECT_EQ(ReceivedCommands(), Strings{}) << "opening the page sends nothing";
}

TEST_F(AdSamplingPage, TheHeadersShowTheirWholeTexts) {
  StartOnPage();
  for (int id : {IDC_AD_HEADER, IDC_AD_SINGLE_HEADER}) {
    const RECT header = ScreenRect(id);
    auto font =
        FontOf(reinterpret_cast<HFONT>(SendMessage(driver->Control(id), WM_GETFONT, 0, 0)));
    ASSERT_NE(font, nullptr);
    const std::wstring text = driver->Text(id);
    const int textRight = header.left + 5 + font->Measure(text);
    EXPECT_LE(textRight, header.right - 2) << krv::ToUtf8(text) << " ends inside its header";
    // The last glyph is drawn, and nothing of it is cut off at the header's edge.
    const int last = font->Measure(text.substr(text.size() - 1));
    const RECT lastGlyph{textRight - last, header.top + 5, textRight,
                         header.top + 5 + font->height()};
    EXPECT_GT((lastGlyph.right - lastGlyph.left) * (lastGlyph.bottom - lastGlyph.top) -
                  CountPixels(lastGlyph, kButtonFace),
              5)
        << krv::ToUtf8(text);
    const RECT beyond{textRight + 1, header.top, header.right, header.bottom};
    EXPECT_EQ(CountPixels(beyond, kButtonFace),
              (beyond.right - beyond.left) * (beyond.bottom - beyond.top))
        << krv::ToUtf8(text);
  }
}

TEST_F(AdSamplingPage, TheGraphComesBackTwoHundredMillisecondsAfterTheSystemPaintedTheArea) {
  Start();
  ASSERT_TRUE(OpenPage());
  const RECT graph = GraphRect();
  driver->AdvanceClock(199);
  EXPECT_EQ(CountPixels(graph, kWhite), kGraphW * kGraphH) << "the area as the system painted it";
  driver->AdvanceClock(1);
  // The first refresh: the grid and a single point at 0 V in the bottom-right corner.
  EXPECT_EQ(CountPixels(graph, kTrace), 1);
  EXPECT_EQ(driver->Pixel(graph.right - 1, graph.bottom - 1), kTrace);
  EXPECT_EQ(CountPixels(graph, kWhite), 0);
  for (int row : {0, 25, 50, 74, 99}) {
    EXPECT_EQ(driver->Pixel(graph.left, graph.top + row), kGrid) << "row " << row;
  }
  EXPECT_EQ(CountPixels(graph, kGrid) + CountPixels(graph, kBlack) + 1, kGraphW * kGraphH);
}

// An input on the page repaints the graph at once and once more half a second later.
struct InputCase {
  const char* name;
  friend void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }
  void (*give)(AdSamplingPage& test);
};

class AdInputsRestoreTheGraph : public AdSamplingPage,
                                public testing::WithParamInterface<InputCase> {
 protected:
  void CoverGraph() {
    HWND area = driver->Control(IDC_AD_GRAPH);
    HDC dc = GetDC(area);
    RECT client{};
    GetClientRect(area, &client);
    HBRUSH white = CreateSolidBrush(kWhite);
    FillRect(dc, &client, white);
    DeleteObject(white);
    ReleaseDC(area, dc);
  }
};

TEST_P(AdInputsRestoreTheGraph, AtOnceAndAgainAfterHalfASecond) {
  StartOnPage();
  const RECT graph = GraphRect();
  const std::vector<COLORREF> shown = Pixels(graph);
  CoverGraph();
  GetParam().give(*this);
  EXPECT_EQ(Pixels(graph), shown) << "at once";
  CoverGraph();
  driver->AdvanceClock(499);
  EXPECT_EQ(CountPixels(graph, kWhite), kGraphW * kGraphH);
  driver->AdvanceClock(1);
  EXPECT_EQ(Pixels(graph), shown) << "after 500 ms";
  CoverGraph();
  driver->AdvanceClock(5000);
  EXPECT_EQ(CountPixels(graph, kWhite), kGraphW * kGraphH) << "the timer fires once";
  EXPECT_EQ(ReceivedCommands(), Strings{});
}

INSTANTIATE_TEST_SUITE_P(Ad, AdInputsRestoreTheGraph,
                         testing::Values(InputCase{"TapOnThePage",
                                                   [](AdSamplingPage& page) {
                                                     POINT at{5, 100};
                                                     ClientToScreen(page.Page(), &at);
                                                     page.driver->Tap(at);
                                                   }},
                                         InputCase{"KeyOnThePage",
                                                   [](AdSamplingPage& page) {
                                                     SetFocus(page.Page());
                                                     page.driver->PressKey('A');
                                                   }},
                                         InputCase{"SingleReadingHeader",
                                                   [](AdSamplingPage& page) {
                                                     ASSERT_TRUE(
                                                         page.driver->Tap(IDC_AD_SINGLE_HEADER));
                                                   }}),
                         NameOf<InputCase>);

struct RunCase {
  const char* name;
  friend void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }
  int triggerSource;
  int channel;
  Strings commands;
};

class AdWholeRuns : public AdSamplingPage, public testing::WithParamInterface<RunCase> {};

TEST_P(AdWholeRuns, SendTheirCommandsInOrderAndPlayTheBlockBack) {
  StartOnPage();
  adapter->SetSignal(0, sim::Signal::Constant(1.225));   // row 63
  adapter->SetSignal(1, sim::Signal::Constant(0.6125));  // row 94
  adapter->TriggerAfter(3000);
  Doc().SetTriggerSource(GetParam().triggerSource);
  Doc().SetChannel(GetParam().channel);
  const int row = GetParam().channel == 0 ? 63 : 94;

  ASSERT_TRUE(driver->Tap(IDC_AD_START_STOP));
  EXPECT_EQ(Doc().m_sampling, 1);
  ExpectRunningButtons();
  Turns(300);  // into the playback
  ASSERT_EQ(Doc().m_sampling, 1);
  ExpectRunningButtons();
  ASSERT_TRUE(RunWhileSampling());

  EXPECT_EQ(ReceivedCommands(), GetParam().commands);
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{});
  ExpectIdleButtons();
  const RECT graph = GraphRect();
  for (int x : {0, kGraphW - 1}) EXPECT_EQ(TraceRows(*this, graph, x), std::vector<int>{}) << x;
  for (int x = 1; x <= kGraphW - 2; ++x) {
    ASSERT_EQ(TraceRows(*this, graph, x), std::vector<int>{row}) << "column " << x;
  }
  EXPECT_TRUE(WaitsInItsMessageLoop());
}

INSTANTIATE_TEST_SUITE_P(
    Ad, AdWholeRuns,
    testing::Values(RunCase{"Immediate", 0, 0, {"TS0\r", "TG\r", "BB0\r", "HL\r"}},
                    RunCase{"ExternalRisingEdge", 1, 0, {"TS1\r", "TE\r", "BB0\r", "HL\r"}},
                    RunCase{"ComparatorChannel1", 4, 1, {"TS4\r", "TE\r", "BB1\r", "HL\r"}},
                    RunCase{"GpioFallingEdge", 6, 0, {"TS6\r", "TE\r", "BB0\r", "HL\r"}}),
    NameOf<RunCase>);

TEST_F(AdSamplingPage, ALongBlockShowsOnlyItsLastSamples) {
  StartOnPage();
  UseMemoryLength(4);
  adapter->SetSignal(0, sim::Signal::Sine(40, 1.0, 1.225));
  EXPECT_EQ(RunToTheEnd(), (Strings{"TS0\r", "TG\r", "BB0\r", "HL\r"}));

  const std::vector<std::uint16_t> memory = adapter->Memory(0);
  ASSERT_EQ(memory.size(), 16384u);
  const int n = 16384;
  ASSERT_NE(RowOf(memory[1]), RowOf(memory[n - 2])) << "the block's two ends differ";
  const RECT graph = GraphRect();
  // Column x holds the segment that started at sample n - w + x.
  for (int x = 1; x <= kGraphW - 2; ++x) {
    ASSERT_EQ(TraceRows(*this, graph, x),
              std::vector<int>{RowOf(memory[static_cast<std::size_t>(n - kGraphW + x)])})
        << "column " << x;
  }
}

TEST_F(AdSamplingPage, StartShowsTheStopLookBeforeALongBlockIsRead) {
  // The frames the display is given after the tap and before the block's 2 x 16384 bytes have
  // come in (filled on the program's thread while the test waits its turn).
  constexpr std::uint64_t kBlockBytes = 2 * 16384;
  std::optional<std::uint64_t> tapped;  // the bytes received before the tap
  std::vector<Surface> frames;
  driverOptions.extendDisplay = [&](ui::Display& display) {
    display.present = [&, next = display.present](const Surface& screen) {
      if (tapped && BytesReceived() - *tapped < kBlockBytes) frames.push_back(screen);
      if (next) next(screen);
    };
  };
  StartOnPage();
  UseMemoryLength(4);
  const RECT button = ScreenRect(IDC_AD_START_STOP);
  tapped = BytesReceived();
  ASSERT_TRUE(driver->Tap(IDC_AD_START_STOP));
  ASSERT_TRUE(RunWhileSampling());
  ASSERT_GE(BytesReceived() - *tapped, kBlockBytes) << "the whole block came";

  // The last frame shown before the block was in: the stop picture on the button.
  ASSERT_FALSE(frames.empty()) << "nothing was shown between the tap and the block";
  const Surface& shown = frames.back();
  HBITMAP stop = LoadBitmapResource(IDB_STOP);
  ASSERT_NE(stop, nullptr);
  const Surface picture = *SurfaceOf(stop);
  DeleteObject(stop);
  int differing = 0;
  for (int y = 0; y < std::min<int>(picture.height(), button.bottom - button.top); ++y) {
    for (int x = 0; x < std::min<int>(picture.width(), button.right - button.left); ++x) {
      differing += shown.at(button.left + x, button.top + y) != picture.at(x, y);
    }
  }
  EXPECT_EQ(differing, 0) << "the start button shows the stop picture";
}

TEST_F(AdSamplingPage, ASecondPressWhileWaitingStopsTheRunWithOneStop) {
  StartOnPage();
  Doc().SetTriggerSource(1);  // no edge ever comes
  ASSERT_TRUE(driver->Tap(IDC_AD_START_STOP));
  Turns(5);
  ASSERT_EQ(Doc().m_sampling, 1);
  ASSERT_TRUE(driver->Tap(IDC_AD_START_STOP));
  EXPECT_EQ(Doc().m_sampling, 0);
  EXPECT_EQ(ReceivedCommands(), (Strings{"TS1\r", "TE\r", "HL\r"}));
  EXPECT_TRUE(WaitsInItsMessageLoop()) << "the run has returned";
  EXPECT_EQ(ReceivedCommands(), (Strings{"TS1\r", "TE\r", "HL\r"}));
  ExpectIdleButtons();
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{});
}

TEST_F(AdSamplingPage, AnAdapterThatNeverCompletesKeepsThePageAnsweringUntilStopped) {
  StartOnPage();
  Doc().SetTriggerSource(2);
  ASSERT_TRUE(driver->Tap(IDC_AD_START_STOP));
  const Millis started = clock.Now();
  Turns(60);
  EXPECT_GE(clock.Now() - started, 59000) << "a minute of waiting";
  ASSERT_EQ(Doc().m_sampling, 1);

  // While running, the single reading and the settings button keep off the adapter.
  ASSERT_TRUE(driver->Tap(IDC_AD_SINGLE_SAMPLE));
  ASSERT_TRUE(driver->Tap(IDC_AD_SETTINGS));
  EXPECT_NE(Page(), nullptr) << "no settings page opened";
  EXPECT_EQ(driver->Text(IDC_AD_READING0), L"0.000v");
  EXPECT_EQ(driver->Text(IDC_AD_READING1), L"0.000v");
  ExpectRunningButtons();
  EXPECT_EQ(ReceivedCommands(), (Strings{"TS2\r", "TE\r"}));

  ASSERT_TRUE(driver->Tap(IDC_AD_START_STOP));
  EXPECT_EQ(ReceivedCommands(), (Strings{"TS2\r", "TE\r", "HL\r"}));
  EXPECT_EQ(Doc().m_sampling, 0);
  EXPECT_TRUE(WaitsInItsMessageLoop());
}

TEST_F(AdSamplingPage, ASecondPressDuringPlaybackStopsItWhereItIs) {
  StartOnPage();
  adapter->SetSignal(0, sim::Signal::Sine(20000, 1.0, 1.225));
  ASSERT_TRUE(driver->Tap(IDC_AD_START_STOP));
  Turns(300);
  ASSERT_EQ(Doc().m_sampling, 1);
  ASSERT_TRUE(driver->Tap(IDC_AD_START_STOP));
  EXPECT_EQ(Doc().m_sampling, 0);
  const std::vector<COLORREF> stopped = Pixels(GraphRect());
  EXPECT_TRUE(WaitsInItsMessageLoop());
  EXPECT_EQ(Pixels(GraphRect()), stopped) << "no sample plotted after the stop";
  EXPECT_EQ(ReceivedCommands(), (Strings{"TS0\r", "TG\r", "BB0\r", "HL\r"}));
  ExpectIdleButtons();
}

struct EndCase {
  const char* name;
  friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }
  int triggerSource;
  std::vector<std::string> faults;
  Strings commands;
  std::vector<std::wstring> boxes;
};

class AdRunsThatEndEarly : public AdSamplingPage, public testing::WithParamInterface<EndCase> {};

TEST_P(AdRunsThatEndEarly, EndWithOneStopAndKeepTheGraph) {
  StartOnPage();
  adapter->SetSignal(0, sim::Signal::Constant(1.225));
  RunToTheEnd();
  const std::vector<COLORREF> before = Pixels(GraphRect());
  for (const std::string& fault : GetParam().faults) ASSERT_TRUE(adapter->AddFault(fault));
  Doc().SetTriggerSource(GetParam().triggerSource);
  const std::size_t boxesBefore = BoxTexts().size();

  EXPECT_EQ(RunToTheEnd(), GetParam().commands);
  const std::vector<std::wstring> all = BoxTexts();
  EXPECT_EQ(std::vector<std::wstring>(all.begin() + static_cast<long>(boxesBefore), all.end()),
            GetParam().boxes);
  EXPECT_EQ(Doc().m_sampling, 0);
  ExpectIdleButtons();
  EXPECT_TRUE(WaitsInItsMessageLoop());
  // A message box over the graph has the area painted by the system; the refresh follows.
  driver->AdvanceClock(200);
  EXPECT_EQ(Pixels(GraphRect()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Ad, AdRunsThatEndEarly,
    testing::Values(
        // An adapter that sends one notice the page does not know, and nothing after it.
        EndCase{"UnexpectedNotice",
                0,
                {"silent:notice", "notice:TG,code=0101"},
                {"TS0\r", "TG\r", "HL\r"},
                {}},
        EndCase{"UnexpectedNoticeWhileArmed",
                1,
                {"silent:notice", "notice:TE,code=0204"},
                {"TS1\r", "TE\r", "HL\r"},
                {}},
        EndCase{"SilentBlock",
                0,
                {"silent:BB0"},
                {"TS0\r", "TG\r", "BB0\r", "HL\r"},
                {TimeoutText(L"BBn")}},
        EndCase{"HalfABlock",
                0,
                {"short:BB0"},
                {"TS0\r", "TG\r", "BB0\r", "HL\r"},
                {TimeoutText(L"BBn")}},
        EndCase{"RefusedStart",
                0,
                {"silent:notice", "status:TG"},
                {"TS0\r", "TG\r", "HL\r"},
                {ResponseErrorText(L"TG")}},
        EndCase{"RefusedTriggerSource", 0, {"status:TS"}, {"TS0\r"}, {ResponseErrorText(L"TSn")}},
        EndCase{"RefusedStop",
                0,
                {"status:HL"},
                {"TS0\r", "TG\r", "BB0\r", "HL\r"},
                {ResponseErrorText(L"HL")}}),
    NameOf<EndCase>);

// A closed line is not silence: the run ends at once with one message, and the page neither
// waits on the line nor writes a stop to it.
class AdPageLineClosed : public AdSamplingPage,
                         public testing::WithParamInterface<std::pair<int, const char*>> {};

TEST_P(AdPageLineClosed, EndsTheRunAtOnceWithOneMessage) {
  const auto [trigger, fault] = GetParam();
  StartOnPage();
  Doc().SetTriggerSource(trigger);
  ASSERT_TRUE(adapter->AddFault(fault));
  const Millis started = clock.Now();
  ASSERT_TRUE(driver->Tap(IDC_AD_START_STOP));
  EXPECT_EQ(Doc().m_sampling, 0);
  EXPECT_TRUE(WaitsInItsMessageLoop());
  EXPECT_LE(clock.Now() - started, 1000) << "no waiting on the closed line";
  const std::string start = trigger == 0 ? "TG" : "TE";
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{LineClosedText(FromUtf8(start))});
  EXPECT_EQ(ReceivedCommands(), (Strings{"TS" + std::to_string(trigger) + "\r", start + "\r"}));
  ExpectIdleButtons();
}

INSTANTIATE_TEST_SUITE_P(Runs, AdPageLineClosed,
                         testing::Values(std::pair{0, "hangup"}, std::pair{1, "hangup:TE"}));

TEST_F(AdSamplingPage, AStopPressedInTheDrainAfterAnUnexpectedNoticeIsTheOnlyStop) {
  StartOnPage();
  ASSERT_TRUE(adapter->AddFault("silent:notice"));
  ASSERT_TRUE(adapter->AddFault("notice:TG,code=0101"));
  // The start's tap returns in the drain that follows the unexpected notice.
  ASSERT_TRUE(driver->Tap(IDC_AD_START_STOP));
  ASSERT_EQ(Doc().m_sampling, 1);
  ASSERT_TRUE(driver->Tap(IDC_AD_START_STOP));
  EXPECT_TRUE(WaitsInItsMessageLoop());
  EXPECT_EQ(ReceivedCommands(), (Strings{"TS0\r", "TG\r", "HL\r"}));
  EXPECT_EQ(Doc().m_sampling, 0);
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{});
}

TEST_F(AdSamplingPage, TheTailOfAShortBlockPlaysBackAsZeroVoltsNotAsAnEarlierRun) {
  StartOnPage();
  adapter->SetSignal(0, sim::Signal::Constant(1.225));
  RunToTheEnd();
  const RECT graph = GraphRect();
  ASSERT_EQ(TraceRows(*this, graph, 100), std::vector<int>{63});

  ASSERT_TRUE(adapter->AddFault("truncate:BB0,samples=100"));
  EXPECT_EQ(RunToTheEnd(), (Strings{"TS0\r", "TG\r", "BB0\r", "HL\r"}));
  // The block's 100 samples have scrolled off; the 924 it lacked are 0 V.
  for (int x = 1; x <= kGraphW - 2; ++x) {
    ASSERT_EQ(TraceRows(*this, graph, x), std::vector<int>{kGraphH - 1}) << "column " << x;
  }
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{});
}

// Whatever ends the page or the program during a run ends the run first, with one stop.
struct LeaveCase {
  const char* name;
  friend void PrintTo(const LeaveCase& c, std::ostream* os) { *os << c.name; }
  bool playingBack;  // else waiting for the trigger
  bool quit;         // else the navigation bar's "ok" closes the page
};

class AdLeavingDuringARun : public AdSamplingPage, public testing::WithParamInterface<LeaveCase> {};

TEST_P(AdLeavingDuringARun, SendsOneStop) {
  StartOnPage();
  const bool playing = GetParam().playingBack;
  if (!playing) Doc().SetTriggerSource(1);
  ASSERT_TRUE(driver->Tap(IDC_AD_START_STOP));
  Turns(playing ? 200 : 3);
  ASSERT_EQ(Doc().m_sampling, 1);

  if (GetParam().quit) {
    ui::QueueInput({ui::InputKind::kClose});
    driver->RunUntilIdle();
    EXPECT_TRUE(driver->Finished()) << "the quit message reached the program's loop";
    EXPECT_EQ(driver->ExitCode(), 0);
  } else {
    ASSERT_TRUE(driver->PressOk());
    driver->RunUntilIdle();  // the run returns from its drain, then the page closes
    EXPECT_EQ(Page(), nullptr);
    EXPECT_EQ(driver->ActiveWindow(), AfxGetApp()->m_pMainWnd->m_hWnd);
    EXPECT_EQ(Doc().m_sampling, 0);
    EXPECT_TRUE(WaitsInItsMessageLoop());
  }
  const Strings expected =
      playing ? Strings{"TS0\r", "TG\r", "BB0\r", "HL\r"} : Strings{"TS1\r", "TE\r", "HL\r"};
  EXPECT_EQ(ReceivedCommands(), expected);
}

INSTANTIATE_TEST_SUITE_P(Ad, AdLeavingDuringARun,
                         testing::Values(LeaveCase{"ClosingWhileWaiting", false, false},
                                         LeaveCase{"ClosingDuringPlayback", true, false},
                                         LeaveCase{"QuittingWhileWaiting", false, true},
                                         LeaveCase{"QuittingDuringPlayback", true, true}),
                         NameOf<LeaveCase>);

TEST_F(AdSamplingPage, APageDestroyedUnderARunStopsItAndIsNotTouchedAgain) {
  StartOnPage();
  Doc().SetTriggerSource(1);
  ASSERT_TRUE(driver->Tap(IDC_AD_START_STOP));
  Turns(2);
  DestroyWindow(Page());
  EXPECT_EQ(Doc().m_sampling, 0);
  EXPECT_EQ(ReceivedCommands(), (Strings{"TS1\r", "TE\r", "HL\r"}));
  EXPECT_TRUE(WaitsInItsMessageLoop());
  EXPECT_EQ(Page(), nullptr);
  EXPECT_TRUE(IsWindowEnabled(AfxGetApp()->m_pMainWnd->m_hWnd)) << "the modal loop has ended";
  EXPECT_EQ(ReceivedCommands(), (Strings{"TS1\r", "TE\r", "HL\r"}));
}

TEST_F(AdSamplingPage, ASingleReadingShowsBothChannels) {
  StartOnPage();
  adapter->SetSignal(0, sim::Signal::Constant(1.225));
  adapter->SetSignal(1, sim::Signal::Constant(2.45));
  ASSERT_TRUE(driver->Tap(IDC_AD_SINGLE_SAMPLE));
  EXPECT_EQ(driver->Text(IDC_AD_READING0), L"1.225v");
  EXPECT_EQ(driver->Text(IDC_AD_READING1), L"2.450v");
  EXPECT_EQ(ReceivedCommands(), Strings{"CB2\r"});

  // A failed reading leaves the last one in place.
  ASSERT_TRUE(adapter->AddFault("silent:CB2"));
  adapter->SetSignal(0, sim::Signal::Constant(0.5));
  ASSERT_TRUE(driver->Tap(IDC_AD_SINGLE_SAMPLE));
  EXPECT_EQ(driver->Text(IDC_AD_READING0), L"1.225v");
  EXPECT_EQ(driver->Text(IDC_AD_READING1), L"2.450v");
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{TimeoutText(L"CB2")});
}

struct SettingsText {
  int channel;
  int periodIndex;
  int periodUnit;
  std::wstring channelLine;
  std::wstring rateLine;
};

TEST_F(AdSamplingPage, ShowSettingsWritesTheChannelAndTheSamplingRate) {
  StartOnPage();
  EXPECT_EQ(driver->Text(IDC_AD_CHANNEL_LINE), L"CHANNEL 0");
  EXPECT_EQ(driver->Text(IDC_AD_RATE_LINE), L"SAMPLINGRATE 1.02 \u03BC\uFF53");
  const SettingsText cases[] = {
      {1, 8, 0, L"CHANNEL 1", L"SAMPLINGRATE 510 μｓ"},
      {0, 5, 1, L"CHANNEL 0", L"SAMPLINGRATE 51 ｍｓ"},
      {1, 2, 1, L"CHANNEL 1", L"SAMPLINGRATE 5.1 ｍｓ"},
      {0, 3, 0, L"CHANNEL 0", L"SAMPLINGRATE 10.2 μｓ"},
      {2, 9, 0, L"", L"SAMPLINGRATE μｓ"},
      {-1, 0, 2, L"", L"SAMPLINGRATE 1.02 "},
      {0, -1, -1, L"CHANNEL 0", L"SAMPLINGRATE "},
  };
  for (const SettingsText& c : cases) {
    Doc().SetChannel(c.channel);
    Doc().SetPeriodIndex(c.periodIndex);
    Doc().SetPeriodUnit(c.periodUnit);
    PageObject().ShowSettings();
    EXPECT_EQ(driver->Text(IDC_AD_CHANNEL_LINE), c.channelLine);
    EXPECT_EQ(driver->Text(IDC_AD_RATE_LINE), c.rateLine);
  }
}

bool IsGridRow(int row) {
  for (double volts : {0.5, 1.0, 1.5, 2.0}) {
    if (row == RowOfVolts(volts)) return true;
  }
  return false;
}

// The rows of column `x` the trace lights, checked to be one unbroken run (a one-pixel
// segment, where a grid line's black gap may cover one row); empty when the column is dark.
std::vector<int> TraceRun(const AdPageTest& test, const RECT& graph, int x) {
  std::vector<int> rows = TraceRows(test, graph, x);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const bool next = rows[i] == rows[i - 1] + 1;
    const bool acrossAGap = rows[i] == rows[i - 1] + 2 && IsGridRow(rows[i] - 1);
    EXPECT_TRUE(next || acrossAGap) << "column " << x << " is broken at row " << rows[i];
  }
  return rows;
}

TEST_F(AdSamplingPage, TheProgramsPicturesDuringAndAfterARun) {
  StartOnPage();
  Screenshot("ad_idle");
  const RECT graph = GraphRect();
  // Idle: the grid over black and a trace at 0 V, on the last row only.
  ExpectIdleButtons();
  for (int x = 0; x < kGraphW; ++x) {
    for (int row : TraceRows(*this, graph, x)) ASSERT_EQ(row, kGraphH - 1) << "column " << x;
  }
  EXPECT_EQ(driver->Text(IDC_AD_READING0), L"0.000v");
  EXPECT_EQ(driver->Text(IDC_AD_READING1), L"0.000v");

  // 20 kHz at 1.02 us a sample: a period is 49 samples, so the graph holds four of them.
  adapter->SetSignal(0, sim::Signal::Sine(20000, 1.0, 1.225));
  ASSERT_TRUE(driver->Tap(IDC_AD_START_STOP));
  Turns(400);
  Screenshot("ad_running");
  // Running, past the first 198 samples: the page's buttons say so, and the trace fills the
  // graph from 0.225 V to 2.225 V.
  ASSERT_EQ(Doc().m_sampling, 1);
  ExpectRunningButtons();
  int top = kGraphH;
  int bottom = -1;
  for (int x = 1; x <= kGraphW - 2; ++x) {
    const std::vector<int> run = TraceRun(*this, graph, x);
    ASSERT_FALSE(run.empty()) << "column " << x;
    top = std::min(top, run.front());
    bottom = std::max(bottom, run.back());
  }
  EXPECT_NEAR(top, RowOfVolts(2.225), 1);
  EXPECT_NEAR(bottom, RowOfVolts(0.225), 1);

  ASSERT_TRUE(RunWhileSampling());
  ASSERT_TRUE(driver->Tap(IDC_AD_SINGLE_SAMPLE));
  Screenshot("ad_after");
  // After: the block's last samples, one column each, the top and bottom of the trace at the
  // sine's peaks, four times over.
  ExpectIdleButtons();
  const std::vector<std::uint16_t> memory = adapter->Memory(0);
  const int n = Doc().GetSampleCount();
  ASSERT_EQ(n, 1024);
  EXPECT_EQ(TraceRows(*this, graph, 0), std::vector<int>{}) << "the left column is scrolled out";
  int peaks = 0;
  bool atPeak = false;
  top = kGraphH;
  bottom = -1;
  for (int x = 1; x <= kGraphW - 2; ++x) {
    const std::vector<int> run = TraceRun(*this, graph, x);
    const int row = RowOf(memory[static_cast<std::size_t>(n - kGraphW + x)]);
    ASSERT_FALSE(run.empty()) << "column " << x;
    EXPECT_LE(run.front(), row) << "column " << x;
    EXPECT_GE(run.back(), row) << "column " << x;
    top = std::min(top, run.front());
    bottom = std::max(bottom, run.back());
    const bool high = run.front() <= RowOfVolts(2.225) + 1;
    peaks += high && !atPeak;
    atPeak = high;
  }
  EXPECT_NEAR(top, RowOfVolts(2.225), 1);
  EXPECT_NEAR(bottom, RowOfVolts(0.225), 1);
  EXPECT_EQ(peaks, 4);
  // The single reading: channel 0 somewhere on the sine, channel 1 the idle D/A output at 0 V.
  const std::wstring reading = driver->Text(IDC_AD_READING0);
  ASSERT_EQ(reading.size(), 6u);
  EXPECT_EQ(reading.back(), L'v');
  const double volts = std::stod(reading.substr(0, 5));
  EXPECT_GE(volts, 0.224);
  EXPECT_LE(volts, 2.226);
  EXPECT_EQ(driver->Text(IDC_AD_READING1), L"0.000v");
}

}  // namespace
}  // namespace krv::test

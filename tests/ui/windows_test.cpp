// Windows as the pages use them: moves that repaint, the order of overlapping windows, drawing
// outside WM_PAINT, the capture, keys, message boxes, destruction and the 8-bit mode.
#include <gtest/gtest.h>

#include "platform/backend/test_driver.h"
#include "platform/ui/message_box.h"
#include "platform/ui/runtime.h"
#include "tests/ui/ui_test_support.h"

namespace {

using krv::test::kLoggingClass;
using krv::test::Logged;
using krv::test::MessageLog;

// Windows of kLoggingClass paint themselves in the colour kept in their user data.
bool PaintInUserColour(HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT& result) {
  // Returning false leaves the message, and `result`, to the logging class's own handling. Only
  // WM_PAINT is answered here.
  if (message != WM_PAINT) return false;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  // Made anew for each paint from the colour stored at that moment, so it has to be deleted again
  // below or each repaint would leak a brush.
  HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtr(hwnd, GWLP_USERDATA)));
  RECT client;
  GetClientRect(hwnd, &client);
  FillRect(dc, &client, brush);
  DeleteObject(brush);
  // BeginPaint and EndPaint must come as a pair: the first validates the update area, without
  // which WM_PAINT would keep coming back, and the second releases the context.
  EndPaint(hwnd, &ps);
  result = 0;
  return true;
}

// `r` holds edges, not a size: {10, 10, 60, 60} becomes a window of 50 x 50 at (10, 10). For a
// WS_CHILD window they count from the parent's client area, otherwise from the screen.
HWND Coloured(HWND parent, DWORD style, RECT r, COLORREF colour, DWORD exStyle = 0) {
  // Created hidden even when `style` asks for WS_VISIBLE. The colour can only be stored once the
  // window exists, and a window shown earlier could paint itself before it has one.
  HWND hwnd = CreateWindowEx(exStyle, kLoggingClass, L"", style & ~WS_VISIBLE, r.left, r.top,
                             r.right - r.left, r.bottom - r.top, parent, nullptr, nullptr, nullptr);
  SetWindowLongPtr(hwnd, GWLP_USERDATA, static_cast<LONG_PTR>(colour));
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  return hwnd;
}

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGrey = RGB(200, 200, 200);

// Each test builds its windows in a setup function given to Start() and then steers the program
// through the returned driver. The window handles the setup fills in are locals of the test,
// captured by reference, so they must be declared before the driver and outlive it.
class WindowsTest : public ::testing::Test {
 protected:
  WindowsTest() {
    // The log is shared by the tests of the process, so entries of an earlier test would spoil the
    // counts of this one.
    MessageLog().clear();
    // The default handler. A test that needs another one registers it again before it calls
    // Start().
    krv::test::RegisterLoggingClass(PaintInUserColour);
  }

  // Runs `setup` in a program that then waits in its message loop.
  std::unique_ptr<krv::ProgramDriver> Start(std::function<void()> setup,
                                            krv::DriverOptions options = {}) {
    // The lambda keeps its own copy of `setup`, as the argument is gone once Start() has returned.
    // The value of the message loop becomes the program's result.
    return std::make_unique<krv::ProgramDriver>(
        [setup] {
          setup();
          return krv::test::RunMessageLoop();
        },
        options);
  }

  // As a member of the fixture it outlives the program, which is a local of the test body.
  krv::ScopedVirtualClock m_clock;
};

TEST_F(WindowsTest, AMoveRepaintsTheControlAndUncoversWhatWasBehindIt) {
  HWND main = nullptr;
  HWND child = nullptr;
  auto program = Start([&] {
    main = Coloured(nullptr, WS_VISIBLE, {0, 26, 240, 320}, kGrey);
    child = Coloured(main, WS_CHILD | WS_VISIBLE, {10, 10, 60, 60}, kBlue);
  });
  // The main window starts at y = 26, so its client point (20, 20) is (20, 46) on the screen. The
  // control covers client 10 to 60 both ways and so holds that point.
  EXPECT_EQ(program->Pixel(20, 26 + 20), kBlue);
  MessageLog().clear();
  MoveWindow(child, 10, 10, 50, 50, TRUE);  // where it is: only the control repaints
  program->RunUntilIdle();
  ASSERT_EQ(Logged(WM_PAINT).size(), 1u);
  EXPECT_EQ(Logged(WM_PAINT)[0].hwnd, child);

  // Now the control covers client 100 to 150: point (20, 20) is free again and (120, 120) is
  // inside.
  MoveWindow(child, 100, 100, 50, 50, TRUE);
  program->RunUntilIdle();
  EXPECT_EQ(program->Pixel(20, 26 + 20), kGrey) << "the old place shows the parent again";
  EXPECT_EQ(program->Pixel(120, 26 + 120), kBlue);
  RECT r;
  // GetWindowRect answers in screen coordinates, so the top is 100 + 26 = 126, while the left
  // stays 100 because the main window starts at x = 0.
  GetWindowRect(child, &r);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 126);
}

TEST_F(WindowsTest, AChildUnderTheParentsUpdateAreaPaintsAgainAfterIt) {
  HWND main = nullptr;
  HWND middle = nullptr;
  auto program = Start([&] {
    main = Coloured(nullptr, WS_VISIBLE, {0, 26, 240, 320}, kGrey);
    Coloured(main, WS_CHILD | WS_VISIBLE, {0, 0, 100, 20}, kRed);
    middle = Coloured(main, WS_CHILD | WS_VISIBLE, {0, 40, 100, 60}, kBlue);
    Coloured(main, WS_CHILD | WS_VISIBLE, {0, 80, 100, 100}, kRed);
  });
  // Two separate areas above and below the middle child: the parent's update area spans both.
  RECT above{0, 0, 100, 20};
  RECT below{0, 80, 100, 100};
  // The rows 0 to 20 and 80 to 100 are invalid, and the middle child's rows 40 to 60 are not. A
  // rectangle around both areas covers it all the same, so the parent's grey fill would wipe the
  // child out if the child did not paint again afterwards.
  InvalidateRect(main, &above, TRUE);
  InvalidateRect(main, &below, TRUE);
  program->RunUntilIdle();
  // Client (50, 50) lies in the middle child. Client (150, 50), checked next, lies to the right of
  // the children, which end at x = 100, and shows the parent.
  EXPECT_EQ(program->Pixel(50, 26 + 50), kBlue);
  EXPECT_EQ(program->Pixel(150, 26 + 50), kGrey);
}

TEST_F(WindowsTest, TheTopOfTheOrderPaintsLastAndTakesTheTaps) {
  HWND main = nullptr;
  HWND first = nullptr;
  HWND second = nullptr;
  auto program = Start([&] {
    main = Coloured(nullptr, WS_VISIBLE, {0, 26, 240, 320}, kGrey);
    first = Coloured(main, WS_CHILD | WS_VISIBLE, {10, 10, 110, 110}, kRed);  // on top
    second = Coloured(main, WS_CHILD | WS_VISIBLE, {50, 50, 150, 150}, kBlue);
  });
  // The two children share client 50 to 110 both ways, so client (80, 80), which is (80, 106) on
  // the screen, belongs to both and only the order decides between them.
  POINT overlap{80, 26 + 80};
  EXPECT_EQ(program->Pixel(overlap.x, overlap.y), kRed);
  EXPECT_EQ(WindowFromPoint(overlap), first);
  // With SWP_NOMOVE and SWP_NOSIZE the four zeros are ignored, so only the place in the order
  // changes.
  SetWindowPos(second, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  program->RunUntilIdle();
  EXPECT_EQ(program->Pixel(overlap.x, overlap.y), kBlue);
  EXPECT_EQ(WindowFromPoint(overlap), second);
  MessageLog().clear();
  program->Tap(overlap);
  ASSERT_EQ(Logged(WM_LBUTTONDOWN).size(), 1u);
  EXPECT_EQ(Logged(WM_LBUTTONDOWN)[0].hwnd, second);
  // The tap is at screen x = 80 and the second child starts at x = 50, which leaves 30. The first
  // child, starting at 10, would have been given 70.
  EXPECT_EQ(GET_X_LPARAM(Logged(WM_LBUTTONDOWN)[0].lParam), 30) << "client coordinates";
}

TEST_F(WindowsTest, DrawingOutsidePaintNeverShowsThroughAWindowAbove) {
  HWND main = nullptr;
  auto program = Start([&] {
    main = Coloured(nullptr, WS_VISIBLE, {0, 26, 240, 320}, kGrey);
    // Without WS_CHILD the rectangle is in screen coordinates: x from 60 to 180 and y from 100 to
    // 200.
    Coloured(main, WS_POPUP | WS_VISIBLE, {60, 100, 180, 200}, kBlue);  // an owned pop-up
  });
  // As the waveform does: straight onto the main window with GetDC, over the pop-up's place.
  HDC dc = GetDC(main);
  HBRUSH red = CreateSolidBrush(kRed);
  // The whole client area of the main window: 320 - 26 = 294 rows. It includes the part under the
  // pop-up.
  RECT all{0, 0, 240, 294};
  FillRect(dc, &all, red);
  DeleteObject(red);
  ReleaseDC(main, dc);
  program->RunUntilIdle();
  // The point (10, 50) is outside the pop-up and proves that the fill took place. The two blue
  // points are the pop-up's middle and one just inside its top left corner, where clipping that is
  // off by a few pixels would show.
  EXPECT_EQ(program->Pixel(10, 50), kRed);
  EXPECT_EQ(program->Pixel(120, 150), kBlue);
  EXPECT_EQ(program->Pixel(61, 101), kBlue);
}

TEST_F(WindowsTest, TheCaptureGetsTheStylusWhereverItGoes) {
  HWND main = nullptr;
  HWND child = nullptr;
  auto program = Start([&] {
    main = Coloured(nullptr, WS_VISIBLE, {0, 26, 240, 320}, kGrey);
    child = Coloured(main, WS_CHILD | WS_VISIBLE, {10, 10, 60, 60}, kBlue);
    SetCapture(child);
  });
  MessageLog().clear();
  // Far outside the child, which covers x 10 to 60 and y 36 to 86 on the screen. Only the capture
  // can bring it this tap.
  program->Tap(POINT{200, 300});
  ASSERT_EQ(Logged(WM_LBUTTONUP).size(), 1u);
  EXPECT_EQ(Logged(WM_LBUTTONUP)[0].hwnd, child);
  // Client coordinates of the capturing window, also for a point beyond its edges: 200 - 10 = 190.
  EXPECT_EQ(GET_X_LPARAM(Logged(WM_LBUTTONUP)[0].lParam), 190);
  ReleaseCapture();
  // Checked without running the program in between: WM_CAPTURECHANGED is sent while ReleaseCapture
  // runs, not posted for later.
  EXPECT_EQ(Logged(WM_CAPTURECHANGED).size(), 1u);
  MessageLog().clear();
  program->Tap(POINT{200, 300});
  EXPECT_EQ(Logged(WM_LBUTTONUP)[0].hwnd, main);
}

TEST_F(WindowsTest, KeysGoToTheFocusAndEscapeCancelsAModalDialog) {
  HWND main = nullptr;
  INT_PTR result = 0;
  krv::RegisterDialogTemplate(
      {.id = 905, .caption = L"keys", .style = WS_POPUP | WS_CAPTION, .rect = {0, 0, 106, 132}});
  // Registered before the program starts, in place of the fixture's handler. It captures nothing,
  // so it reports through messages that the test then finds in the log.
  krv::test::RegisterLoggingClass([](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT& r) {
    if (message == WM_USER) {
      // DialogBox runs a message loop of its own and returns only when the dialog has ended. The
      // result is therefore posted as WM_USER + 1, and that message is missing from the log as
      // long as the dialog is open.
      r = DialogBox(nullptr, MAKEINTRESOURCE(905), hwnd, krv::test::LoggingDialogProc);
      PostMessage(hwnd, WM_USER + 1, static_cast<WPARAM>(r), 0);
      return true;
    }
    // PaintInUserColour ignores its last two message arguments, so zeros will do.
    return PaintInUserColour(hwnd, message, 0, 0, r);
  });
  auto program = Start([&] { main = Coloured(nullptr, WS_VISIBLE, {0, 26, 240, 320}, kGrey); });
  program->PressKey('A');
  ASSERT_EQ(Logged(WM_KEYUP).size(), 1u);
  EXPECT_EQ(Logged(WM_KEYUP)[0].hwnd, main);
  EXPECT_EQ(Logged(WM_CHAR).size(), 1u) << "TranslateMessage made the character";
  PostMessage(main, WM_USER, 0, 0);
  // Comes back with the dialog still open, waiting for input in its own loop. That is why the
  // dialog is the active window in the next check.
  program->RunUntilIdle();
  EXPECT_EQ(program->Text(program->ActiveWindow()), L"keys");
  // Escape ends the dialog with IDCANCEL; DialogBox then returns inside the WM_USER handler and
  // the result is posted.
  program->PressKey(VK_ESCAPE);
  ASSERT_EQ(Logged(WM_USER + 1).size(), 1u);
  result = static_cast<INT_PTR>(Logged(WM_USER + 1)[0].wParam);
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(program->ActiveWindow(), main);
}

TEST_F(WindowsTest, AMessageBoxRunsItsOwnLoopIsAnsweredAndRecorded) {
  HWND main = nullptr;
  int answer = 0;
  krv::test::RegisterLoggingClass([](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT& r) {
    if (message == WM_USER) {
      PostMessage(hwnd, WM_USER + 1, 0, 0);  // waiting when the box opens
      // Returns only once the box has been answered, so WM_USER + 2 below is posted after that and
      // carries the chosen button.
      r = MessageBox(hwnd, L"通信エラーです。", L"KRVMX10", MB_YESNO | MB_ICONERROR);
      PostMessage(hwnd, WM_USER + 2, static_cast<WPARAM>(r), 0);
      return true;
    }
    return PaintInUserColour(hwnd, message, 0, 0, r);
  });
  auto program = Start([&] { main = Coloured(nullptr, WS_VISIBLE, {0, 26, 240, 320}, kGrey); });
  PostMessage(main, WM_USER, 0, 0);
  program->RunUntilIdle();
  std::vector<UINT> order;
  // The log also holds paints and other messages, so only the three that the test posts are picked
  // out.
  for (const auto& m : MessageLog()) {
    if (m.message >= WM_USER && m.message <= WM_USER + 2) order.push_back(m.message);
  }
  // The message posted before the box was handled inside the box's own loop.
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_USER + 1, WM_USER + 2}));
  answer = static_cast<int>(Logged(WM_USER + 2)[0].wParam);
  EXPECT_EQ(answer, IDYES) << "answered with the first button";
  std::vector<krv::MessageBoxRequest> boxes = program->MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L"通信エラーです。");
  EXPECT_EQ(boxes[0].caption, L"KRVMX10");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONERROR));
  EXPECT_EQ(boxes[0].owner, main);
  EXPECT_TRUE(IsWindowEnabled(main)) << "the owner is enabled again";
}

TEST(WrapTextTest, LinesBreakAtSpacesOrBetweenCharactersToFitTheWidth) {
  // A line feed breaks the line even where the width has room for more.
  EXPECT_EQ(krv::ui::WrapText(L"a\nb", 200), (std::vector<std::wstring>{L"a", L"b"}));
  std::vector<std::wstring> latin = krv::ui::WrapText(L"one two three four", 40);
  // How many lines there are depends on the font's widths, so the test only asks for more than
  // one.
  EXPECT_GT(latin.size(), 1u);
  for (const std::wstring& line : latin) {
    EXPECT_EQ(line.front() == L' ' || line.back() == L' ', false) << "no blanks at the ends";
  }
  std::vector<std::wstring> japanese = krv::ui::WrapText(L"システムの初期化中です。", 60);
  // This text has no spaces, so it breaks between characters and the pieces joined together must
  // give it back exactly. The Latin text could not be compared like this, since blanks are dropped
  // where its lines break.
  std::wstring joined;
  for (const std::wstring& line : japanese) joined += line;
  EXPECT_EQ(joined, L"システムの初期化中です。") << "nothing lost";
  EXPECT_GT(japanese.size(), 1u);
}

TEST_F(WindowsTest, DestructionTakesChildrenAndOwnedWindowsInOrder) {
  HWND main = nullptr;
  HWND child = nullptr;
  HWND popup = nullptr;
  auto program = Start([&] {
    main = Coloured(nullptr, WS_VISIBLE, {0, 26, 240, 320}, kGrey);
    child = Coloured(main, WS_CHILD | WS_VISIBLE, {10, 10, 60, 60}, kBlue);
    popup = Coloured(main, WS_POPUP | WS_VISIBLE, {60, 100, 180, 200}, kRed);
    SetTimer(child, 3, 100, nullptr);
  });
  MessageLog().clear();
  PostMessage(main, WM_CLOSE, 0, 0);  // the default closing destroys the window
  // Long enough for the child's timer of 100 ms to fire several times if the timer had outlived
  // its window.
  program->AdvanceClock(500);
  std::vector<std::pair<HWND, UINT>> order;
  for (const auto& m : MessageLog()) {
    if (m.message == WM_DESTROY || m.message == WM_NCDESTROY) order.emplace_back(m.hwnd, m.message);
  }
  // The owned pop-up goes completely before the main window hears of its own end. Within the main
  // window WM_DESTROY reaches the parent before the child, and WM_NCDESTROY the child before the
  // parent, so the main window's is the last of all.
  EXPECT_EQ(order, (std::vector<std::pair<HWND, UINT>>{{popup, WM_DESTROY},
                                                       {popup, WM_NCDESTROY},
                                                       {main, WM_DESTROY},
                                                       {child, WM_DESTROY},
                                                       {child, WM_NCDESTROY},
                                                       {main, WM_NCDESTROY}}));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_TRUE(Logged(WM_TIMER).empty()) << "a destroyed window's timers die with it";
  // This point was inside both the pop-up and the main window, so the desktop shows only if both
  // are gone from the screen.
  EXPECT_EQ(program->Pixel(120, 150), krv::ui::kDesktopColour);
}

TEST_F(WindowsTest, TheEightBitModeReportsEightBitsToEveryContext) {
  int bits = 0;
  // Returns false for each message, so the default handling goes on as usual.
  krv::test::RegisterLoggingClass([](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT&) {
    if (message == WM_USER) {
      HDC dc = GetDC(hwnd);
      // The handler captures nothing, so the window's user data carries the answer out. It held
      // the grey of Coloured() until now, and that value is not 8, so a handler that never ran
      // would fail the test.
      SetWindowLongPtr(hwnd, GWLP_USERDATA, GetDeviceCaps(dc, BITSPIXEL));
      ReleaseDC(hwnd, dc);
    }
    return false;
  });
  HWND main = nullptr;
  auto program = Start(
      [&] {
        main = Coloured(nullptr, WS_VISIBLE, {0, 26, 240, 320}, kGrey);
      },
      krv::DriverOptions{.bitsPerPixel = 8});
  PostMessage(main, WM_USER, 0, 0);
  program->RunUntilIdle();
  bits = static_cast<int>(GetWindowLongPtr(main, GWLP_USERDATA));
  EXPECT_EQ(bits, 8);
}

}  // namespace

// The message loop as programs see it: timers, paint, nested modal loops, handlers that drain
// the queue themselves, and the quit message.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/backend/test_driver.h"
#include "platform/core/clock.h"
#include "platform/ui/dialog.h"
#include "platform/ui/runtime.h"
#include "platform/ui/window.h"
#include "tests/ui/ui_test_support.h"

namespace {

using krv::test::kLoggingClass;
using krv::test::Logged;
using krv::test::MessageLog;

// Every test gets an empty log and its own virtual clock. Members are built before the constructor
// body, so the clock is already in place when the body runs. The timer tests compare absolute
// times such as 300, so they rely on that clock starting at 0.
class LoopTest : public ::testing::Test {
 protected:
  LoopTest() { MessageLog().clear(); }

  static HWND MainWindow() {
    return CreateWindow(kLoggingClass, L"main", WS_OVERLAPPED | WS_VISIBLE, CW_USEDEFAULT, 0,
                        CW_USEDEFAULT, 0, nullptr, nullptr, nullptr, nullptr);
  }

  // The messages numbered in `wanted` that came after the first `after`, in order.
  static std::vector<UINT> SequenceAfter(UINT after, std::vector<UINT> wanted) {
    std::vector<UINT> seen;
    // The flag is updated after the check in each round, so the first `after` message is not
    // collected itself, even when it is also in `wanted`.
    bool started = false;
    for (const auto& m : MessageLog()) {
      if (started && std::find(wanted.begin(), wanted.end(), m.message) != wanted.end()) {
        seen.push_back(m.message);
      }
      started = started || m.message == after;
    }
    return seen;
  }

  krv::ScopedVirtualClock m_clock;
};

// The times are those at which the window procedure logged each message, so a late delivery would
// show up as a late time.
std::vector<krv::Millis> TimesOf(UINT message) {
  std::vector<krv::Millis> times;
  for (const auto& m : Logged(message)) times.push_back(m.time);
  return times;
}

TEST_F(LoopTest, TimersFireOnTheVirtualClockOnlyWhenDue) {
  krv::test::RegisterLoggingClass();
  krv::ProgramDriver program([] {
    HWND main = MainWindow();
    EXPECT_EQ(SetTimer(main, 7, 300, nullptr), 7u);
    return krv::test::RunMessageLoop();
  });
  program.AdvanceClock(299);
  EXPECT_TRUE(Logged(WM_TIMER).empty());
  program.AdvanceClock(1);
  ASSERT_EQ(TimesOf(WM_TIMER), std::vector<krv::Millis>{300});
  EXPECT_EQ(Logged(WM_TIMER)[0].wParam, 7u);
  // The clock goes from 300 to 1300, so the 300 ms period falls due at 600, 900 and 1200, and 1500
  // is still out of reach. Each tick carries its own due time, so the clock has to stop at every
  // one on the way and not jump straight to 1300.
  program.AdvanceClock(1000);
  EXPECT_EQ(TimesOf(WM_TIMER), (std::vector<krv::Millis>{300, 600, 900, 1200}));
}

TEST_F(LoopTest, KilledTimersStopAndASecondSetTimerRestartsThePeriod) {
  // The window procedure logs a message before it calls this handler, so during the first tick the
  // log already holds exactly one WM_TIMER.
  krv::test::RegisterLoggingClass([](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT&) {
    // The first tick restarts timer 1 with 500 ms and kills timer 2.
    if (message == WM_TIMER && Logged(WM_TIMER).size() == 1) {
      // Setting a timer id that is already in use replaces the timer: the period counts again from
      // 100, so the next tick is at 600 and not at 200.
      SetTimer(hwnd, 1, 500, nullptr);
      // Timer 2 would first fall due at 150. It is killed at 100, so none of its ticks may appear
      // in the list below.
      KillTimer(hwnd, 2);
    }
    return false;
  });
  krv::ProgramDriver program([] {
    HWND main = MainWindow();
    SetTimer(main, 1, 100, nullptr);
    SetTimer(main, 2, 150, nullptr);
    return krv::test::RunMessageLoop();
  });
  program.AdvanceClock(2000);
  std::vector<std::pair<WPARAM, krv::Millis>> ticks;
  for (const auto& m : Logged(WM_TIMER)) ticks.emplace_back(m.wParam, m.time);
  EXPECT_EQ(ticks, (std::vector<std::pair<WPARAM, krv::Millis>>{
                       {1, 100}, {1, 600}, {1, 1100}, {1, 1600}}));
}

TEST_F(LoopTest, PostedMessagesComeBeforePaintAndPaintBeforeTimers) {
  krv::test::RegisterLoggingClass([](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT&) {
    if (message == WM_USER) {
      krv::SleepFor(150);  // the timer falls due while the handler runs
      // The paint is requested before the two posts and the timer is overdue by then, so the
      // expected order can come only from the priorities and not from the order of the requests.
      InvalidateRect(hwnd, nullptr, FALSE);
      PostMessage(hwnd, WM_USER + 1, 0, 0);
      PostMessage(hwnd, WM_USER + 2, 0, 0);
    }
    return false;
  });
  krv::ProgramDriver program([] {
    HWND main = MainWindow();
    SetTimer(main, 1, 100, nullptr);
    PostMessage(main, WM_USER, 0, 0);
    return krv::test::RunMessageLoop();
  });
  // The driver's constructor has already run the program until it had nothing left to do, so the
  // log can be read here without a RunUntilIdle.
  EXPECT_EQ(SequenceAfter(WM_USER, {WM_USER + 1, WM_USER + 2, WM_PAINT, WM_TIMER}),
            (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_PAINT, WM_TIMER}));
}

TEST_F(LoopTest, InvalidationPaintsAndErasesOnlyWhenAsked) {
  krv::test::RegisterLoggingClass([](HWND hwnd, UINT message, WPARAM wParam, LPARAM, LRESULT&) {
    // A handler is a plain function pointer, so this lambda can't capture anything. The erase flag
    // travels in wParam instead.
    if (message == WM_USER) InvalidateRect(hwnd, nullptr, static_cast<BOOL>(wParam));
    return false;
  });
  HWND main = nullptr;
  krv::ProgramDriver program([&main] {
    main = MainWindow();
    return krv::test::RunMessageLoop();
  });
  for (BOOL erase : {FALSE, TRUE}) {
    // This drops the messages from the window's creation, or from the previous round, so that the
    // count of one paint below belongs to this round alone.
    MessageLog().clear();
    PostMessage(main, WM_USER, static_cast<WPARAM>(erase), 0);
    program.RunUntilIdle();
    // The erase comes second in the log because it is sent while WM_PAINT is being handled, and
    // the window procedure logs WM_PAINT on entry.
    EXPECT_EQ(SequenceAfter(WM_USER, {WM_PAINT, WM_ERASEBKGND}),
              (erase ? std::vector<UINT>{WM_PAINT, WM_ERASEBKGND} : std::vector<UINT>{WM_PAINT}))
        << "erase " << erase;
    program.RunUntilIdle();
    EXPECT_EQ(Logged(WM_PAINT).size(), 1u) << "a validated window is not painted again";
  }
}

TEST_F(LoopTest, UpdateWindowPaintsAtOnceParentFirstThenChildrenFromTheBottomUp) {
  krv::test::RegisterLoggingClass([](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT&) {
    if (message == WM_USER) {
      InvalidateRect(hwnd, nullptr, TRUE);
      UpdateWindow(hwnd);
      // A sent message is handled at once, so its log entry marks the moment UpdateWindow
      // returned. Paints logged before it were made inside that call, and paints logged after it
      // would have come from the queue.
      SendMessage(hwnd, WM_USER + 1, 0, 0);
    }
    return false;
  });
  HWND main = nullptr;
  HWND upper = nullptr;
  HWND lower = nullptr;
  krv::ProgramDriver program([&] {
    // The window must be stored before child() runs, because the lambda reads `main` as the
    // parent.
    main = MainWindow();
    auto child = [&](int id) {
      return CreateWindow(kLoggingClass, L"", WS_CHILD | WS_VISIBLE, 10, 10 * id, 50, 20, main,
                          reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr,
                          nullptr);
    };
    upper = child(1);  // created first: on top
    lower = child(2);
    return krv::test::RunMessageLoop();
  });
  MessageLog().clear();
  PostMessage(main, WM_USER, 0, 0);
  program.RunUntilIdle();
  std::vector<HWND> order;
  for (const auto& m : MessageLog()) {
    if (m.message == WM_PAINT) order.push_back(m.hwnd);
    // A null handle stands for the marker message. If it came earlier in the list, some window
    // would have been painted only after UpdateWindow had returned.
    if (m.message == WM_USER + 1) order.push_back(nullptr);
  }
  EXPECT_EQ(order, (std::vector<HWND>{main, lower, upper, nullptr}));
}

// The modal dialogs of the next test: 900 opens 901 once it is shown, and ends everything with
// the quit message posted from a handler that drains the queue.
INT_PTR g_innerResult = 0;

// Messages not finished here go on to LoggingDialogProc, which logs them and ends the dialog on
// IDOK or IDCANCEL. WM_INITDIALOG takes both paths: it posts the follow-up and then gets its TRUE
// from there.
INT_PTR OuterDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Posting lets WM_INITDIALOG return first, so the inner dialog is opened from the outer dialog's
  // own running loop.
  if (message == WM_INITDIALOG) PostMessage(hwnd, WM_USER + 1, 0, 0);
  if (message == WM_USER + 1) {
    // This call returns only when the inner dialog has ended, so the outer procedure stays on the
    // stack with a second modal loop above it until then.
    g_innerResult = DialogBox(nullptr, MAKEINTRESOURCE(901), hwnd, krv::test::LoggingDialogProc);
    return TRUE;
  }
  if (message == WM_USER + 2) {
    // The drain below removes WM_QUIT and dispatches it to no window. Even so, the quit has to
    // reach the outer dialog's loop and then the program's loop, with exit code 5 intact.
    PostQuitMessage(5);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    return TRUE;
  }
  return krv::test::LoggingDialogProc(hwnd, message, wParam, lParam);
}

// The template has no items and so no OK button of its own. PressOk in the test must still bring
// IDOK to the dialog procedure.
krv::DialogTemplate CaptionedDialog(UINT id, const wchar_t* caption) {
  return {.id = id,
          .caption = caption,
          .style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
          .rect = {0, 0, 106, 132},
          .items = {}};
}

TEST_F(LoopTest, NestedModalLoopsEndInTurnAndTheQuitMessageEndsThemAll) {
  krv::test::RegisterLoggingClass([](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT& result) {
    if (message != WM_USER) return false;
    result = DialogBox(nullptr, MAKEINTRESOURCE(900), hwnd, OuterDialogProc);
    // The dialog's result goes into the log by way of a posted message, where the test can read it
    // after the program has finished.
    PostMessage(hwnd, WM_USER + 3, static_cast<WPARAM>(result), 0);
    return true;
  });
  krv::RegisterDialogTemplate(CaptionedDialog(900, L"outer"));
  krv::RegisterDialogTemplate(CaptionedDialog(901, L"inner"));
  HWND main = nullptr;
  krv::ProgramDriver program([&main] {
    main = MainWindow();
    PostMessage(main, WM_USER, 0, 0);
    return krv::test::RunMessageLoop();
  });
  // Three loops are now stacked: the program's, the outer dialog's and the inner dialog's. Each
  // dialog has disabled its owner, so both main and outer refuse input.
  EXPECT_EQ(program.Text(program.ActiveWindow()), L"inner");
  EXPECT_FALSE(IsWindowEnabled(main));
  HWND outer = GetParent(program.ActiveWindow());
  EXPECT_FALSE(IsWindowEnabled(outer));

  ASSERT_TRUE(program.PressOk());
  EXPECT_EQ(g_innerResult, IDOK);
  EXPECT_EQ(program.ActiveWindow(), outer);
  EXPECT_TRUE(IsWindowEnabled(outer));

  PostMessage(outer, WM_USER + 2, 0, 0);
  program.RunUntilIdle();
  EXPECT_TRUE(program.Finished());
  EXPECT_EQ(program.ExitCode(), 5);
  EXPECT_FALSE(IsWindow(outer));
  // The outer dialog's loop ended on the quit message, so its DialogBox gave -1; what was
  // posted after the quit still came out before it.
  ASSERT_EQ(Logged(WM_USER + 3).size(), 1u);
  // The result passed through the unsigned wParam, so it is cast back to the signed type before it
  // is compared with -1.
  EXPECT_EQ(static_cast<INT_PTR>(Logged(WM_USER + 3)[0].wParam), -1);
}

// A handler that keeps the user interface alive by draining the queue until a button stops it,
// as an acquisition run does; it can be entered again from its own drain.
bool g_stop = false;
// How many runs of DrainingHandler are on the stack at this moment.
int g_depth = 0;
// The greatest depth since the last reset, kept because g_depth falls again as the runs return.
int g_deepest = 0;

void ResetDrainingHandler() {
  g_stop = false;
  g_depth = 0;
  g_deepest = 0;
}

bool DrainingHandler(HWND, UINT message, WPARAM wParam, LPARAM, LRESULT&) {
  // The command only sets the flag. Since nothing clears it again, every nested run sees it at its
  // next check and leaves.
  if (message == WM_COMMAND && LOWORD(wParam) == 10) g_stop = true;
  if (message != WM_USER) return false;
  g_deepest = std::max(g_deepest, ++g_depth);
  while (!g_stop) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    // The sleep moves the clock one second each turn. It is skipped once the flag is set, so a
    // stopped run leaves without adding time.
    if (!g_stop) krv::SleepFor(1000);
  }
  --g_depth;
  return true;
}

TEST_F(LoopTest, AHandlerThatDrainsForEverStillLetsTheTestTapAndMoveTheClock) {
  ResetDrainingHandler();
  krv::test::RegisterLoggingClass(DrainingHandler);
  HWND main = nullptr;
  krv::ProgramDriver program([&main] {
    main = MainWindow();
    CreateWindow(WC_BUTTON, L"stop", WS_CHILD | WS_VISIBLE, 10, 10, 80, 30, main,
                 reinterpret_cast<HMENU>(10), nullptr, nullptr);
    return krv::test::RunMessageLoop();
  });
  PostMessage(main, WM_USER, 0, 0);
  program.RunUntilIdle();
  // The handler has not returned, yet RunUntilIdle has: the test gets control back while one run
  // is still on the stack.
  EXPECT_EQ(g_depth, 1);
  krv::Millis before = krv::CurrentClock().Now();
  program.AdvanceClock(5000);
  // The handler sleeps in steps of a second, so the test accepts a clock that has passed the
  // target.
  EXPECT_GE(krv::CurrentClock().Now(), before + 5000);
  EXPECT_EQ(g_depth, 1);

  PostMessage(main, WM_USER, 0, 0);  // handled inside the running handler's drain
  program.RunUntilIdle();
  EXPECT_EQ(g_deepest, 2);

  // The tap is handled in the inner run's drain; each run then leaves at its next check, and
  // every drain on the way out is a moment the test gets its turn.
  ASSERT_TRUE(program.Tap(10));
  // The flag is set, but both runs are still on the stack. Each RunUntilIdle below lets one of
  // them return, first the inner and then the outer.
  EXPECT_TRUE(g_stop);
  EXPECT_EQ(g_depth, 2);
  program.RunUntilIdle();
  EXPECT_EQ(g_depth, 1);
  program.RunUntilIdle();
  EXPECT_EQ(g_depth, 0);
  EXPECT_FALSE(program.Finished());
}

TEST_F(LoopTest, RunUntilLetsTheProgramTakeTurnsUntilAConditionHolds) {
  ResetDrainingHandler();
  krv::test::RegisterLoggingClass(DrainingHandler);
  HWND main = nullptr;
  krv::ProgramDriver program([&main] {
    main = MainWindow();
    return krv::test::RunMessageLoop();
  });
  PostMessage(main, WM_USER, 0, 0);
  krv::Millis start = krv::CurrentClock().Now();
  // Each turn of the draining handler sleeps one second on the clock.
  EXPECT_TRUE(program.RunUntil([&] { return krv::CurrentClock().Now() >= start + 30000; }));
  // Thirty turns of 1000 ms reach the target exactly, so the condition must be checked after every
  // turn for the clock not to overshoot.
  EXPECT_EQ(krv::CurrentClock().Now(), start + 30000);
  // The second argument limits the number of turns: five turns of one second move the clock from
  // 30000 to 35000 past the start.
  EXPECT_FALSE(program.RunUntil([] { return false; }, 5)) << "the turns ran out";
  EXPECT_EQ(krv::CurrentClock().Now(), start + 35000);
  g_stop = true;
  EXPECT_TRUE(program.RunUntil([] { return g_depth == 0; }));
}

// What a layer above adds with AddRunReset runs as every run starts and once its windows are gone.
int g_runResets = 0;
HWND g_runWindow = nullptr;
bool g_windowLeftAtAReset = false;

void CountRunReset() {
  ++g_runResets;
  // The window handle is still null at the reset that starts the run, so only the closing reset
  // can find a window that was left over.
  if (g_runWindow && IsWindow(g_runWindow)) g_windowLeftAtAReset = true;
}

TEST(RunResetTest, EveryRunCallsTheResetsAtItsStartAndAtItsEndAfterItsWindows) {
  // The static makes sure the reset is added once per process. If the test were repeated, a second
  // registration would count every reset twice.
  static const bool added = (krv::ui::AddRunReset(&CountRunReset), true);
  (void)added;
  krv::test::RegisterLoggingClass();
  g_runResets = 0;
  g_windowLeftAtAReset = false;
  {
    krv::ui::ScopedUi run;
    EXPECT_EQ(g_runResets, 1);
    g_runWindow = CreateWindow(kLoggingClass, L"main", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 40, 40,
                               nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(g_runWindow, nullptr);
    EXPECT_EQ(g_runResets, 1);
  }
  // The end of the scope has destroyed `run`, which destroys the window first and calls the resets
  // after that.
  EXPECT_EQ(g_runResets, 2);
  EXPECT_FALSE(IsWindow(g_runWindow));
  EXPECT_FALSE(g_windowLeftAtAReset);
  // The handle is cleared so that a later run's reset does not ask about a window from this one.
  g_runWindow = nullptr;
}

}  // namespace

// The framework as a program uses it: the tiny single-document program run headless.
#include <gtest/gtest.h>

#include "platform/backend/test_driver.h"
#include "platform/ui/runtime.h"
#include "platform/ui/shell.h"
#include "tests/framework/tiny_app.h"

namespace {

using tiny::CTinyDoc;
using tiny::CTinyFrame;
using tiny::TheRecord;

// Gives each test a cleared record and virtual time. The tests build the ProgramDriver themselves,
// so they can change the record before the program starts.
class FrameworkTest : public ::testing::Test {
 protected:
  // The record is one static object for the whole process; without this, events and counts of an
  // earlier test would show up in the next.
  FrameworkTest() { TheRecord() = tiny::Record{}; }

  HWND Frame() const { return AfxGetApp()->m_pMainWnd->m_hWnd; }
  HWND View() const { return GetDlgItem(Frame(), AFX_IDW_PANE_FIRST); }

  RECT ScreenRect(HWND hwnd) const {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
  }

  // As a fixture member it is made before the driver in the test body and outlives it, so the
  // program's timers see virtual time throughout.
  krv::ScopedVirtualClock m_clock;
};

TEST_F(FrameworkTest, ANewDocumentMakesDocumentFrameAndViewInTurnThenUpdatesTheView) {
  krv::ProgramDriver program(krv::WinMainEntry());
  // Building the driver already runs the program's start, so the events are there without a
  // further turn.
  EXPECT_EQ(TheRecord().events, (std::vector<std::string>{"document", "frame", "view",
                                                          "OnNewDocument", "OnInitialUpdate"}));
  auto* frame = dynamic_cast<CFrameWnd*>(AfxGetApp()->m_pMainWnd);
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->IsKindOf(RUNTIME_CLASS(CTinyFrame)));
  auto* view = dynamic_cast<tiny::CTinyView*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  // The constructor does not note a value; 7 comes from OnNewDocument, so this shows that the view
  // is tied to the document that went through it.
  EXPECT_EQ(view->GetDocument()->m_value, 7);
  EXPECT_EQ(frame->GetActiveDocument(), view->GetDocument());
  EXPECT_EQ(AfxGetApp()->m_pszRegistryKey, L"Local AppWizard-Generated Applications");

  EXPECT_EQ(program.ActiveWindow(), Frame());
  EXPECT_EQ(program.Text(Frame()), L"Tiny") << "the template's window title";
  RECT v = ScreenRect(View());
  EXPECT_EQ(v.top, krv::ui::kNavBarHeight);
  EXPECT_EQ(v.right - v.left, 240);
  EXPECT_EQ(v.bottom - v.top, 268);
  RECT bar = ScreenRect(krv::ui::FindCommandBar(Frame()));
  // The view starts right under the navigation bar and ends where the command bar starts, with no
  // gap or overlap.
  EXPECT_EQ(bar.top, v.bottom);
  EXPECT_EQ(bar.bottom, krv::ui::kScreenHeight);
  EXPECT_EQ(program.Pixel(200, 200), tiny::kViewBackground) << "OnDraw painted the view";
}

TEST_F(FrameworkTest, TheMenuCommandEndsTheProgramThroughExitInstance) {
  krv::ProgramDriver program(krv::WinMainEntry());
  ASSERT_TRUE(program.ChooseMenuCommand(tiny::kExitCommand));
  EXPECT_TRUE(program.Finished());
  EXPECT_EQ(program.ExitCode(), 0);
  EXPECT_EQ(TheRecord().events.back(), "~view") << "the windows went after ExitInstance";
  // Second from the end: the view still existed while ExitInstance ran and was destroyed after it.
  EXPECT_EQ(TheRecord().events.end()[-2], "ExitInstance");
  EXPECT_EQ(AfxGetApp()->m_pMainWnd, nullptr);
}

TEST_F(FrameworkTest, AFailedInitInstanceStillRunsExitInstance) {
  // Must be set before the driver is built, as that is what calls InitInstance.
  TheRecord().failInitInstance = true;
  krv::ProgramDriver program(krv::WinMainEntry());
  EXPECT_TRUE(program.Finished());
  // InitInstance gives up before it adds the document template, so no document, frame or view is
  // ever noted.
  EXPECT_EQ(TheRecord().events, std::vector<std::string>{"ExitInstance"});
}

TEST_F(FrameworkTest, TheViewsTimerTicksWithTheClock) {
  krv::ProgramDriver program(krv::WinMainEntry());
  program.AdvanceClock(3500);
  // The view's timer has a period of 1000 ms: it is due at 1000, 2000 and 3000, and the next at
  // 4000 lies beyond 3500.
  EXPECT_EQ(TheRecord().ticks, 3);
}

TEST_F(FrameworkTest, CommandsGoToTheViewThenTheDocumentThenTheFrameThenTheApplication) {
  krv::ProgramDriver program(krv::WinMainEntry());
  // Each command has its handler in a different class, so each count shows that routing passed the
  // earlier targets and stopped at the right one. All three are posted to the frame, with a zero
  // high word as a menu sends them.
  for (UINT command : {UINT{tiny::kViewCommand}, UINT{tiny::kDocumentCommand}, ID_APP_ABOUT}) {
    PostMessage(Frame(), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), 0), 0);
  }
  program.RunUntilIdle();
  EXPECT_EQ(TheRecord().viewCommands, 1);
  EXPECT_EQ(TheRecord().documentCommands, 1);
  EXPECT_EQ(TheRecord().aboutCommands, 1);
  EXPECT_FALSE(program.Finished());
}

TEST_F(FrameworkTest, TheViewsColourHandlerPaintsItsStatic) {
  krv::ProgramDriver program(krv::WinMainEntry());
  RECT label = ScreenRect(program.Control(tiny::kLabel));
  // The right and bottom edges are exclusive, hence the -1. The last pixel is far from the start
  // of the text, so it shows the background brush.
  EXPECT_EQ(program.Pixel(label.right - 1, label.bottom - 1), tiny::kLabelBackground);
}

TEST_F(FrameworkTest, AModalDialogsDataExchangeBindsItsOwnerDrawnButtons) {
  krv::ProgramDriver program(krv::WinMainEntry());
  ASSERT_TRUE(program.Tap(tiny::kOpenButton));
  EXPECT_EQ(program.Text(program.ActiveWindow()), L"Tiny - Dialog");
  EXPECT_FALSE(IsWindowEnabled(Frame())) << "the dialog is modal";
  // The first tab stop gets the focus as the dialog opens, then the dialog paints.
  EXPECT_EQ(TheRecord().drawActions, (std::vector<UINT>{ODA_FOCUS, ODA_DRAWENTIRE}));
  RECT a = ScreenRect(program.Control(tiny::kButtonA));
  EXPECT_EQ(program.Pixel(a.left + 2, a.top + 2), tiny::kButtonFace);

  POINT centre{(a.left + a.right) / 2, (a.top + a.bottom) / 2};
  // Press and release are separate steps so that the pressed face can be read in between.
  program.Press(centre);
  EXPECT_EQ(program.Pixel(a.left + 2, a.top + 2), tiny::kButtonPressed);
  program.Release(centre);
  EXPECT_EQ(TheRecord().clicksOnA, 1);
  // The press adds one ODA_SELECT and the release the other, as the selected state goes on and
  // off.
  EXPECT_EQ(TheRecord().drawActions,
            (std::vector<UINT>{ODA_FOCUS, ODA_DRAWENTIRE, ODA_SELECT, ODA_SELECT}));

  ASSERT_TRUE(program.PressOk());
  EXPECT_EQ(TheRecord().dialogResult, IDOK);
  EXPECT_TRUE(TheRecord().buttonsDetachedAfterDialog);
  EXPECT_EQ(program.ActiveWindow(), Frame());
  EXPECT_TRUE(IsWindowEnabled(Frame()));
}

TEST_F(FrameworkTest, DialogHandlersGetTheirArgumentsUnpacked) {
  krv::ProgramDriver program(krv::WinMainEntry());
  ASSERT_TRUE(program.Tap(tiny::kOpenButton));
  HWND dialog = program.ActiveWindow();
  // Taps are in screen coordinates and the handler gets client ones: the client area starts 26
  // pixels down, so 176 on the screen arrives as 150.
  program.Tap(POINT{100, 26 + 150});  // no control there
  EXPECT_EQ(TheRecord().dialogTap.x, 100);
  EXPECT_EQ(TheRecord().dialogTap.y, 150);
  // The focus was on button A, the first tab stop; the key reaches the dialog's own OnKeyUp only
  // once the dialog itself has it.
  SetFocus(dialog);
  program.PressKey('Q');
  EXPECT_EQ(TheRecord().dialogKeyUp, static_cast<UINT>('Q'));
  // The posted message carries only the address, and the header is read when the queue runs, so it
  // has to outlive the PostMessage call.
  static NMHDR header{nullptr, 1033, 0};
  PostMessage(dialog, WM_NOTIFY, 1033, reinterpret_cast<LPARAM>(&header));
  program.RunUntilIdle();
  EXPECT_EQ(TheRecord().dialogNotifyFrom, 1033u);
}

TEST_F(FrameworkTest, TemporaryObjectsHaveTheClassOfTheirWindow) {
  krv::ProgramDriver program(krv::WinMainEntry());
  CWnd* view = CWnd::FromHandle(View());
  EXPECT_NE(dynamic_cast<tiny::CTinyView*>(view), nullptr) << "the permanent object";
  // The form's controls have no C++ object of their own here; the wrapper's class is chosen from
  // the window class, button or static.
  EXPECT_NE(dynamic_cast<CButton*>(view->GetDlgItem(tiny::kOpenButton)), nullptr);
  EXPECT_NE(dynamic_cast<CStatic*>(view->GetDlgItem(tiny::kLabel)), nullptr);
  EXPECT_EQ(view->GetDlgItem(4242), nullptr);
}

// Needs no running program: the class list is filled by the IMPLEMENT_DYNCREATE statics before
// main.
TEST(RuntimeClassTest, ClassesAreFoundAndMadeByName) {
  const CRuntimeClass* doc = CRuntimeClass::FromName("CTinyDoc");
  ASSERT_EQ(doc, RUNTIME_CLASS(CTinyDoc));
  EXPECT_TRUE(doc->IsDerivedFrom(RUNTIME_CLASS(CDocument)));
  EXPECT_FALSE(doc->IsDerivedFrom(RUNTIME_CLASS(CWnd)));
  // CreateObject hands over ownership. Making the document also notes an event in the shared
  // record, which the fixture clears before its own tests.
  std::unique_ptr<CObject> made(doc->CreateObject());
  EXPECT_NE(dynamic_cast<tiny::CTinyDoc*>(made.get()), nullptr);
  EXPECT_EQ(RUNTIME_CLASS(CWnd)->CreateObject(), nullptr) << "CWnd is not dynamically creatable";
  EXPECT_EQ(CRuntimeClass::FromName("CNoSuchClass"), nullptr);
}

}  // namespace

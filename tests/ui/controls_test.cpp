// Each kind of control driven as a user would, in one small sample dialog with every kind.
#include "platform/ui/controls.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/backend/test_driver.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/dialog.h"
#include "platform/ui/runtime.h"
#include "platform/ui/shell.h"
#include "tests/support/temp_root.h"
#include "tests/ui/ui_test_support.h"

namespace {

using krv::test::Logged;
using krv::test::MessageLog;

// Plain int underneath and unscoped, so an id goes into the template and the driver's calls
// without a cast.
enum : int {
  kPush = 1001,
  kOwnerDrawn = 1002,
  kRadioA1 = 1003,
  kRadioA2 = 1004,
  kRadioB1 = 1005,
  kRadioB2 = 1006,
  kStaticLeft = 1007,
  kStaticCentre = 1008,
  kGroup = 1009,
  kList = 1010,
  kDisabled = 1011,
  kHidden = 1012,
  kLongList = 1013,
};

// All five colours differ, so a single pixel tells which answer of SampleProc painted it.
constexpr COLORREF kStaticText = RGB(255, 0, 0);
constexpr COLORREF kStaticBackground = RGB(255, 255, 0);
constexpr COLORREF kRadioBackground = RGB(230, 230, 230);
constexpr COLORREF kOwnerFace = RGB(0, 128, 0);
constexpr COLORREF kOwnerPressed = RGB(0, 0, 160);

// WS_GROUP on A1, B1 and the left static splits the radio buttons into the pairs A1/A2 and B1/B2.
// A list's height includes its opened part: 50 units hold the three items of kList, while 30 are
// too few for the ten of kLongList, which therefore has to scroll. All rectangles are in dialog
// units, not pixels.
krv::DialogTemplate SampleDialog() {
  using krv::DialogItemTemplate;
  return {.id = 950,
          .caption = L"Sample",
          .style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
          .rect = {0, 0, 106, 132},
          .pointSize = 12,
          .faceName = L"ＭＳ ゴシック",
          .items = {
              {.id = kPush,
               .className = WC_BUTTON,
               .text = L"Push",
               .style = BS_DEFPUSHBUTTON | WS_VISIBLE | WS_TABSTOP,
               .rect = {4, 4, 40, 12}},
              {.id = kOwnerDrawn,
               .className = WC_BUTTON,
               .text = L"",
               .style = BS_OWNERDRAW | WS_VISIBLE | WS_TABSTOP,
               .rect = {60, 4, 40, 12}},
              {.id = kRadioA1,
               .className = WC_BUTTON,
               .text = L"A1",
               .style = BS_AUTORADIOBUTTON | WS_VISIBLE | WS_GROUP | WS_TABSTOP,
               .rect = {4, 20, 40, 10}},
              {.id = kRadioA2,
               .className = WC_BUTTON,
               .text = L"A2",
               .style = BS_AUTORADIOBUTTON | WS_VISIBLE,
               .rect = {4, 31, 40, 10}},
              {.id = kRadioB1,
               .className = WC_BUTTON,
               .text = L"B1",
               .style = BS_AUTORADIOBUTTON | WS_VISIBLE | WS_GROUP | WS_TABSTOP,
               .rect = {56, 20, 40, 10}},
              {.id = kRadioB2,
               .className = WC_BUTTON,
               .text = L"B2",
               .style = BS_AUTORADIOBUTTON | WS_VISIBLE,
               .rect = {56, 31, 40, 10}},
              {.id = kStaticLeft,
               .className = WC_STATIC,
               .text = L"左のテキスト",
               .style = SS_LEFT | WS_BORDER | WS_VISIBLE | WS_GROUP,
               .rect = {4, 46, 60, 10}},
              {.id = kStaticCentre,
               .className = WC_STATIC,
               .text = L"中央",
               .style = SS_CENTER | WS_VISIBLE,
               .rect = {66, 46, 36, 10}},
              {.id = kList,
               .className = WC_COMBOBOX,
               .style = CBS_DROPDOWNLIST | WS_VSCROLL | WS_VISIBLE | WS_TABSTOP,
               .rect = {8, 70, 60, 50},
               .listItems = {L"一", L"二", L"三"}},
              {.id = kDisabled,
               .className = WC_BUTTON,
               .text = L"Off",
               .style = BS_PUSHBUTTON | WS_VISIBLE | WS_DISABLED,
               .rect = {72, 70, 30, 12}},
              {.id = kHidden,
               .className = WC_BUTTON,
               .text = L"Hidden",
               .style = BS_PUSHBUTTON,
               .rect = {72, 86, 30, 12}},
              {.id = kLongList,
               .className = WC_COMBOBOX,
               .style = CBS_DROPDOWNLIST | WS_VSCROLL | WS_VISIBLE | WS_TABSTOP,
               .rect = {8, 104, 60, 30},
               .listItems = {L"0", L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9"}},
              {.id = kGroup,
               .className = WC_BUTTON,
               .text = L"Group",
               .style = BS_GROUPBOX | WS_VISIBLE,
               .rect = {2, 60, 102, 40}},
          }};
}

// Answers the colour and drawing requests itself and records them in the message log. What it does
// not handle goes to LoggingDialogProc, which supplies the other messages the tests look up.
INT_PTR SampleProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The brushes live as long as the dialog. A control paints with the returned brush after this
  // procedure has returned, so it cannot be a local one deleted on the way out.
  static HBRUSH yellow = nullptr;
  static HBRUSH grey = nullptr;
  switch (message) {
    case WM_INITDIALOG:
      yellow = CreateSolidBrush(kStaticBackground);
      grey = CreateSolidBrush(kRadioBackground);
      // The template has no WS_VISIBLE, so the dialog is shown here, after the brushes exist: a
      // paint started by showing it already asks for them.
      ShowWindow(hwnd, SW_SHOW);
      return TRUE;
    case WM_DESTROY:
      DeleteObject(yellow);
      DeleteObject(grey);
      return TRUE;
    case WM_CTLCOLORSTATIC: {
      // The window logged is the control that asks, not the dialog that receives the message, so a
      // test can tell who asked.
      krv::test::MessageLog().push_back({reinterpret_cast<HWND>(lParam), message, wParam, 0, 0});
      int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
      auto dc = reinterpret_cast<HDC>(wParam);
      if (id == kStaticLeft) {
        SetTextColor(dc, kStaticText);
        // Without a transparent background mode the text would be drawn on boxes of the background
        // colour, covering the brush returned here.
        SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<INT_PTR>(yellow);
      }
      // B1 and B2 are left out on purpose of the grey answer: they get FALSE below and so cover
      // the default colours for radio buttons.
      if (id == kRadioA1 || id == kRadioA2 || id == kGroup) {
        SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<INT_PTR>(grey);
      }
      return FALSE;  // the default colours
    }
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      // The log entry carries the action in wParam's place and the state in lParam's; DrawRequests
      // unpacks them in the same way.
      krv::test::MessageLog().push_back(
          {item->hwndItem, message, item->itemAction, static_cast<LPARAM>(item->itemState), 0});
      // A request that only reports a focus change is logged but paints nothing, so the face keeps
      // its colour. With ODS_SELECTED | ODS_FOCUS the button is painted kOwnerPressed, with
      // ODS_FOCUS alone kOwnerFace.
      if (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
        HBRUSH face =
            CreateSolidBrush((item->itemState & ODS_SELECTED) ? kOwnerPressed : kOwnerFace);
        FillRect(item->hDC, &item->rcItem, face);
        DeleteObject(face);
      }
      return TRUE;
    }
    default:
      return krv::test::LoggingDialogProc(hwnd, message, wParam, lParam);
  }
}

// An action and state pair in a comparable form, so a test can check a whole sequence of requests,
// order included, in one EXPECT_EQ.
struct DrawRequest {
  UINT action;
  UINT state;
  friend bool operator==(const DrawRequest&, const DrawRequest&) = default;
};

// The driver runs the lambda as the program under test. It has to register the template before
// DialogBox looks up number 950, and the dialog's result becomes the program's exit code.
class ControlsTest : public ::testing::Test {
 protected:
  ControlsTest()
      : m_program([] {
          krv::RegisterDialogTemplate(SampleDialog());
          return static_cast<int>(DialogBox(nullptr, MAKEINTRESOURCE(950), nullptr, SampleProc));
        }) {}

  HWND Dialog() const { return m_program.ActiveWindow(); }

  RECT ScreenRect(int id) const {
    RECT r{};
    GetWindowRect(m_program.Control(id), &r);
    return r;
  }

  // Covers the log since it was last cleared, so a test that wants the effect of one gesture
  // clears the log just before it.
  std::vector<DrawRequest> DrawRequests() const {
    std::vector<DrawRequest> requests;
    for (const auto& m : Logged(WM_DRAWITEM)) {
      requests.push_back({static_cast<UINT>(m.wParam), static_cast<UINT>(m.lParam)});
    }
    return requests;
  }

  // The WM_COMMAND notifications the dialog got from control `id`.
  std::vector<WORD> Notifications(int id) const {
    std::vector<WORD> codes;
    for (const auto& m : Logged(WM_COMMAND)) {
      // WM_COMMAND packs the control's id into the low word of wParam and the notification code
      // into the high word.
      if (LOWORD(m.wParam) == id) codes.push_back(HIWORD(m.wParam));
    }
    return codes;
  }

  // Counts within the rectangle, right and bottom edges excluded. Tests compare text against a
  // lower bound, so they do not depend on the exact shape of the glyphs.
  int CountPixels(const RECT& r, COLORREF colour) const {
    int count = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) count += m_program.Pixel(x, y) == colour;
    }
    return count;
  }

  // Declared before the driver: members are built in this order and destroyed in reverse, so the
  // virtual clock is in place for the program's whole life.
  krv::ScopedVirtualClock m_clock;
  krv::ProgramDriver m_program;
};

TEST_F(ControlsTest, ACaptionedDialogFillsTheScreenBetweenTheBars) {
  RECT r{};
  GetWindowRect(Dialog(), &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, krv::ui::kNavBarHeight);
  EXPECT_EQ(r.right - r.left, 240);
  EXPECT_EQ(r.bottom - r.top, 268);
  // The template's width of 106 units comes out as exactly the 240 pixels measured above.
  EXPECT_EQ(krv::DialogUnitsToPixelsX(106), 240);
  // A bordered control's client area is one pixel inside on every side.
  RECT client{};
  GetClientRect(m_program.Control(kStaticLeft), &client);
  RECT outer = ScreenRect(kStaticLeft);
  // One pixel of border on the left and one on the right make the difference of 2.
  EXPECT_EQ(client.right, outer.right - outer.left - 2);
  EXPECT_EQ(client.bottom, outer.bottom - outer.top - 2);
}

// Picking B1 must leave A2 checked, and going back to A1 must clear A2 but not B1. A2 still has a
// single BN_CLICKED at the end: being cleared by its neighbour sends nothing.
TEST_F(ControlsTest, RadioButtonsCheckOnlyWithinTheirGroup) {
  ASSERT_TRUE(m_program.Tap(kRadioA2));
  ASSERT_TRUE(m_program.Tap(kRadioB1));
  EXPECT_FALSE(m_program.IsChecked(kRadioA1));
  EXPECT_TRUE(m_program.IsChecked(kRadioA2));
  EXPECT_TRUE(m_program.IsChecked(kRadioB1));
  EXPECT_FALSE(m_program.IsChecked(kRadioB2));
  ASSERT_TRUE(m_program.Tap(kRadioA1));
  EXPECT_TRUE(m_program.IsChecked(kRadioA1));
  EXPECT_FALSE(m_program.IsChecked(kRadioA2));
  EXPECT_TRUE(m_program.IsChecked(kRadioB1));
  EXPECT_EQ(Notifications(kRadioA1), std::vector<WORD>{BN_CLICKED});
  EXPECT_EQ(Notifications(kRadioA2), std::vector<WORD>{BN_CLICKED});
}

TEST_F(ControlsTest, AListOpensOnATapAndAPickedItemSendsSelectionChange) {
  EXPECT_EQ(m_program.ListItems(kList), (std::vector<std::wstring>{L"一", L"二", L"三"}));
  EXPECT_EQ(m_program.ListSelection(kList), CB_ERR);
  ASSERT_TRUE(m_program.PickListItem(kList, 2));
  EXPECT_EQ(m_program.ListSelection(kList), 2);
  EXPECT_FALSE(SendMessage(m_program.Control(kList), CB_GETDROPPEDSTATE, 0, 0));
  // The list closes before it reports the new selection, so a handler of CBN_SELCHANGE finds it
  // already shut.
  EXPECT_EQ(Notifications(kList), (std::vector<WORD>{CBN_DROPDOWN, CBN_CLOSEUP, CBN_SELCHANGE}));
  // Notifications reads the whole log, so without this the second pick would be counted together
  // with the first.
  MessageLog().clear();
  ASSERT_TRUE(m_program.PickListItem(kList, 2));
  EXPECT_EQ(Notifications(kList), (std::vector<WORD>{CBN_DROPDOWN, CBN_CLOSEUP}))
      << "picking the selected item again changes nothing";
}

TEST_F(ControlsTest, ATapOutsideAnOpenListClosesItWithoutAPick) {
  ASSERT_TRUE(m_program.Tap(kList));
  EXPECT_TRUE(SendMessage(m_program.Control(kList), CB_GETDROPPEDSTATE, 0, 0));
  // Both lists end at unit 68 of 106, around pixel 154, so x = 230 is clear of them, opened or
  // not.
  m_program.Tap(POINT{230, 280});
  EXPECT_FALSE(SendMessage(m_program.Control(kList), CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(m_program.ListSelection(kList), CB_ERR);
}

// The last item and then the first, so both ends of a list that cannot show all ten at once have
// to be reachable.
TEST_F(ControlsTest, AListTooLongForItsHeightScrollsToTheItemPicked) {
  ASSERT_TRUE(m_program.PickListItem(kLongList, 9));
  EXPECT_EQ(m_program.ListSelection(kLongList), 9);
  ASSERT_TRUE(m_program.PickListItem(kLongList, 0));
  EXPECT_EQ(m_program.ListSelection(kLongList), 0);
}

TEST_F(ControlsTest, AListMovedWithASmallerHeightStillShowsAllItsItems) {
  HWND list = m_program.Control(kList);
  // The rectangle of a closed list covers just its field, so the height handed to MoveWindow below
  // is far less than the template's 50 units.
  RECT before = ScreenRect(kList);
  // Moved keeping its window size, as a page's paint does with its lists.
  MoveWindow(list, 100, 150, before.right - before.left, before.bottom - before.top, TRUE);
  ASSERT_TRUE(m_program.Tap(kList));
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(krv::ui::DropListItemRect(list, i).has_value()) << "item " << i;
  }
  // No scroll arrow either: the three items fit without scrolling although the list was given the
  // small height.
  EXPECT_FALSE(krv::ui::DropListScrollArrow(list, true).has_value());
}

TEST_F(ControlsTest, AnOwnerDrawnButtonIsAskedToDrawOnPressReleaseAndFocus) {
  // Drops the requests from the first full painting, which would otherwise come ahead of those the
  // press causes.
  MessageLog().clear();
  RECT r = ScreenRect(kOwnerDrawn);
  POINT inside{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  m_program.Press(inside);
  // The focus arrives before the button goes down, hence two requests, the second carrying both
  // state bits. The click itself is sent only on release.
  EXPECT_EQ(DrawRequests(), (std::vector<DrawRequest>{{ODA_FOCUS, ODS_FOCUS},
                                                      {ODA_SELECT, ODS_SELECTED | ODS_FOCUS}}));
  EXPECT_EQ(m_program.Pixel(inside.x, inside.y), kOwnerPressed);
  EXPECT_TRUE(Notifications(kOwnerDrawn).empty());
  MessageLog().clear();
  m_program.Release(inside);
  EXPECT_EQ(DrawRequests(), (std::vector<DrawRequest>{{ODA_SELECT, ODS_FOCUS}}));
  EXPECT_EQ(m_program.Pixel(inside.x, inside.y), kOwnerFace);
  EXPECT_EQ(Notifications(kOwnerDrawn), std::vector<WORD>{BN_CLICKED});

  MessageLog().clear();
  ASSERT_TRUE(m_program.Tap(kPush));
  // Only the loss of focus is reported, with no state bits left; the face is not asked for again.
  EXPECT_EQ(DrawRequests(), (std::vector<DrawRequest>{{ODA_FOCUS, 0}})) << "focus moved away";
}

TEST_F(ControlsTest, AButtonReleasedOutsideItselfSendsNoClick) {
  MessageLog().clear();
  RECT r = ScreenRect(kOwnerDrawn);
  POINT inside{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  m_program.Press(inside);
  // Dragged 30 pixels below the button with the pen still down. The last request must then show it
  // up again but still focused, and no click may follow.
  m_program.Move(POINT{inside.x, r.bottom + 30});
  m_program.Release(POINT{inside.x, r.bottom + 30});
  EXPECT_EQ(DrawRequests().back(), (DrawRequest{ODA_SELECT, ODS_FOCUS}));
  EXPECT_TRUE(Notifications(kOwnerDrawn).empty());
}

TEST_F(ControlsTest, ADisabledOrHiddenButtonIgnoresTapsWhichGoToTheDialog) {
  MessageLog().clear();
  // Tap succeeds although the button is disabled, because the touch does land on the screen; the
  // dialog underneath receives it. A hidden control offers nothing to touch, so there Tap reports
  // false.
  ASSERT_TRUE(m_program.Tap(kDisabled));
  EXPECT_TRUE(Notifications(kDisabled).empty());
  // An ASSERT, since the next line indexes the first entry.
  ASSERT_EQ(Logged(WM_LBUTTONDOWN).size(), 1u);
  EXPECT_EQ(Logged(WM_LBUTTONDOWN)[0].hwnd, Dialog());
  EXPECT_FALSE(m_program.Tap(kHidden));
}

TEST_F(ControlsTest, StaticsRadioButtonsAndGroupBoxesTakeTheirColoursFromTheParent) {
  RECT s = ScreenRect(kStaticLeft);
  EXPECT_EQ(m_program.Pixel(s.left, s.top), RGB(0, 0, 0)) << "the border";
  // Right and bottom lie just outside the rectangle, so minus 1 would hit the border and minus 2
  // is the last pixel inside it.
  EXPECT_EQ(m_program.Pixel(s.right - 2, s.bottom - 2), kStaticBackground);
  EXPECT_GT(CountPixels(s, kStaticText), 20) << "the text in the colour the parent set";
  RECT radio = ScreenRect(kRadioA2);
  // The top right corner, away from the mark and the label, shows the bare background.
  EXPECT_EQ(m_program.Pixel(radio.right - 1, radio.top), kRadioBackground);
  RECT centre = ScreenRect(kStaticCentre);
  EXPECT_EQ(m_program.Pixel(centre.left, centre.top), GetSysColor(COLOR_WINDOW))
      << "a parent that answers nothing leaves the default colours";
  std::vector<HWND> asked;
  for (const auto& m : Logged(WM_CTLCOLORSTATIC)) asked.push_back(m.hwnd);
  // The centred static and B2 are in this list although they get no brush: being asked and being
  // answered are separate things.
  for (int id : {kStaticLeft, kStaticCentre, kRadioA1, kRadioB2, kGroup}) {
    EXPECT_NE(std::find(asked.begin(), asked.end(), m_program.Control(id)), asked.end())
        << "control " << id;
  }
}

TEST_F(ControlsTest, TheNavigationBarsOkEndsTheModalDialogWithIdOk) {
  ASSERT_TRUE(m_program.PressOk());
  EXPECT_TRUE(m_program.Finished());
  // The value has come all the way through: DialogBox returned it and the lambda passed it on as
  // the exit code.
  EXPECT_EQ(m_program.ExitCode(), IDOK);
}

TEST_F(ControlsTest, NoContextPenBrushOrFontOutlivesAPaint) {
  // Taken while the dialog is open, so its two long-lived brushes are in both counts and cancel
  // out.
  krv::GdiCounts before = krv::LiveGdiObjects();
  for (int i = 0; i < 20; ++i) {
    InvalidateRect(Dialog(), nullptr, TRUE);
    // Each round has to be painted before the next begins; otherwise the invalidated areas would
    // merge into a single paint.
    m_program.RunUntilIdle();
  }
  // Owner drawing and an opened list use objects of their own, which repainting the idle dialog
  // would not exercise.
  ASSERT_TRUE(m_program.Tap(kOwnerDrawn));
  ASSERT_TRUE(m_program.PickListItem(kList, 1));
  EXPECT_EQ(krv::LiveGdiObjects(), before);
}

TEST_F(ControlsTest, TheSampleDialogRendersEveryControlKind) {
  ASSERT_TRUE(m_program.Tap(kRadioA1));
  ASSERT_TRUE(m_program.PickListItem(kList, 1));
  // Opened last, because a tap anywhere else would close it again before the picture is taken.
  ASSERT_TRUE(m_program.Tap(kLongList));  // leave one list open
  krv::test::TempRoot root;
  std::filesystem::path png = root.path() / "sample.png";
  ASSERT_EQ(krv::ErrorMessageOf(m_program.WriteScreenshot(png)), "");
  EXPECT_GT(std::filesystem::file_size(png), 1000u);
  // Set KRV_KEEP_SCREENSHOTS to a folder to look at the picture.
  if (const char* keep = std::getenv("KRV_KEEP_SCREENSHOTS")) {
    // Overwriting is allowed so that a second run into the same folder replaces the picture
    // instead of throwing.
    std::filesystem::copy_file(png, std::filesystem::path(keep) / "ui_sample_dialog.png",
                               std::filesystem::copy_options::overwrite_existing);
  }
  auto middle = [](const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; };
  EXPECT_EQ(m_program.Pixel(2, 2), RGB(16, 40, 112)) << "the navigation bar";
  std::optional<RECT> ok = krv::ui::NavBarOkRect();
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(m_program.Pixel(ok->left + 3, middle(*ok).y), RGB(255, 255, 255)) << "its ok";
  RECT checked = ScreenRect(kRadioA1);
  // Six pixels in at half height falls inside the round mark: black when checked, white when not,
  // as the pair A1 and A2 shows.
  EXPECT_EQ(m_program.Pixel(checked.left + 6, middle(checked).y), RGB(0, 0, 0));
  RECT unchecked = ScreenRect(kRadioA2);
  EXPECT_EQ(m_program.Pixel(unchecked.left + 6, middle(unchecked).y), RGB(255, 255, 255));
  POINT owner = middle(ScreenRect(kOwnerDrawn));
  EXPECT_EQ(m_program.Pixel(owner.x, owner.y), kOwnerFace);
  EXPECT_GT(CountPixels(ScreenRect(kDisabled), GetSysColor(COLOR_GRAYTEXT)), 10);
  EXPECT_GT(CountPixels(ScreenRect(kList), RGB(0, 0, 0)), 60) << "frame, arrow and item text";
  // The item has a rectangle only while it is in view in the open list. The pixel just left of it
  // belongs to the frame.
  std::optional<RECT> item = krv::ui::DropListItemRect(m_program.Control(kLongList), 0);
  ASSERT_TRUE(item.has_value());
  EXPECT_EQ(m_program.Pixel(item->left - 1, item->top), RGB(0, 0, 0)) << "the open list's frame";
}

}  // namespace

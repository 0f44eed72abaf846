/*
 * Sets up a run of the whole program for a test and clears up after it. Known idle time-outs go in
 * first, then a test may plug in a simulated adapter, and Launch starts the program and stops at
 * its first wait. Launch also creates the driver through which ScreenRect and ShowsBitmap look at
 * the screen, so those two need it to have run.
 */
#include "tests/app/program_fixture.h"

#include "app/res/resource.h"
#include "platform/core/loader.h"
#include "platform/core/msgbox.h"
#include "platform/core/power.h"
#include "platform/framework/framework.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/message_box.h"
#include "tests/support/screen_checks.h"

namespace krv::test {

IdleTimeouts ReadIdleTimeouts() {
  IdleTimeouts t{};
  SystemParametersInfo(SPI_GETBATTERYIDLETIMEOUT, 0, &t[0], 0);
  SystemParametersInfo(SPI_GETEXTERNALIDLETIMEOUT, 0, &t[1], 0);
  SystemParametersInfo(SPI_GETWAKEUPIDLETIMEOUT, 0, &t[2], 0);
  return t;
}

void WriteIdleTimeouts(const IdleTimeouts& seconds) {
  SystemParametersInfo(SPI_SETBATTERYIDLETIMEOUT, seconds[0], nullptr, SPIF_UPDATEINIFILE);
  SystemParametersInfo(SPI_SETEXTERNALIDLETIMEOUT, seconds[1], nullptr, SPIF_UPDATEINIFILE);
  SystemParametersInfo(SPI_SETWAKEUPIDLETIMEOUT, seconds[2], nullptr, SPIF_UPDATEINIFILE);
}

void ProgramTest::SetUp() { WriteIdleTimeouts(kKnownIdleTimeouts); }

void ProgramTest::TearDown() {
  PageTest::TearDown();
  // Drops any folder a test put in place of the build's own, so that no later test in the process
  // loads from it.
  SetLibraryDirectoryForTesting({});
}

void ProgramTest::Plug(sim::Model model, const std::string& fault) {
  PageTest::Plug({.model = model});
  if (!fault.empty()) {
    ASSERT_TRUE(adapter->AddFault(fault));
  }
}

void ProgramTest::Launch() {
  driver = std::make_unique<ProgramDriver>(WinMainEntry(), driverOptions);
  initialisingBox = driver->ActiveWindow();
  SetMessageBoxPresenter([this](const MessageBoxRequest& request) {
    // Recorded before the box runs, so the flag tells what was on screen as it came up.
    boxes.push_back({request.text, IsWindow(initialisingBox) && IsWindowVisible(initialisingBox)});
    return ui::RunMessageBoxWindow(request, true);
  });
}

HWND ProgramTest::Frame() const {
  return AfxGetApp()->m_pMainWnd ? AfxGetApp()->m_pMainWnd->m_hWnd : nullptr;
}

HWND ProgramTest::View() const { return GetDlgItem(Frame(), AFX_IDW_PANE_FIRST); }

RECT ProgramTest::ScreenRect(int id) const {
  RECT r{};
  GetWindowRect(driver->Control(id, Frame()), &r);
  return r;
}

::testing::AssertionResult ProgramTest::ShowsBitmap(int id, UINT bitmap) const {
  return ShowsBitmapAt(*driver, ScreenRect(id), bitmap);
}

}  // namespace krv::test

/*
 * Runs the program in step with a test. Plug makes the adapter and resets the application object;
 * Start does the same, then creates the driver and gives the program turns until it has a port
 * number. From then on taps, windows, pixels and message boxes go through the driver, and received
 * commands through the adapter. The driver is null until Start, so what uses it must come after.
 */
#include "tests/support/page_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>

#include "app/shell/krvmx10.h"
#include "platform/gfx/gdi.h"
#include "tests/support/screen_checks.h"

namespace krv::test {
namespace {

// The folder for people's screenshots, or null.
const char* ScreenshotFolder() {
  for (const char* name : {"KRV_SCREENSHOTS", "KRV_PAGE_SHOTS"}) {
    const char* folder = std::getenv(name);
    // A variable that is set but empty counts as unset, and the next name is tried.
    if (folder && *folder) return folder;
  }
  return nullptr;
}

}  // namespace

void PageTest::Plug(sim::InProcessOptions options) {
  adapter = std::make_unique<sim::InProcessAdapter>(options);
  // The application object outlives a run; each test starts it as a fresh program would.
  theApp.m_portNumber = 0;
  theApp.m_model = ADAPTER_KRV_MX10;
  theApp.m_link.m_model = ADAPTER_KRV_MX10;
  std::fill(std::begin(theApp.m_link.m_portMode), std::end(theApp.m_link.m_portMode),
            PORT_MODE_INPUT);
}

void PageTest::Start(sim::InProcessOptions options) {
  // Plug must come first: the program looks for the adapter as it starts, and the port number Plug
  // sets to 0 is what the loop below waits to see change. A number left from the test before would
  // end that loop at once.
  Plug(options);
  driver = std::make_unique<ProgramDriver>(WinMainEntry(), driverOptions);
  // The initialising box drains the queue before the connection starts: the program gives
  // the test its turn there too.
  for (int turn = 0; turn < 10 && theApp.m_portNumber == 0 && !driver->Finished(); ++turn) {
    driver->RunUntilIdle();
  }
  ASSERT_FALSE(driver->Finished());
  ASSERT_NE(AfxGetApp()->m_pMainWnd, nullptr);
  ASSERT_EQ(theApp.m_portNumber, adapter->port()) << "the program found the adapter";
  adapter->ClearReceived();
}

void PageTest::StartProgram(sim::Model model) {
  // A failed ASSERT inside Start leaves only Start; this wrapper makes it end StartProgram as
  // well.
  ASSERT_NO_FATAL_FAILURE(Start({.model = model, .pacing = sim::Pacing::kInstant}));
  ASSERT_TRUE(BoxTexts().empty());
}

bool PageTest::OpenPage(int link) {
  HWND form = driver->ActiveWindow();
  // A page counts as opened when the active window after the tap is not the one from before it.
  return driver->Tap(link) && driver->ActiveWindow() != form;
}

std::vector<std::string> PageTest::TakeCommands() {
  std::vector<std::string> commands = adapter->Commands();
  adapter->ClearReceived();
  return commands;
}

std::vector<std::wstring> PageTest::BoxTexts() const {
  std::vector<std::wstring> texts;
  for (const MessageBoxRequest& box : driver->MessageBoxes()) texts.push_back(box.text);
  return texts;
}

// Neither cast is checked: this needs a running program whose main window is a frame with a
// CKRVMX10Doc active.
CKRVMX10Doc& PageTest::Doc() const {
  auto* frame = static_cast<CFrameWnd*>(theApp.m_pMainWnd);
  return *static_cast<CKRVMX10Doc*>(frame->GetActiveDocument());
}

CAdapterLink& PageTest::Link() const { return theApp.m_link; }

void PageTest::Turns(int turns) {
  for (int i = 0; i < turns; ++i) driver->RunUntilIdle();
}

RECT PageTest::ScreenRect(int id) const {
  RECT rect{};
  GetWindowRect(driver->Control(id), &rect);
  return rect;
}

RECT PageTest::PlaceInDialog(int id) const {
  HWND control = driver->Control(id);
  RECT rect{};
  GetWindowRect(control, &rect);
  POINT origin{0, 0};
  ClientToScreen(GetParent(control), &origin);
  // Subtracts where the parent's client area begins on the screen: a control at 110, 60 in a
  // dialog beginning at 100, 40 comes out at 10, 20.
  OffsetRect(&rect, -origin.x, -origin.y);
  return rect;
}

// Goes row by row from the top, leaving out the right and bottom edges as a RECT does: an area 3
// wide and 2 high gives 6 pixels, the fourth being the first of the second row.
std::vector<COLORREF> PageTest::Pixels(const RECT& area) const {
  std::vector<COLORREF> pixels;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) pixels.push_back(driver->Pixel(x, y));
  }
  return pixels;
}

int PageTest::CountPixels(const RECT& area, COLORREF colour) const {
  return CountPixelsIn(*driver, area, colour);
}

::testing::AssertionResult PageTest::ShowsBitmap(int id, UINT bitmap) const {
  return ShowsBitmapAt(*driver, ScreenRect(id), bitmap);
}

void PageTest::Screenshot(const std::string& name) const {
  const char* folder = ScreenshotFolder();
  if (!folder) return;
  std::filesystem::create_directories(folder);
  const std::string error =
      ErrorMessageOf(driver->WriteScreenshot(std::filesystem::path(folder) / (name + ".png")));
  // A failed write fails the test but lets it go on.
  EXPECT_EQ(error, "");
}

}  // namespace krv::test

#include "tests/ad/page_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "app/ad/sampling_dlg.h"
#include "app/res/ad_resource.h"
#include "app/res/resource.h"
#include "app/shell/krvmx10.h"
#include "platform/gfx/gdi.h"
#include "tests/support/screen_checks.h"

namespace krv::test {

void AdPageTest::TearDown() { driver.reset(); }

void AdPageTest::Start(sim::InProcessOptions options) {
  adapter = std::make_unique<sim::InProcessAdapter>(options);
  driver = std::make_unique<ProgramDriver>(WinMainEntry(), driverOptions);
  driver->RunUntilIdle();  // the connection, behind the initialising box
  ASSERT_NE(AfxGetApp()->m_pMainWnd, nullptr);
  ASSERT_EQ(theApp.m_portNumber, options.port) << "the program found the adapter";
  adapter->ClearReceived();
}

bool AdPageTest::OpenPage() { return driver->Tap(IDC_AD) && Page() != nullptr; }

void AdPageTest::StartOnPage(sim::InProcessOptions options) {
  ASSERT_NO_FATAL_FAILURE(Start(options));
  ASSERT_TRUE(OpenPage());
  driver->AdvanceClock(200);
}

CKRVMX10Doc& AdPageTest::Doc() const {
  auto* frame = static_cast<CFrameWnd*>(AfxGetApp()->m_pMainWnd);
  return *static_cast<CKRVMX10Doc*>(frame->GetActiveDocument());
}

CAdapterLink& AdPageTest::Link() const { return theApp.m_link; }

HWND AdPageTest::Page() const {
  HWND active = driver->ActiveWindow();
  return dynamic_cast<CSamplingDlg*>(CWnd::FromHandlePermanent(active)) ? active : nullptr;
}

std::vector<std::wstring> AdPageTest::Boxes() const {
  std::vector<std::wstring> texts;
  for (const MessageBoxRequest& box : driver->MessageBoxes()) texts.push_back(box.text);
  return texts;
}

bool AdPageTest::RunWhileSampling(int turns) {
  CKRVMX10Doc& doc = Doc();
  return driver->RunUntil([&doc] { return doc.m_sampling == 0; }, turns);
}

void AdPageTest::Turns(int turns) {
  for (int i = 0; i < turns; ++i) driver->RunUntilIdle();
}

RECT AdPageTest::ScreenRect(int id) const {
  RECT r{};
  GetWindowRect(driver->Control(id), &r);
  return r;
}

RECT AdPageTest::GraphRect() const {
  HWND graph = driver->Control(IDC_AD_GRAPH);
  RECT client{};
  GetClientRect(graph, &client);
  POINT origin{0, 0};
  ClientToScreen(graph, &origin);
  OffsetRect(&client, origin.x, origin.y);
  return client;
}

RECT AdPageTest::PlaceInDialog(int id) const {
  HWND control = driver->Control(id);
  RECT r{};
  GetWindowRect(control, &r);
  POINT origin{0, 0};
  ClientToScreen(GetParent(control), &origin);
  OffsetRect(&r, -origin.x, -origin.y);
  return r;
}

std::vector<COLORREF> AdPageTest::Pixels(const RECT& area) const {
  std::vector<COLORREF> pixels;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) pixels.push_back(driver->Pixel(x, y));
  }
  return pixels;
}

int AdPageTest::CountPixels(const RECT& area, COLORREF colour) const {
  return CountPixelsIn(*driver, area, colour);
}

::testing::AssertionResult AdPageTest::ShowsBitmap(int id, UINT bitmap) const {
  return ShowsBitmapAt(*driver, ScreenRect(id), bitmap);
}

void AdPageTest::Screenshot(const std::string& name) const {
  const char* folder = std::getenv("KRV_SCREENSHOTS");
  if (!folder) return;
  const std::string error =
      ErrorMessageOf(driver->WriteScreenshot(std::filesystem::path(folder) / (name + ".png")));
  EXPECT_EQ(error, "");
}

}  // namespace krv::test

/*
 * Opens the A/D page through the test driver, waits out its runs and locates its graph on screen.
 */
#include "tests/ad/page_fixture.h"

#include "app/ad/ad_resource.h"
#include "app/ad/sampling_dlg.h"
#include "app/res/resource.h"

namespace krv::test {

bool AdPageTest::OpenPage() { return driver->Tap(IDC_AD) && Page() != nullptr; }

void AdPageTest::StartOnPage(sim::InProcessOptions options) {
  ASSERT_NO_FATAL_FAILURE(Start(options));
  ASSERT_TRUE(OpenPage());
  // The graph's refresh comes 200 ms after opening; at 199 ms the area is still white.
  driver->AdvanceClock(200);
}

HWND AdPageTest::Page() const {
  HWND active = driver->ActiveWindow();
  return dynamic_cast<CSamplingDlg*>(CWnd::FromHandlePermanent(active)) ? active : nullptr;
}

bool AdPageTest::RunWhileSampling(int turns) {
  CKRVMX10Doc& doc = Doc();
  return driver->RunUntil([&doc] { return doc.m_sampling == 0; }, turns);
}

RECT AdPageTest::GraphRect() const {
  HWND graph = driver->Control(IDC_AD_GRAPH);
  RECT client{};
  GetClientRect(graph, &client);
  POINT origin{0, 0};
  ClientToScreen(graph, &origin);
  // A client rectangle starts at 0, 0, so adding the origin's screen position converts it.
  OffsetRect(&client, origin.x, origin.y);
  return client;
}

}  // namespace krv::test

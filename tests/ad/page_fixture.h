// The page fixture with the A/D page's own helpers: its window, its graph and its runs.
#pragma once

#include "tests/support/page_fixture.h"

namespace krv::test {

class AdPageTest : public PageTest {
 public:
  using PageTest::OpenPage;
  // Taps the main form's A/D link; true when the A/D page is the active window then.
  [[nodiscard]] bool OpenPage();
  // Start and OpenPage with the graph area repainted by its refresh timer: the idle page.
  void StartOnPage(sim::InProcessOptions options = {});

  HWND Page() const;  // the A/D page (template 139), or null

  // Lets the program take turns until the document's sampling flag clears; false when it is
  // still set after `turns` turns (each turn is one plotted sample or one second of waiting).
  [[nodiscard]] bool RunWhileSampling(int turns = 20000);

  // Screen rectangle of the graph's drawing area (the client area of control 1033).
  RECT GraphRect() const;
};

}  // namespace krv::test

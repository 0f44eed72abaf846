// The whole program run headless in lockstep, with the A/D page open: a fresh KRV_ROOT, the
// virtual clock, and the in-process simulated adapter found through the real port finder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/krvmx10_doc.h"
#include "platform/backend/test_driver.h"
#include "platform/core/clock.h"
#include "sim/inprocess_adapter.h"
#include "tests/support/message_boxes.h"
#include "tests/support/temp_root.h"

class CAdapterLink;

namespace krv::test {

class AdPageTest : public testing::Test {
 public:
  void TearDown() override;

  // Plugs in the adapter and starts the program up to its main form; every command the
  // adapter received is forgotten then.
  void Start(sim::InProcessOptions options = {});
  // Taps the main form's A/D link; true when the A/D page is the active window then.
  [[nodiscard]] bool OpenPage();
  // Start and OpenPage with the graph area repainted by its refresh timer: the idle page.
  void StartOnPage(sim::InProcessOptions options = {});

  CKRVMX10Doc& Doc() const;
  CAdapterLink& Link() const;
  HWND Page() const;  // the A/D page (template 139), or null
  std::vector<std::string> Commands() const { return adapter->Commands(); }
  std::vector<std::wstring> Boxes() const;

  // Lets the program take turns until the document's sampling flag clears; false when it is
  // still set after `turns` turns (each turn is one plotted sample or one second of waiting).
  [[nodiscard]] bool RunWhileSampling(int turns = 20000);
  // Lets the program take `turns` turns.
  void Turns(int turns);

  // Screen rectangle of control `id` of the active window, and of the graph's drawing area
  // (the client area of control 1033).
  RECT ScreenRect(int id) const;
  RECT GraphRect() const;
  // Control `id`'s rectangle in the client coordinates of its dialog.
  RECT PlaceInDialog(int id) const;
  // The screen's pixels inside `area`.
  std::vector<COLORREF> Pixels(const RECT& area) const;
  int CountPixels(const RECT& area, COLORREF colour) const;
  // Whether control `id` shows bitmap `bitmap` at its top-left corner.
  ::testing::AssertionResult ShowsBitmap(int id, UINT bitmap) const;
  void Screenshot(const std::string& name) const;  // to $KRV_SCREENSHOTS/NAME.png, if set

  TempRoot root;
  ScopedVirtualClock clock{1000};
  DriverOptions driverOptions;  // for the program Start starts
  std::unique_ptr<sim::InProcessAdapter> adapter;
  std::unique_ptr<ProgramDriver> driver;
};

}  // namespace krv::test

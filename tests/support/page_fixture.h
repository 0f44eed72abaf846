// The whole program run headless in step with a test, for the tests of every page: a fresh
// KRV_ROOT, the virtual clock, the in-process simulated adapter found through the real port
// finder, and the application object started afresh as a new program would find it.
//
// Screenshots for people: Screenshot(NAME) writes the screen to $KRV_SCREENSHOTS/NAME.png
// when that variable is set (KRV_PAGE_SHOTS, its older name, is still read when it is not).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/link/adapter_link.h"
#include "app/shell/krvmx10_doc.h"
#include "platform/backend/test_driver.h"
#include "platform/core/clock.h"
#include "sim/inprocess_adapter.h"
#include "tests/support/message_boxes.h"
#include "tests/support/temp_root.h"

namespace krv::test {

class PageTest : public testing::Test {
 public:
  void TearDown() override { driver.reset(); }

  // Plugs in the adapter, and makes the application object as a new program finds it.
  void Plug(sim::InProcessOptions options = {});
  // Plugs in the adapter and starts the program until it found the adapter and shows its main
  // form; the commands of the connection are forgotten.
  void Start(sim::InProcessOptions options = {});
  // Start with an adapter of `model` that answers at once, and no message box on the way.
  void StartProgram(sim::Model model = sim::Model::kMx10);
  // Taps a link of the main form (IDC_AD, IDC_DA, IDC_GPIO); false when the tap was not
  // possible or no page came up.
  [[nodiscard]] bool OpenPage(int link);

  // Every command the adapter received since the start, and the same forgetting them.
  std::vector<std::string> ReceivedCommands() const { return adapter->Commands(); }
  std::vector<std::string> TakeCommands();
  // The texts of every message box shown so far.
  std::vector<std::wstring> BoxTexts() const;

  CKRVMX10Doc& Doc() const;
  CAdapterLink& Link() const;

  // Lets the program take `turns` turns.
  void Turns(int turns);
  // Screen rectangle of control `id` of the active window, and the same in the client
  // coordinates of its dialog.
  RECT ScreenRect(int id) const;
  RECT PlaceInDialog(int id) const;
  // The screen's pixels inside `area`, and how many of them are `colour`.
  std::vector<COLORREF> Pixels(const RECT& area) const;
  int CountPixels(const RECT& area, COLORREF colour) const;
  // Whether control `id` of the active window shows picture `bitmap` at its top-left corner,
  // as far as both reach.
  ::testing::AssertionResult ShowsBitmap(int id, UINT bitmap) const;
  void Screenshot(const std::string& name) const;

  TempRoot root;
  ScopedVirtualClock clock{1000};
  DriverOptions driverOptions;  // for the program Start starts
  std::unique_ptr<sim::InProcessAdapter> adapter;
  std::unique_ptr<ProgramDriver> driver;  // last: it ends before the adapter goes
};

}  // namespace krv::test

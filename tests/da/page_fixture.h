// The whole program on the in-process simulated adapter, for the tests of its pages: a fresh
// KRV_ROOT, the virtual clock, an adapter that answers at once, and the program run headless
// in step with the test, connected and showing its main form.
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
 protected:
  // Plugs in an adapter of `model`, starts the program and lets it connect. The commands of
  // the connection are forgotten.
  void StartProgram(sim::Model model = sim::Model::kMx10);
  // Taps a link of the main form (IDC_DA, IDC_GPIO); false when the tap was not possible.
  [[nodiscard]] bool OpenPage(int link);

  // The commands the adapter got since the last call, which forgets them.
  std::vector<std::string> TakeCommands();
  // The texts of every message box shown so far.
  std::vector<std::wstring> BoxTexts() const;

  CKRVMX10Doc& Doc() const;
  CAdapterLink& Link() const;

  // The screen rectangle of control `id` of the active window.
  RECT ScreenRect(int id) const;
  // Whether control `id` of the active window shows picture `bitmap` at its top-left corner,
  // as far as both reach.
  bool ShowsBitmap(int id, UINT bitmap) const;
  // For people: writes the screen to $KRV_PAGE_SHOTS/NAME.png when that variable is set.
  void Shot(const std::string& name) const;

  TempRoot root;
  ScopedVirtualClock clock{1000};
  std::unique_ptr<sim::InProcessAdapter> adapter;
  std::unique_ptr<ProgramDriver> program;  // last: it ends before the adapter goes
};

}  // namespace krv::test

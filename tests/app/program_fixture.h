// KRVMX10 run headless under a test, in lockstep: the in-process simulated adapter found
// through the real port finder, a fresh KRV_ROOT, the virtual clock, and known idle
// time-outs to see what the program does with them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/test_driver.h"
#include "platform/core/clock.h"
#include "sim/inprocess_adapter.h"
#include "tests/support/temp_root.h"

namespace krv::test {

// The battery, external-power and wake-up idle time-outs.
using IdleTimeouts = std::array<DWORD, 3>;
IdleTimeouts ReadIdleTimeouts();
void WriteIdleTimeouts(const IdleTimeouts& seconds);
// What the tests write before the program starts, to see what it leaves behind.
inline constexpr IdleTimeouts kKnownIdleTimeouts = {111, 222, 333};

// A message box as it came up, and whether the initialising box was on screen then.
struct ShownBox {
  std::wstring text;
  bool initialisingBoxVisible;
};

class ProgramTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Plugs in a simulated adapter of `model` on COM5:.
  void Plug(sim::Model model, const std::string& fault = {});
  // Starts the program and leaves it where it first waits: inside the initialising box's first
  // drain of the queue, before it connects. Message boxes are recorded from then on.
  void Start();
  // Lets the connection run until the program waits for input.
  void FinishStartUp() { driver->RunUntilIdle(); }

  HWND Frame() const;
  HWND View() const;
  RECT ScreenRect(int id) const;
  // How many pixels of `colour` the screen shows inside `area`.
  int CountPixels(const RECT& area, COLORREF colour) const;
  // Whether control `id` shows bitmap `bitmap` at its top-left corner.
  ::testing::AssertionResult ShowsBitmap(int id, UINT bitmap) const;

  TempRoot root;
  ScopedVirtualClock clock{1000};
  std::unique_ptr<sim::InProcessAdapter> adapter;
  std::unique_ptr<ProgramDriver> driver;
  HWND initialisingBox = nullptr;
  std::vector<ShownBox> boxes;
};

}  // namespace krv::test

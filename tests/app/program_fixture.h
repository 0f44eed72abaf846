// KRVMX10 run headless under a test, in lockstep, on the page fixture (a fresh KRV_ROOT, the
// virtual clock, the in-process simulated adapter found through the real port finder), with
// known idle time-outs to see what the program does with them, and every message box recorded
// from the program's first wait on.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/support/page_fixture.h"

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

class ProgramTest : public PageTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Plugs in a simulated adapter of `model` on COM5:.
  void Plug(sim::Model model, const std::string& fault = {});
  // Starts the program and leaves it where it first waits: inside the initialising box's first
  // drain of the queue, before it connects. Message boxes are recorded from then on.
  void Launch();
  // Lets the connection run until the program waits for input.
  void FinishStartUp() { driver->RunUntilIdle(); }

  HWND Frame() const;
  HWND View() const;
  // Control `id` of the main frame, whichever window is active: its screen rectangle, and
  // whether it shows bitmap `bitmap` at its top-left corner.
  RECT ScreenRect(int id) const;
  ::testing::AssertionResult ShowsBitmap(int id, UINT bitmap) const;

  HWND initialisingBox = nullptr;
  std::vector<ShownBox> boxes;
};

}  // namespace krv::test

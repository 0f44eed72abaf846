// Runs a program headless under a test, in strict lockstep: the program runs on its own thread,
// and exactly one of the two runs at any moment. The program hands control back whenever it
// looks for a message and finds none (GetMessage waiting, or a PeekMessage drain coming up
// empty) once the test's condition holds, so a handler that loops for ever draining the queue,
// or a modal dialog's nested loop, still gives the test its turn to tap or to move the clock.
//
// Time: install a virtual clock (ScopedVirtualClock) before starting the program. It moves
// only when the test advances it (the program then sees each timer fall due in turn) and when
// the program itself sleeps on the clock.
//
// Every call below is made from the test's thread while the program waits for its turn.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/error_or.h"
#include "platform/core/msgbox.h"
#include "platform/ui/runtime.h"

namespace krv {

struct DriverOptions {
  int bitsPerPixel = 24;  // 8 for the drawing layer's 8-bit mode
  // Called with the driver's headless display before the program starts, to show its frames
  // elsewhere too (in browsers: MirrorOnWeb).
  std::function<void(ui::Display&)> extendDisplay = {};
};

// The program's WinMain with `arguments` as its command line (for a framework program: the
// static application object's whole life).
std::function<int()> WinMainEntry(std::vector<std::string> arguments = {});

class ProgramDriver final : private ui::LoopObserver {
 public:
  // Starts `program` and returns the first time it finds nothing to do, which may be in a
  // drain during its start-up (an initialising box that is being shown, say): RunUntilIdle
  // then lets it go on to the next such moment.
  explicit ProgramDriver(std::function<int()> program, DriverOptions options = {});
  // Ends a program that is still running with the quit message and waits for it to finish; a
  // program that keeps draining its queue after the quit message must be stopped first.
  ~ProgramDriver() override;
  ProgramDriver(const ProgramDriver&) = delete;
  ProgramDriver& operator=(const ProgramDriver&) = delete;

  // Lets the program run until it waits for input.
  void RunUntilIdle();
  // Lets the program run until `done` holds at a moment it finds nothing to do, or until it has
  // found nothing to do `maxTurns` times; returns `done()`. `done` runs on the program's thread,
  // between its turns, so a long run (thousands of plotted samples) costs no hand-overs.
  bool RunUntil(std::function<bool()> done, int maxTurns = 100000);
  // Moves the clock on by `duration`, letting each timer fall due on its time, until the
  // program waits for input at or after the new time.
  void AdvanceClock(Millis duration);

  // The stylus, in screen pixels: down and up at one point, then RunUntilIdle.
  void Tap(POINT point);
  void Press(POINT point);  // down, then RunUntilIdle
  void Move(POINT point);   // a move with the stylus held down, then RunUntilIdle
  void Release(POINT point);
  // Taps the middle of control `id` of the active window (searched among all its descendants).
  // False when there is no such control on screen.
  [[nodiscard]] bool Tap(int id);
  // Opens drop-down list `id` of the active window and taps item `index`, scrolling the list
  // with its arrows when the item is out of view. False when the list or item cannot be reached.
  [[nodiscard]] bool PickListItem(int id, int index);
  // Taps the navigation bar's "ok". False when it is not shown.
  [[nodiscard]] bool PressOk();
  // Opens the active window's command-bar menu that holds `command` and taps the item.
  [[nodiscard]] bool ChooseMenuCommand(UINT command);
  // A key pressed and released on the window with the focus, then RunUntilIdle.
  void PressKey(UINT virtualKey);

  // Reading what the program shows.
  HWND ActiveWindow() const;
  // Control `id` among the descendants of `root` (the active window when null).
  HWND Control(int id, HWND root = nullptr) const;
  std::wstring Text(int id) const;
  static std::wstring Text(HWND hwnd);
  bool IsChecked(int id) const;
  bool IsEnabled(int id) const;
  bool IsVisible(int id) const;
  int ListSelection(int id) const;
  std::vector<std::wstring> ListItems(int id) const;
  // A pixel of the screen as the program drew it (its last picture once it has ended).
  COLORREF Pixel(int x, int y) const;
  // Writes the screen as PNG.
  ErrorOr<void> WriteScreenshot(const std::filesystem::path& path) const;
  // Every message box shown so far, in order.
  std::vector<MessageBoxRequest> MessageBoxes() const;

  bool Finished() const;
  int ExitCode() const;

 private:
  void ProgramIdle() override;
  void HandToTest();
  void Resume(std::optional<Millis> until, std::function<bool()> done = {}, int turns = 0);
  POINT CentreOf(HWND hwnd, bool& ok) const;

  mutable std::mutex m_mutex;
  std::condition_variable m_turn;
  bool m_programTurn = false;
  bool m_finished = false;
  bool m_ending = false;
  std::optional<Millis> m_until;
  std::function<bool()> m_done;
  int m_turnsLeft = 0;
  int m_exitCode = 0;
  std::vector<MessageBoxRequest> m_boxes;
  std::unique_ptr<ui::Display> m_display;
  std::optional<ui::ScopedUi> m_ui;  // the run, on m_display
  std::thread m_thread;
};

}  // namespace krv

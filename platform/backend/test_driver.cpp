/*
 * Runs a program on a second thread and passes a single turn between it and the test. A test call
 * queues input or sets a stopping condition, then Resume gives the turn away and blocks. When the
 * program falls idle, ProgramIdle moves the clock, lets the program go on or gives the turn back.
 * One mutex and one condition variable carry the turn and the finished state. Window queries run
 * directly on the test's thread and rely on the program being blocked meanwhile.
 */
#include "platform/backend/test_driver.h"

#include <algorithm>
#include <cstdio>

#include "platform/backend/displays.h"
#include "platform/core/text.h"
#include "platform/gfx/gdi.h"
#include "platform/gfx/image.h"
#include "platform/ui/controls.h"
#include "platform/ui/message_box.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/shell.h"

namespace krv {
namespace {

POINT Middle(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Searches depth first, testing a child before its descendants, so when an id occurs twice the
// first in that order wins.
HWND FindDescendant(HWND root, int id) {
  for (HWND child = GetWindow(root, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (GetDlgCtrlID(child) == id) return child;
    if (HWND found = FindDescendant(child, id)) return found;
  }
  return nullptr;
}

}  // namespace

ProgramDriver::ProgramDriver(std::function<int()> program, DriverOptions options) {
  SetDisplayBitsPerPixel(options.bitsPerPixel);
  m_display = MakeHeadlessDisplay();
  if (options.extendDisplay) options.extendDisplay(*m_display);
  m_ui.emplace(m_display.get());
  // The observer and the presenter must be in place before the thread starts, since the program
  // may fall idle or show a box at once.
  ui::SetLoopObserver(this);
  SetMessageBoxPresenter([this](const MessageBoxRequest& request) {
    {
      // Held only for the push: the box's own message loop can reach HandToTest, which locks this
      // same mutex.
      std::lock_guard lock(m_mutex);
      m_boxes.push_back(request);
    }
    std::fprintf(stderr, "message box: %s\n", ToUtf8(request.text).c_str());
    return ui::RunMessageBoxWindow(request, true);
  });
  ui::StartShell();

  std::unique_lock lock(m_mutex);
  // Set before the thread exists; were it still false, the wait below would return before the
  // program had run.
  m_programTurn = true;
  m_thread = std::thread([this, program = std::move(program)] {
    int exitCode = program();
    // The picture is taken before m_finished is set, because from then on Pixel and
    // WriteScreenshot read the final screen.
    if (!ui::FinalScreenCaptured()) ui::CaptureFinalScreen();
    std::lock_guard finished(m_mutex);
    m_exitCode = exitCode;
    m_finished = true;
    m_programTurn = false;
    m_turn.notify_all();
  });
  m_turn.wait(lock, [&] { return !m_programTurn || m_finished; });
}

ProgramDriver::~ProgramDriver() {
  {
    std::unique_lock lock(m_mutex);
    if (!m_finished) {
      PostQuitMessage(0);
      // With this set ProgramIdle returns at once, so the turn never comes back and the wait below
      // ends only when the program has finished.
      m_ending = true;
      m_until.reset();
      m_programTurn = true;
      m_turn.notify_all();
      m_turn.wait(lock, [&] { return m_finished; });
    }
  }
  // The thread has to be gone before the observer, the presenter and the UI it uses are taken
  // down.
  m_thread.join();
  ui::SetLoopObserver(nullptr);
  SetMessageBoxPresenter({});
  m_ui.reset();
  SetDisplayBitsPerPixel(24);
}

// Runs on the program's thread; returning lets the program look for messages again. The stopping
// conditions are read without the lock because the test's thread changes them only while this one
// is blocked.
void ProgramDriver::ProgramIdle() {
  if (m_ending) return;
  Clock& clock = CurrentClock();
  Millis now = clock.Now();
  if (m_until && now < *m_until) {
    // Nothing to do before the test's time: the clock moves to the next timer, or that time.
    Millis next = *m_until;
    // With now at 100, a timer due at 200 and the test's time at 500, the clock stops at 200 first
    // and reaches 500 on a later idle call. A timer already due is passed over, as it would not
    // move the clock.
    if (std::optional<Millis> due = ui::NextTimerDue(); due && *due > now && *due < next) {
      next = *due;
    }
    clock.SleepUntil(next);
    return;
  }
  // The count includes the idle moment that hands back: with 3 turns and a condition that stays
  // false, two calls return here and the third goes to the test. Without a condition the first
  // call hands over.
  if (m_done && !m_done() && --m_turnsLeft > 0) return;
  HandToTest();
}

void ProgramDriver::HandToTest() {
  std::unique_lock lock(m_mutex);
  m_programTurn = false;
  m_turn.notify_all();
  // The flag carries the turn, not the notification, so a spurious wake-up just waits again.
  m_turn.wait(lock, [&] { return m_programTurn; });
}

void ProgramDriver::Resume(std::optional<Millis> until, std::function<bool()> done, int turns) {
  std::unique_lock lock(m_mutex);
  // Once the program has ended, every call that resumes it returns at once, and AdvanceClock no
  // longer moves the clock.
  if (m_finished) return;
  m_until = until;
  m_done = std::move(done);
  m_turnsLeft = turns;
  m_programTurn = true;
  m_turn.notify_all();
  m_turn.wait(lock, [&] { return !m_programTurn || m_finished; });
}

void ProgramDriver::RunUntilIdle() { Resume(std::nullopt); }

bool ProgramDriver::RunUntil(std::function<bool()> done, int maxTurns) {
  // A condition that already holds leaves the program unrun. Resume gets a copy, so the last line
  // can still call done.
  if (!done()) Resume(std::nullopt, done, std::max(maxTurns, 1));
  {
    std::lock_guard lock(m_mutex);
    m_done = nullptr;
  }
  return done();
}

void ProgramDriver::AdvanceClock(Millis duration) {
  // A negative duration counts as zero: the time is then already reached, and the first idle
  // moment hands back.
  Resume(CurrentClock().Now() + std::max<Millis>(duration, 0));
}

void ProgramDriver::Tap(POINT point) {
  // Both events are queued before the program runs, so a handler that tracks the stylus finds the
  // release waiting.
  ui::QueueInput({ui::InputKind::kStylusDown, point, 0});
  ui::QueueInput({ui::InputKind::kStylusUp, point, 0});
  RunUntilIdle();
}

void ProgramDriver::Press(POINT point) {
  ui::QueueInput({ui::InputKind::kStylusDown, point, 0});
  RunUntilIdle();
}

void ProgramDriver::Move(POINT point) {
  ui::QueueInput({ui::InputKind::kStylusMove, point, 0});
  RunUntilIdle();
}

void ProgramDriver::Release(POINT point) {
  ui::QueueInput({ui::InputKind::kStylusUp, point, 0});
  RunUntilIdle();
}

// Cuts the window's rectangle down by the client area of each ancestor in turn and returns the
// middle of what is left. A control from y 300 to 340 in a client area ending at 320 gives y 310.
// When ok comes back false the point must not be used.
POINT ProgramDriver::CentreOf(HWND hwnd, bool& ok) const {
  RECT visible{};
  ok = IsWindowVisible(hwnd) && GetWindowRect(hwnd, &visible);
  // A child shows only inside its ancestors' client areas.
  for (HWND w = hwnd; ok && (GetWindowLong(w, GWL_STYLE) & WS_CHILD); w = GetParent(w)) {
    HWND parent = GetParent(w);
    RECT client{};
    POINT origin{0, 0};
    GetClientRect(parent, &client);
    ClientToScreen(parent, &origin);
    OffsetRect(&client, origin.x, origin.y);
    ok = IntersectRect(&visible, &visible, &client) != FALSE;
  }
  return Middle(visible);
}

bool ProgramDriver::Tap(int id) {
  bool ok = false;
  POINT centre = CentreOf(Control(id), ok);
  if (ok) Tap(centre);
  return ok;
}

bool ProgramDriver::PickListItem(int id, int index) {
  HWND list = Control(id);
  bool ok = false;
  POINT centre = CentreOf(list, ok);
  int count = static_cast<int>(SendMessage(list, CB_GETCOUNT, 0, 0));
  if (!ok || index < 0 || index >= count) return false;
  // Tapped only while closed, so that a list already open stays open.
  if (!SendMessage(list, CB_GETDROPPEDSTATE, 0, 0)) Tap(centre);
  // Each round taps one arrow at most, and the bound ends the search even if scrolling never
  // brings the item into view.
  for (int step = 0; step <= count; ++step) {
    if (std::optional<RECT> item = ui::DropListItemRect(list, index)) {
      Tap(Middle(*item));
      return true;
    }
    int firstShown = 0;
    while (firstShown < count && !ui::DropListItemRect(list, firstShown)) ++firstShown;
    // The item is out of view here, so the first shown one tells which way to go: with 5 to 9
    // showing, the comparison is true for 12 and false for 2.
    std::optional<RECT> arrow = ui::DropListScrollArrow(list, index > firstShown);
    if (!arrow) return false;
    Tap(Middle(*arrow));
  }
  return false;
}

bool ProgramDriver::PressOk() {
  std::optional<RECT> ok = ui::NavBarOkRect();
  if (ok) Tap(Middle(*ok));
  return ok.has_value();
}

bool ProgramDriver::ChooseMenuCommand(UINT command) {
  HWND bar = ui::FindCommandBar(ActiveWindow());
  std::optional<RECT> button = ui::MenuButtonRectFor(bar, command);
  if (!button) return false;
  Tap(Middle(*button));
  // Looked up only after the first tap, which opens the menu.
  std::optional<RECT> item = ui::OpenMenuItemRect(bar, command);
  if (!item) return false;
  Tap(Middle(*item));
  return true;
}

void ProgramDriver::PressKey(UINT virtualKey) {
  ui::QueueInput({ui::InputKind::kKeyDown, POINT{}, virtualKey});
  ui::QueueInput({ui::InputKind::kKeyUp, POINT{}, virtualKey});
  RunUntilIdle();
}

HWND ProgramDriver::ActiveWindow() const { return GetActiveWindow(); }

HWND ProgramDriver::Control(int id, HWND root) const {
  return FindDescendant(root ? root : ActiveWindow(), id);
}

std::wstring ProgramDriver::Text(int id) const { return Text(Control(id)); }

std::wstring ProgramDriver::Text(HWND hwnd) {
  int length = GetWindowTextLength(hwnd);
  // The extra character is room for the terminator that GetWindowText writes; the resize then
  // drops it.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowText(hwnd, text.data(), length + 1)));
  return text;
}

bool ProgramDriver::IsChecked(int id) const {
  return SendMessage(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool ProgramDriver::IsEnabled(int id) const { return IsWindowEnabled(Control(id)) != FALSE; }

bool ProgramDriver::IsVisible(int id) const { return IsWindowVisible(Control(id)) != FALSE; }

int ProgramDriver::ListSelection(int id) const {
  return static_cast<int>(SendMessage(Control(id), CB_GETCURSEL, 0, 0));
}

std::vector<std::wstring> ProgramDriver::ListItems(int id) const {
  HWND list = Control(id);
  std::vector<std::wstring> items;
  // A failed count is CB_ERR, a negative number, so the loop is skipped and the result is empty.
  int count = static_cast<int>(SendMessage(list, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    auto length = SendMessage(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    // A failed length is negative too; raising it to 0 keeps the sizes valid and yields an empty
    // item.
    std::wstring item(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
    SendMessage(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
    item.resize(static_cast<std::size_t>(std::max<LRESULT>(length, 0)));
    items.push_back(item);
  }
  return items;
}

COLORREF ProgramDriver::Pixel(int x, int y) const {
  const Surface& screen = Finished() ? ui::FinalScreen() : ui::Screen();
  // CLR_INVALID has its top byte set, which RGB leaves clear, so it cannot be mistaken for a
  // colour.
  if (!screen.bounds().Contains(x, y)) return CLR_INVALID;
  // Qualified because inside the class the plain name means this method.
  krv::Pixel p = screen.at(x, y);
  return RGB(RedOf(p), GreenOf(p), BlueOf(p));
}

ErrorOr<void> ProgramDriver::WriteScreenshot(const std::filesystem::path& path) const {
  return WritePng(Finished() ? ui::FinalScreen() : ui::Screen(), path);
}

std::vector<MessageBoxRequest> ProgramDriver::MessageBoxes() const {
  std::lock_guard lock(m_mutex);
  return m_boxes;
}

bool ProgramDriver::Finished() const {
  std::lock_guard lock(m_mutex);
  return m_finished;
}

int ProgramDriver::ExitCode() const {
  std::lock_guard lock(m_mutex);
  return m_exitCode;
}

}  // namespace krv

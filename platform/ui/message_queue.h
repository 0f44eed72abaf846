// The user-interface thread's message queue, held in the user interface's state (ui_state.h).
// Posted messages come out first, in order; the quit message next; then whatever the installed
// message source makes (the user-interface runtime's paint and timer messages). Once posted,
// the quit message is never lost: every GetMessage returns it, and each drain (PeekMessage
// until it returns FALSE) sees it once, so a handler that empties the queue itself cannot
// swallow it.
#pragma once

#include "platform/core/types.h"

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_USER = 0x0400;

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// hwnd 0 takes messages for any window; min and max 0 take every message number.
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT min, UINT max, UINT remove);
// FALSE for the quit message, TRUE for any other.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT min, UINT max);

namespace krv {

// Whether a message lies in a GetMessage/PeekMessage filter (0, 0: every message).
inline bool MessageInRange(UINT message, UINT min, UINT max) {
  return (min == 0 && max == 0) || (message >= min && message <= max);
}

// Where the user-interface runtime plugs in. Called without the queue's lock held.
class MessageSource {
 public:
  virtual ~MessageSource() = default;
  // A message made on demand when nothing posted matches (paint, timer); false when none.
  virtual bool Generate(MSG& msg, HWND hwnd, UINT min, UINT max, bool remove) = 0;
  // Blocks until a message may be there: a post (see Wake), input, or a timer falling due.
  virtual void Wait() = 0;
  // A message was posted, possibly from another thread: end a Wait early.
  virtual void Wake() = 0;
};

// Installs `source` (not owned); nullptr removes it. Returns the one it replaces.
MessageSource* InstallMessageSource(MessageSource* source);

bool QuitPosted();
int QuitExitCode();
// Empties the queue and forgets a posted quit, for tests that run several programs in turn.
void ResetMessageQueue();

}  // namespace krv

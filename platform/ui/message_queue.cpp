/*
 * Implements posting, peeking and waiting on one shared queue guarded by a mutex. PeekMessage and
 * GetMessage both try TakePosted first and turn to the installed source only when it finds
 * nothing. A posted quit is kept as a flag and an exit code, not as a queue entry, so reading it
 * does not use it up; ResetMessageQueue clears it. The source is called after the queue's lock has
 * been released.
 */
#include "platform/ui/message_queue.h"

#include "platform/core/clock.h"
#include "platform/ui/message_queue_state.h"
#include "platform/ui/ui_state.h"

namespace {

using Queue = krv::ui::MessageQueue;

// Looked up once: every message passes through here.
Queue& TheQueue() {
  static Queue& queue = krv::ui::TheUi().queue;
  return queue;
}

// The source pointer is loaded and exchanged atomically, so it is read without the queue's mutex.
krv::MessageSource* Source() { return TheQueue().source.load(); }

bool Matches(const MSG& msg, HWND hwnd, UINT min, UINT max) {
  return (!hwnd || msg.hwnd == hwnd) && krv::MessageInRange(msg.message, min, max);
}

MSG QuitMessage(int code) {
  MSG msg{};
  msg.message = WM_QUIT;
  msg.wParam = static_cast<WPARAM>(code);
  return msg;
}

enum class Taken { kNothing, kPosted, kQuit };

// Takes (or looks at) the first posted match, else the quit message.
Taken TakePosted(MSG* out, HWND hwnd, UINT min, UINT max, bool remove, bool forDrain) {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  for (auto it = q.messages.begin(); it != q.messages.end(); ++it) {
    if (!Matches(*it, hwnd, min, max)) continue;
    if (out) *out = *it;
    if (remove) {
      q.messages.erase(it);
      // Taking a posted message counts as progress, so the quit is reported again after it.
      q.quitSeenByDrain = false;
    }
    return Taken::kPosted;
  }
  if (!q.quitPosted) return Taken::kNothing;
  if (forDrain && q.quitSeenByDrain) {
    q.quitSeenByDrain = false;  // this drain ends here; the next one sees the quit again
    return Taken::kNothing;
  }
  if (out) *out = QuitMessage(q.quitCode);
  // Only a removing peek marks the quit as seen. With an empty queue, successive removing peeks
  // give the quit, then nothing, then the quit again.
  if (remove && forDrain) q.quitSeenByDrain = true;
  return Taken::kQuit;
}

}  // namespace

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg{};
  msg.hwnd = hwnd;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = static_cast<DWORD>(krv::CurrentClock().Now());
  Queue& q = TheQueue();
  {
    std::lock_guard lock(q.mutex);
    q.messages.push_back(msg);
  }
  q.posted.notify_all();
  if (krv::MessageSource* source = Source()) source->Wake();
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  Queue& q = TheQueue();
  {
    std::lock_guard lock(q.mutex);
    // The first exit code wins; later calls do not change it.
    if (!q.quitPosted) q.quitCode = exitCode;
    q.quitPosted = true;
  }
  q.posted.notify_all();
  if (krv::MessageSource* source = Source()) source->Wake();
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT min, UINT max, UINT remove) {
  bool removing = (remove & PM_REMOVE) != 0;
  switch (TakePosted(msg, hwnd, min, max, removing, true)) {
    case Taken::kPosted:
    case Taken::kQuit:
      return TRUE;
    case Taken::kNothing:
      break;
  }
  if (krv::QuitPosted()) return FALSE;  // the program is ending: no paint or timer any more
  krv::MessageSource* source = Source();
  MSG generated{};
  if (source && source->Generate(generated, hwnd, min, max, removing)) {
    if (msg) *msg = generated;
    return TRUE;
  }
  return FALSE;
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT min, UINT max) {
  MSG local{};
  // The source writes through a reference, so a null `msg` needs somewhere to put the message.
  MSG* out = msg ? msg : &local;
  for (;;) {
    switch (TakePosted(out, hwnd, min, max, true, false)) {
      case Taken::kPosted:
        return TRUE;
      case Taken::kQuit:
        return FALSE;
      case Taken::kNothing:
        break;
    }
    krv::MessageSource* source = Source();
    if (source) {
      if (source->Generate(*out, hwnd, min, max, true)) return TRUE;
      // Waking does not promise a matching message, so the loop starts again with the posted ones.
      source->Wait();
      continue;
    }
    Queue& q = TheQueue();
    std::unique_lock lock(q.mutex);
    // The predicate is checked under the lock, so a post made just before the wait is not missed.
    q.posted.wait(lock, [&] { return !q.messages.empty() || q.quitPosted; });
  }
}

namespace krv {

MessageSource* InstallMessageSource(MessageSource* source) {
  return TheQueue().source.exchange(source);
}

bool QuitPosted() {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  return q.quitPosted;
}

int QuitExitCode() {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  return q.quitCode;
}

// The installed source stays in place; just the messages and the quit state are cleared.
void ResetMessageQueue() {
  Queue& q = TheQueue();
  std::lock_guard lock(q.mutex);
  q.messages.clear();
  q.quitPosted = false;
  q.quitCode = 0;
  q.quitSeenByDrain = false;
}

}  // namespace krv

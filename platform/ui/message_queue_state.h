// What the message queue (message_queue.h) holds, kept in the user interface's state object
// (ui_state.h). Internal to the runtime.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/ui/message_queue.h"

namespace krv::ui {

struct MessageQueue {
  std::mutex mutex;
  std::condition_variable posted;
  std::deque<MSG> messages;
  bool quitPosted = false;
  int quitCode = 0;
  // The quit message was the last thing PeekMessage removed: the current drain has seen it.
  bool quitSeenByDrain = false;
  // Read without the lock: posts may come from other threads.
  std::atomic<MessageSource*> source{nullptr};
};

}  // namespace krv::ui

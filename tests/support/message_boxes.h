// Records every message box shown while it lives, answering each with `answer`.
#pragma once

#include <string>
#include <vector>

#include "platform/core/msgbox.h"

namespace krv::test {

class MessageBoxRecorder {
 public:
  explicit MessageBoxRecorder(int answer = IDOK);
  ~MessageBoxRecorder();
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

  const std::vector<MessageBoxRequest>& boxes() const { return m_boxes; }
  std::vector<std::wstring> texts() const;
  void clear() { m_boxes.clear(); }

 private:
  std::vector<MessageBoxRequest> m_boxes;
};

}  // namespace krv::test

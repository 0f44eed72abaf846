/*
 * Answers message boxes in tests without showing them: a living recorder keeps each request and
 * returns one fixed answer, and its destructor installs an empty presenter.
 */
#include "tests/support/message_boxes.h"

namespace krv::test {

MessageBoxRecorder::MessageBoxRecorder(int answer) {
  // Captures this, so the recorder must not move while installed.
  SetMessageBoxPresenter([this, answer](const MessageBoxRequest& request) {
    m_boxes.push_back(request);
    return answer;
  });
}

MessageBoxRecorder::~MessageBoxRecorder() { SetMessageBoxPresenter({}); }

std::vector<std::wstring> MessageBoxRecorder::texts() const {
  std::vector<std::wstring> texts;
  for (const auto& box : m_boxes) texts.push_back(box.text);
  return texts;
}

}  // namespace krv::test

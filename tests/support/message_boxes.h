// Message boxes under test: a recorder of every box shown, and the texts the link's error boxes
// should read.
#pragma once

#include <string>
#include <vector>

#include "platform/core/msgbox.h"

namespace krv::test {

// Records every message box shown while it lives, answering each with `answer`.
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

// The link's error boxes, as the user reads them: spelled out here, apart from the program's
// string table, so a test compares what the program shows with what it should.
inline std::wstring SendErrorText(const std::wstring& name) {
  return L"コマンドの出力に失敗しました。" + name;
}
inline std::wstring ResponseErrorText(const std::wstring& name) {
  return L"通信コマンド\u3000応答エラー！\r\nコマンド名： " + name + L" コマンド";
}
inline std::wstring TimeoutText(const std::wstring& name) {
  return L"通信コマンド\u3000タイムアウトエラー！\r\nコマンド名： " + name + L" コマンド";
}
inline std::wstring LineClosedText(const std::wstring& name) {
  return L"通信コマンド\u3000回線切断エラー！\r\nコマンド名： " + name + L" コマンド";
}

}  // namespace krv::test

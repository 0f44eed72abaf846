/*
 * Passes each message box to the installed presenter, or prints it when there is none, and keeps
 * the application's name. One mutex guards both the presenter and the name, so they can be set and
 * read from different threads.
 */
#include "platform/core/msgbox.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/core/text.h"

namespace krv {
namespace {

std::mutex g_mutex;
MessageBoxPresenter g_presenter;
std::wstring g_applicationName;

int PrintMessageBox(const MessageBoxRequest& request) {
  std::fprintf(stderr, "message box: %s\n", ToUtf8(request.text).c_str());
  std::fflush(stderr);
  // The low four bits hold the button set: MB_YESNO | MB_ICONQUESTION is 0x24, and 0x24 & 0xF is
  // 4, MB_YESNO.
  return (request.type & 0xF) == MB_YESNO ? IDYES : IDOK;
}

std::wstring ProgramName() {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::wstring(L"KRV") : FromUtf8(exe.filename().string());
}

}  // namespace

void SetMessageBoxPresenter(MessageBoxPresenter presenter) {
  std::lock_guard lock(g_mutex);
  g_presenter = std::move(presenter);
}

int ShowMessageBox(const MessageBoxRequest& request) {
  // Called on a copy, outside the lock, so a presenter may itself show a box or install another
  // presenter without deadlock.
  MessageBoxPresenter presenter;
  {
    std::lock_guard lock(g_mutex);
    presenter = g_presenter;
  }
  return presenter ? presenter(request) : PrintMessageBox(request);
}

std::wstring ApplicationName() {
  std::lock_guard lock(g_mutex);
  if (g_applicationName.empty()) g_applicationName = ProgramName();
  return g_applicationName;
}

void SetApplicationName(std::wstring name) {
  std::lock_guard lock(g_mutex);
  g_applicationName = std::move(name);
}

}  // namespace krv

int MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  return krv::ShowMessageBox({owner, text ? text : L"", caption ? caption : L"", type});
}

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  return krv::ShowMessageBox(
      {owner, krv::FromUtf8(text ? text : ""), krv::FromUtf8(caption ? caption : ""), type});
}

// Message boxes. Who shows them is replaceable: tests record them, the user-interface runtime
// shows real modal boxes; until one is installed a box is printed as "message box: TEXT" on
// standard error and answered with its first button.
#pragma once

#include <functional>
#include <string>

#include "platform/core/types.h"

inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_ICONERROR = 0x00000010;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONWARNING = 0x00000030;
inline constexpr UINT MB_ICONINFORMATION = 0x00000040;
inline constexpr UINT MB_SETFOREGROUND = 0x00010000;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

namespace krv {

struct MessageBoxRequest {
  HWND owner = nullptr;
  std::wstring text;
  std::wstring caption;
  UINT type = MB_OK;
};

// Returns the button that answered the box (IDOK ...).
using MessageBoxPresenter = std::function<int(const MessageBoxRequest&)>;

// Installs `presenter`; an empty one restores the printing default.
void SetMessageBoxPresenter(MessageBoxPresenter presenter);
int ShowMessageBox(const MessageBoxRequest& request);

// The caption of the framework's boxes: the program's name unless the application sets one.
std::wstring ApplicationName();
void SetApplicationName(std::wstring name);

}  // namespace krv

int MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
// The desktop's narrow form, in the ANSI code page (UTF-8 here).
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

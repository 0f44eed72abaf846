// The framework's message box: the text under the application's name, shown through the
// runtime's message boxes (platform/core/msgbox.h).
#pragma once

#include "platform/core/msgbox.h"

int AfxMessageBox(LPCWSTR text, UINT type = MB_OK, UINT helpId = 0);

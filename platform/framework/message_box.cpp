/*
 * Treats null text as empty and ignores the help id.
 */
#include "platform/framework/message_box.h"

int AfxMessageBox(LPCWSTR text, UINT type, UINT /*helpId*/) {
  return krv::ShowMessageBox({nullptr, text ? text : L"", krv::ApplicationName(), type});
}

// The three error reports every command uses, and the framing shared by the commands: one
// write of the whole command, one read of an answer of fixed length.
#include <string>

#include "app/link/adapter_link.h"
#include "app/res/resource.h"
#include "platform/core/resources.h"
#include "platform/framework/message_box.h"

namespace {

// The string `id` as a format with `name` in place of %s (and %% as a percent sign).
std::wstring FormatWithName(UINT id, const wchar_t* name) {
  const std::wstring format = krv::LoadStringResource(id);
  std::wstring text;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == L'%' && i + 1 < format.size()) {
      if (format[i + 1] == L's') {
        text += name ? name : L"";
        ++i;
        continue;
      }
      if (format[i + 1] == L'%') {
        text += L'%';
        ++i;
        continue;
      }
    }
    text += format[i];
  }
  return text;
}

}  // namespace

void CAdapterLink::ReportSendError(const wchar_t* name) {
  const std::wstring text = krv::LoadStringResource(IDS_SEND_FAILED) + (name ? name : L"");
  AfxMessageBox(text.c_str(), MB_OK);
}

void CAdapterLink::ReportResponseError(const wchar_t* name) {
  AfxMessageBox(FormatWithName(IDS_RESPONSE_ERROR, name).c_str(), MB_OK);
}

void CAdapterLink::ReportTimeout(const wchar_t* name) {
  AfxMessageBox(FormatWithName(IDS_TIMEOUT_ERROR, name).c_str(), MB_OK);
}

void CAdapterLink::ReportLineClosed(const wchar_t* name) {
  AfxMessageBox(FormatWithName(IDS_LINE_CLOSED, name).c_str(), MB_OK);
}

bool CAdapterLink::Explained(const wchar_t* name) {
  if (m_transferAborted) return true;
  if (!m_lineClosed) return false;
  if (!m_lineClosedReported) {
    m_lineClosedReported = true;
    ReportLineClosed(name);
  }
  return true;
}

BOOL CAdapterLink::Send(const char* command, int length, const wchar_t* name) {
  if (SendCommand(command, length)) return TRUE;
  if (!Explained(name)) ReportSendError(name);
  return FALSE;
}

BOOL CAdapterLink::Receive(char* answer, int length, const wchar_t* name) {
  // The read waits for the whole answer up to its time-out: fewer bytes by then is a time-out
  // too, never an answer judged on bytes that did not arrive.
  if (ReceiveResponse(answer, length) == length) return TRUE;
  if (!Explained(name)) ReportTimeout(name);
  return FALSE;
}

BOOL CAdapterLink::ExchangeStatus(const char* command, int length, const wchar_t* name) {
  if (!Send(command, length, name)) return FALSE;
  char status[2] = {0, 0};
  if (!Receive(status, 2, name)) return FALSE;
  if (status[0] != 0 || status[1] != 0) {
    ReportResponseError(name);
    return FALSE;
  }
  return TRUE;
}

// The transport of the link: the port, its line settings and time-outs, one write per
// command, one read per answer, and the line-status diagnostic.
#include <cwchar>
#include <string>

#include "app/link/adapter_link.h"
#include "platform/core/clock.h"
#include "platform/core/serial.h"
#include "platform/framework/message_box.h"

namespace {

void ShowLineStatus(const wchar_t* format, const COMSTAT& status) {
  wchar_t text[256];
  std::swprintf(text, sizeof text / sizeof text[0], format, static_cast<long>(status.fCtsHold),
                static_cast<long>(status.fDsrHold), static_cast<long>(status.fRlsdHold),
                static_cast<long>(status.fXoffHold), static_cast<long>(status.fXoffSent),
                static_cast<long>(status.fEof), static_cast<long>(status.fTxim),
                static_cast<long>(status.cbInQue), static_cast<long>(status.cbOutQue));
  AfxMessageBox(text, MB_OK);
}

}  // namespace

CAdapterLink::CAdapterLink()
    : m_hPort(nullptr),
      m_portName{},
      m_portNumber(0),
      m_model(ADAPTER_KRV_MX10),
      m_inputMode(0),
      m_periodMantissa(1),
      m_periodDecade(0),
      m_periodUnit(0),
      m_memoryLength(0),
      m_triggerSource(0),
      m_portMode{PORT_MODE_INPUT, PORT_MODE_INPUT, PORT_MODE_INPUT, PORT_MODE_INPUT} {}

BOOL CAdapterLink::OpenPort(const wchar_t* name) {
  if (!name || std::wcslen(name) >= MAX_PATH) return FALSE;
  m_lineClosed = m_lineClosedReported = false;
  std::wcscpy(m_portName, name);
  m_hPort = CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED, nullptr);
  if (m_hPort == INVALID_HANDLE_VALUE) return FALSE;
  // 115200 baud 8N1; every read returns within about a second with what arrived, every write
  // gives up after about a second.
  return krv::SetUpAdapterLine(m_hPort, {}) ? TRUE : FALSE;
}

void CAdapterLink::ClosePort() {
  if (m_hPort == nullptr || m_hPort == INVALID_HANDLE_VALUE) return;
  CloseHandle(m_hPort);
  m_hPort = nullptr;
  m_lineClosed = m_lineClosedReported = false;
}

BOOL CAdapterLink::SendCommand(const char* bytes, int length) {
  if (length < 0) return FALSE;
  DWORD written = 0;
  const BOOL ok = WriteFile(m_hPort, bytes, static_cast<DWORD>(length), &written, nullptr);
  NoteTransfer(ok);
  return ok && written == static_cast<DWORD>(length) ? TRUE : FALSE;
}

int CAdapterLink::ReceiveResponse(char* buffer, int length) {
  if (length <= 0) return 0;
  DWORD received = 0;
  // A read that failed still reports what it received before; the count is what the answer
  // is judged on, the failure only tells why it fell short.
  NoteTransfer(ReadFile(m_hPort, buffer, static_cast<DWORD>(length), &received, nullptr));
  return static_cast<int>(received);
}

void CAdapterLink::NoteTransfer(BOOL ok) {
  const DWORD error = ok ? 0 : GetLastError();
  m_transferAborted = error == ERROR_OPERATION_ABORTED;
  if (error == ERROR_DEVICE_NOT_CONNECTED) m_lineClosed = true;
}

BOOL CAdapterLink::LogLineStatus() {
  DWORD errors = 0;
  COMSTAT status{};
  ClearCommError(m_hPort, &errors, &status);
  ShowLineStatus(L"(1)CTS=%ld,DSR=%ld,RLSD=%ld,XOFF_H=%ld,XOFF_S=%ld,EOF=%ld,TXIM=%ld,"
                 L"INQUE=%ld,OUTQUE=%ld",
                 status);

  EscapeCommFunction(m_hPort, CLRRTS);
  krv::SleepFor(500);
  EscapeCommFunction(m_hPort, SETRTS);

  status = COMSTAT{};
  ClearCommError(m_hPort, &errors, &status);
  ShowLineStatus(L"(2)CTS=%ld,DSR=%ld,RLSD=%ld,XOFF_H=%ld,XOFF_S=%ld,EOF=%ld,TXIM=%ld,"
                 L"INQUE=%ld,OUTQUE=%ld",
                 status);
  return status.fCtsHold ? FALSE : TRUE;
}

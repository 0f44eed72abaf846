/*
 * Keeps line settings and time-outs until a port is opened by number, then applies them to the new
 * handle. SetLine and SetTimeouts therefore count only for a later Open; Send and Receive work on
 * the handle Open left in m_hPort, and Close sets it back to nullptr. Transfers report only a byte
 * count, so a failed one and an empty one look alike.
 */
#include "krvcom/com_port.h"

#include <cwchar>

#include "platform/core/handles.h"
#include "platform/core/serial.h"

void CComPort::SetLine(DWORD baudRate, LONG byteSize, LONG parity, LONG stopBits) {
  m_baudRate = baudRate;
  m_byteSize = byteSize;
  m_parity = parity;
  m_stopBits = stopBits;
}

void CComPort::SetTimeouts(LONG readMs, LONG writeMs) {
  m_readTimeout = readMs;
  m_writeTimeout = writeMs;
}

BOOL CComPort::Open(LONG number) {
  // Unsigned, so that 0 and every negative number fall outside too.
  const DWORD n = static_cast<DWORD>(number);
  // For example, -1 has become 4294967295 and fails the upper bound, while 0 fails the lower one.
  if (n < 1 || n > 9) return FALSE;
  wchar_t name[MAX_PATH];
  std::swprintf(name, MAX_PATH, L"COM%ld:", static_cast<long>(number));
  m_hPort = CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED, nullptr);
  if (m_hPort == INVALID_HANDLE_VALUE) return FALSE;
  // The BYTE casts keep only the low eight bits: a byteSize of 264 is applied as 8.
  const krv::AdapterLineSettings line{.baudRate = m_baudRate,
                                     .byteSize = static_cast<BYTE>(m_byteSize),
                                     .parity = static_cast<BYTE>(m_parity),
                                     .stopBits = static_cast<BYTE>(m_stopBits),
                                     .readTimeoutMs = static_cast<DWORD>(m_readTimeout),
                                     .writeTimeoutMs = static_cast<DWORD>(m_writeTimeout)};
  return krv::SetUpAdapterLine(m_hPort, line) ? TRUE : FALSE;
}

void CComPort::Close() {
  // A failed open leaves INVALID_HANDLE_VALUE rather than nullptr, so both values have to be kept
  // from CloseHandle.
  if (m_hPort == nullptr || m_hPort == INVALID_HANDLE_VALUE) return;
  CloseHandle(m_hPort);
  m_hPort = nullptr;
}

LONG CComPort::Send(const void* data, LONG count) {
  if (!data || count < 0) return 0;
  DWORD written = 0;
  // Without an open port the call fails and nothing is written: the count tells it all.
  WriteFile(m_hPort, data, static_cast<DWORD>(count), &written, nullptr);
  return static_cast<LONG>(written);
}

LONG CComPort::Receive(void* buffer, LONG count) {
  if (!buffer || count < 0) return 0;
  DWORD read = 0;
  ReadFile(m_hPort, buffer, static_cast<DWORD>(count), &read, nullptr);
  return static_cast<LONG>(read);
}

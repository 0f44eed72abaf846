/*
 * Holds the library's single application object and carries out its calls, most of them by handing
 * the arguments to the one CComPort member. GetComPortNo is the exception: it leaves that port
 * alone and asks a separately loaded module for the number.
 */
#include "krvcom/krvcom_app.h"

#include "platform/core/loader.h"

namespace {

CKRVComApp theApp;

char16_t AsciiUpper(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// The first three characters against "KRV", ignoring letter case; a shorter key differs.
bool BeginsWithKrv(const char16_t* key) {
  for (char16_t expected : {u'K', u'R', u'V'}) {
    // The terminating zero matches no expected letter, so a short key ends the loop before
    // anything past its end is read: "KR" stops at the third step.
    if (AsciiUpper(*key++) != expected) return false;
  }
  return true;
}

}  // namespace

BEGIN_MESSAGE_MAP(CKRVComApp, CWinApp)
END_MESSAGE_MAP()

BOOL CKRVComApp::Initialize(LONG reserved, DWORD baudRate, LONG byteSize, LONG parity,
                            LONG stopBits) {
  m_reserved = reserved;
  m_port.SetLine(baudRate, byteSize, parity, stopBits);
  return TRUE;
}

// An open port stays open: only ClosePort closes it.
BOOL CKRVComApp::Terminate() { return TRUE; }

BOOL CKRVComApp::SetComTimeout(LONG readMs, LONG writeMs) {
  m_port.SetTimeouts(readMs, writeMs);
  return TRUE;
}

BOOL CKRVComApp::OpenPort(LONG number) { return m_port.Open(number); }

BOOL CKRVComApp::ClosePort() {
  m_port.Close();
  return TRUE;
}

LONG CKRVComApp::SendSerialData(const void* data, LONG count) { return m_port.Send(data, count); }

LONG CKRVComApp::GetSerialData(void* buffer, LONG count) { return m_port.Receive(buffer, count); }

LONG CKRVComApp::GetComPortNo(const char16_t* key) const {
  if (!key || !BeginsWithKrv(key)) return 0;
  HMODULE finder = LoadLibrary(L"Krvmx10.dll");
  if (!finder) return 0;
  auto find = reinterpret_cast<int (*)()>(GetProcAddress(finder, L"Krvmx10FindComPort"));
  // The function lives in the loaded module, so it has to be called before FreeLibrary; a missing
  // export gives 0.
  const LONG port = find ? find() : 0;
  FreeLibrary(finder);
  return port;
}

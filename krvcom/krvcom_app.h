// The library's application object: its whole state, one instance per process, made when the
// library is loaded. The exports reach it through AfxGetApp() and forward to it.
#pragma once

#include "krvcom/com_port.h"
#include "platform/framework/app.h"

class CKRVComApp : public CWinApp {
 public:
  BOOL Initialize(LONG reserved, DWORD baudRate, LONG byteSize, LONG parity, LONG stopBits);
  BOOL Terminate();
  BOOL SetComTimeout(LONG readMs, LONG writeMs);
  BOOL OpenPort(LONG number);
  BOOL ClosePort();
  LONG SendSerialData(const void* data, LONG count);
  LONG GetSerialData(void* buffer, LONG count);
  // The port number the port finder (Krvmx10.dll) reports, for a key beginning with "KRV" in
  // any letter case; 0 for any other key, a null one, or when the finder cannot be used.
  LONG GetComPortNo(const char16_t* key) const;

 private:
  CComPort m_port;
  LONG m_reserved = 0;  // Initialize's first argument: kept, read by nothing

  DECLARE_MESSAGE_MAP()
};

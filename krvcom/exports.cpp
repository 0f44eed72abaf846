// The eight exports: each forwards to the one application object.
#include "krvcom/krvcom.h"
#include "krvcom/krvcom_app.h"

namespace {

// The cast is unchecked: it relies on the application object AfxGetApp returns being a CKRVComApp,
// which holds while theApp is the library's only CWinApp.
CKRVComApp& KRVComApp() { return *static_cast<CKRVComApp*>(AfxGetApp()); }

}  // namespace

extern "C" {

int32_t Initialize(int32_t reserved, int32_t baudRate, int32_t byteSize, int32_t parity,
                   int32_t stopBits) {
  // The exported type is signed but the port keeps the rate as a DWORD, so a negative rate is not
  // refused here: -1 is stored as 4294967295.
  return KRVComApp().Initialize(reserved, static_cast<DWORD>(baudRate), byteSize, parity, stopBits);
}

int32_t Terminate(void) { return KRVComApp().Terminate(); }

int32_t SetComTimeout(int32_t readTimeoutMs, int32_t writeTimeoutMs) {
  return KRVComApp().SetComTimeout(readTimeoutMs, writeTimeoutMs);
}

int32_t OpenPort(int32_t port) { return KRVComApp().OpenPort(port); }

int32_t ClosePort(void) { return KRVComApp().ClosePort(); }

int32_t SendSerialData(const void* data, int32_t count) {
  return KRVComApp().SendSerialData(data, count);
}

int32_t GetSerialData(void* buffer, int32_t count) {
  return KRVComApp().GetSerialData(buffer, count);
}

int32_t GetComPortNo(const char16_t* key) { return KRVComApp().GetComPortNo(key); }

}  // extern "C"

// A library with its own copy of the platform that loads another library, as KRVCom loads the
// port finder: its searches start from its own folder, not the program's.
#include "platform/core/loader.h"

// The fixture library's answer through `name`, or minus the error that stopped it.
extern "C" __attribute__((visibility("default"))) int KrvLoaderCallerLoad(const wchar_t* name) {
  HMODULE module = LoadLibrary(name);
  if (!module) return -static_cast<int>(GetLastError());
  auto answer = reinterpret_cast<int (*)()>(GetProcAddress(module, L"KrvLoaderFixtureAnswer"));
  int result = answer ? answer() : -static_cast<int>(GetLastError());
  FreeLibrary(module);
  return result;
}

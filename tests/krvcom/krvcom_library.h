// libKRVCom.so loaded as its callers load it: dlopen, then the eight functions by name. Each
// file loaded is its own library instance, with its own application object and platform. It
// stays loaded until the process ends: what its platform holds open lives until then.
#pragma once

#include <filesystem>
#include <string>

#include "krvcom/krvcom.h"

namespace krv::test {

class KrvComLibrary {
 public:
  explicit KrvComLibrary(const std::filesystem::path& file);
  KrvComLibrary(const KrvComLibrary&) = delete;
  KrvComLibrary& operator=(const KrvComLibrary&) = delete;

  // Empty when the library and all eight functions were found; else what was missing.
  const std::string& error() const { return m_error; }

  decltype(&::Initialize) Initialize = nullptr;
  decltype(&::Terminate) Terminate = nullptr;
  decltype(&::SetComTimeout) SetComTimeout = nullptr;
  decltype(&::OpenPort) OpenPort = nullptr;
  decltype(&::ClosePort) ClosePort = nullptr;
  decltype(&::SendSerialData) SendSerialData = nullptr;
  decltype(&::GetSerialData) GetSerialData = nullptr;
  decltype(&::GetComPortNo) GetComPortNo = nullptr;

 private:
  std::string m_error;
};

}  // namespace krv::test

/*
 * Loads a library with dlopen and fills one function pointer per name, gathering failures into one
 * text that callers check before any call.
 */
#include "tests/krvcom/krvcom_library.h"

#include <dlfcn.h>

#include <type_traits>

namespace krv::test {

KrvComLibrary::KrvComLibrary(const std::filesystem::path& file) {
  // RTLD_LOCAL keeps the symbols of several loaded copies apart.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    m_error = dlerror();
    return;
  }
  auto find = [this, handle](auto& function, const char* name) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
    // Two misses read "OpenPort missing, ClosePort missing"; those pointers stay null.
    if (!function) m_error += std::string(m_error.empty() ? "" : ", ") + name + " missing";
  };
  find(Initialize, "Initialize");
  find(Terminate, "Terminate");
  find(SetComTimeout, "SetComTimeout");
  find(OpenPort, "OpenPort");
  find(ClosePort, "ClosePort");
  find(SendSerialData, "SendSerialData");
  find(GetSerialData, "GetSerialData");
  find(GetComPortNo, "GetComPortNo");
}

}  // namespace krv::test

#include "platform/core/loader.h"

#include <dlfcn.h>
#include <link.h>

#include <mutex>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "platform/core/text.h"

namespace {

namespace fs = std::filesystem;

std::mutex g_mutex;
fs::path g_testDirectory;
// Libraries loaded through LoadLibrary and not yet freed as often, so a stray handle is refused
// instead of reaching dlclose.
std::unordered_map<void*, int> g_loaded;

// Its address identifies the module this copy of the platform was linked into. It has internal
// linkage, so no other module's copy can stand in for it.
void ModuleAnchor() {}

fs::path CallingModuleDirectory() {
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(reinterpret_cast<void*>(&ModuleAnchor), &info, reinterpret_cast<void**>(&map),
              RTLD_DL_LINKMAP) == 0) {
    return {};
  }
  std::error_code error;
  // The program itself has an empty name in the loader's list; the kernel knows its file.
  fs::path file = (map && map->l_name && *map->l_name) ? fs::path(map->l_name)
                                                        : fs::read_symlink("/proc/self/exe", error);
  if (error || file.empty()) return {};
  return fs::absolute(file, error).parent_path();
}

// "Name.dll" (any letter case in the extension) or "Name" to libName.so. Only a plain file
// name is taken: a path could reach outside the module's own folders.
bool SharedObjectName(LPCWSTR fileName, std::string& out) {
  if (!fileName) return false;
  std::wstring name(fileName);
  if (name.find_first_of(L"/\\") != std::wstring::npos) return false;
  if (name.size() >= 4) {
    std::wstring extension = name.substr(name.size() - 4);
    for (wchar_t& c : extension) c = static_cast<wchar_t>(c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c);
    if (extension == L".dll") name.resize(name.size() - 4);
  }
  if (name.empty() || name == L"." || name == L"..") return false;
  out = "lib" + krv::ToUtf8(name) + ".so";
  return true;
}

std::vector<fs::path> SearchDirectories() {
  {
    std::lock_guard lock(g_mutex);
    if (!g_testDirectory.empty()) return {g_testDirectory};
  }
  fs::path own = CallingModuleDirectory();
  if (own.empty()) return {};
  // Installed, a program's libraries are in the libdir beside its bindir, which may be multiarch.
  return {own, (own / ".." / "lib").lexically_normal(),
          (own / KRV_LIBDIR_FROM_BINDIR).lexically_normal()};
}

}  // namespace

namespace krv {

void SetLibraryDirectoryForTesting(const fs::path& directory) {
  std::error_code error;
  std::lock_guard lock(g_mutex);
  g_testDirectory = directory.empty() ? fs::path() : fs::absolute(directory, error);
}

}  // namespace krv

HMODULE LoadLibrary(LPCWSTR fileName) {
  std::string soName;
  if (!SharedObjectName(fileName, soName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  for (const fs::path& directory : SearchDirectories()) {
    fs::path candidate = directory / soName;
    std::error_code error;
    if (!fs::is_regular_file(candidate, error)) continue;
    // Always an absolute path, so the dynamic loader never searches by bare name.
    void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      SetLastError(ERROR_BAD_EXE_FORMAT);
      return nullptr;
    }
    std::lock_guard lock(g_mutex);
    ++g_loaded[handle];
    return reinterpret_cast<HMODULE>(handle);
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  if (!procName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  void* handle = reinterpret_cast<void*>(module);
  {
    std::lock_guard lock(g_mutex);
    if (!g_loaded.contains(handle)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
  }
  // dlsym would also find the symbols of the libraries it depends on; only its own count.
  void* symbol = dlsym(handle, procName);
  Dl_info info{};
  link_map* map = nullptr;
  link_map* own = nullptr;
  if (symbol && dladdr1(symbol, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) != 0 &&
      dlinfo(handle, RTLD_DI_LINKMAP, &own) == 0 && map == own) {
    return reinterpret_cast<FARPROC>(symbol);
  }
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCWSTR procName) {
  if (!procName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return GetProcAddress(module, krv::ToUtf8(procName).c_str());
}

BOOL FreeLibrary(HMODULE module) {
  void* handle = reinterpret_cast<void*>(module);
  {
    std::lock_guard lock(g_mutex);
    auto found = g_loaded.find(handle);
    if (found == g_loaded.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (--found->second == 0) g_loaded.erase(found);
  }
  dlclose(handle);
  return TRUE;
}

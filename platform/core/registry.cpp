/*
 * Each registry call checks its arguments, turns wide key and value names into UTF-8, resolves the
 * caller's key to a database and a key id, and passes the work to the RegistryStore that holds the
 * tables. The two predefined keys follow the database of the current root, while an opened handle
 * stays with the one it was opened in. Handles live in a process-wide set from the moment they are
 * opened until RegCloseKey removes them, and a handle outside that set is refused. The narrow
 * functions convert their text and then share the wide path.
 */
#include "platform/core/registry.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/core/registry_store.h"
#include "platform/core/root.h"
#include "platform/core/text.h"

// An open key: the database it was opened in (which stays the same even when KRV_ROOT changes
// later) and the key's id there.
struct HKEY__ {
  // Shared ownership keeps the connection open for this handle after g_current has moved on to
  // another database.
  std::shared_ptr<krv::RegistryStore> store;
  krv::KeyId id;
};

namespace {

using krv::KeyId;
using krv::RegistryStore;
using krv::StoredValue;

constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxValueNameLength = 16383;
// 100-nanosecond intervals between 1601-01-01 (FILETIME's origin) and 1970-01-01.
constexpr std::uint64_t kFileTimeOfUnixEpoch = 116444736000000000ULL;

// Guards g_current and g_handles. It is not recursive, and it is released before keys or values
// are read or written, since the store has a lock of its own for that.
std::mutex g_mutex;
std::shared_ptr<RegistryStore> g_current;  // the database of the root seen last
// Handles given out and not yet closed. Membership is tested by address, so an unknown handle is
// refused without being dereferenced.
std::unordered_set<HKEY> g_handles;

struct KeyRef {
  std::shared_ptr<RegistryStore> store;
  KeyId id = 0;
};

// The database of the current root. Tests and tools change KRV_ROOT between calls, and a
// forked child must not use its parent's connection, so both are checked each time.
LONG CurrentStore(std::shared_ptr<RegistryStore>& store) {
  std::filesystem::path file = krv::RegistryDatabasePath();
  std::lock_guard lock(g_mutex);
  if (!g_current || g_current->file() != file || !g_current->OwnedByThisProcess()) {
    LONG error = ERROR_SUCCESS;
    std::shared_ptr<RegistryStore> opened = RegistryStore::Open(file, error);
    if (!opened) return error;
    // This drops only the global reference to the previous database; handles opened there still
    // hold theirs. When opening fails, g_current is left as it was and the next call tries again.
    g_current = std::move(opened);
  }
  store = g_current;
  return ERROR_SUCCESS;
}

// The predefined keys are fixed numbers, not pointers to an HKEY__, so they must be recognised
// before anything reads through `key`. That branch also has to return before the lock below,
// because CurrentStore takes the same mutex.
LONG Resolve(HKEY key, KeyRef& ref) {
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) {
    ref.id = key == HKEY_LOCAL_MACHINE ? krv::kLocalMachineKey : krv::kCurrentUserKey;
    return CurrentStore(ref.store);
  }
  std::lock_guard lock(g_mutex);
  if (!g_handles.contains(key)) return ERROR_INVALID_HANDLE;
  // Copied under the lock, so RegCloseKey on another thread cannot free the handle between the
  // check and the copy. The copied pointer then keeps the database open for the rest of the call.
  ref = {key->store, key->id};
  return ERROR_SUCCESS;
}

HKEY NewHandle(const KeyRef& parent, KeyId id) {
  HKEY handle = new HKEY__{parent.store, id};
  std::lock_guard lock(g_mutex);
  g_handles.insert(handle);
  return handle;
}

// L"A\\B" (one backslash) becomes {"A", "B"}. A leading, trailing or doubled backslash yields an
// empty level and is refused. A null or empty path succeeds with no levels, which means the key
// itself.
LONG SplitPath(LPCWSTR subKey, std::vector<std::string>& path) {
  path.clear();
  if (!subKey || !*subKey) return ERROR_SUCCESS;
  std::wstring_view rest(subKey);
  for (;;) {
    std::size_t cut = rest.find(L'\\');
    std::wstring_view level = rest.substr(0, cut);
    if (level.empty() || level.size() > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
    path.push_back(krv::ToUtf8(level));
    if (cut == std::wstring_view::npos) return ERROR_SUCCESS;
    rest.remove_prefix(cut + 1);
  }
}

// Null names the key's default value.
LONG ValueName(LPCWSTR name, std::string& out) {
  std::wstring_view view = name ? std::wstring_view(name) : std::wstring_view();
  if (view.size() > kMaxValueNameLength) return ERROR_INVALID_PARAMETER;
  out = krv::ToUtf8(view);
  return ERROR_SUCCESS;
}

// The type is reported even when the data does not fit: a 10-byte value offered a 4-byte buffer
// sets the size to 10 and returns ERROR_MORE_DATA. Without a size pointer nothing is copied and
// the result is still success, so callers refuse a buffer without a size first.
LONG CopyOut(const StoredValue& value, LPDWORD type, BYTE* data, LPDWORD dataSize) {
  if (type) *type = value.type;
  if (!dataSize) return ERROR_SUCCESS;
  auto needed = static_cast<DWORD>(value.data.size());
  if (data) {
    if (*dataSize < needed) {
      *dataSize = needed;
      return ERROR_MORE_DATA;
    }
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (needed) std::memcpy(data, value.data.data(), needed);
  }
  *dataSize = needed;
  return ERROR_SUCCESS;
}

std::vector<BYTE> WideBytes(const std::wstring& text) {
  const auto* bytes = reinterpret_cast<const BYTE*>(text.data());
  return std::vector<BYTE>(bytes, bytes + text.size() * sizeof(wchar_t));
}

// The characters of a stored wide string, a trailing partial character dropped.
std::wstring WideText(const std::vector<BYTE>& bytes) {
  std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
  if (!text.empty()) std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
  return text;
}

// Narrow names and strings must be valid UTF-8: a wrong byte is refused, never replaced.
LONG Widen(LPCSTR text, std::wstring& wide) {
  std::optional<std::wstring> converted = krv::FromValidUtf8(text ? text : "");
  if (!converted) return ERROR_NO_UNICODE_TRANSLATION;
  wide = std::move(*converted);
  return ERROR_SUCCESS;
}

// `*result` stays null unless the whole call succeeds. An empty path yields a second, independent
// handle to the same key, which needs its own RegCloseKey.
LONG OpenOrCreate(HKEY key, LPCWSTR subKey, HKEY* result, LPDWORD disposition, bool create) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  KeyRef parent;
  std::vector<std::string> path;
  if (LONG error = SplitPath(subKey, path); error != ERROR_SUCCESS) return error;
  if (LONG error = Resolve(key, parent); error != ERROR_SUCCESS) return error;
  KeyId id = 0;
  bool created = false;
  // `created` is set when at least one level of the path had to be made, not just the last one.
  LONG error = create ? parent.store->Create(parent.id, path, id, created)
                      : parent.store->Find(parent.id, path, id);
  if (error != ERROR_SUCCESS) return error;
  *result = NewHandle(parent, id);
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

// Hands back the whole value instead of filling the caller's buffer, so the narrow query can
// convert the text before its size is measured.
LONG QueryValue(HKEY key, LPCWSTR name, StoredValue& value) {
  KeyRef ref;
  std::string valueName;
  if (LONG error = ValueName(name, valueName); error != ERROR_SUCCESS) return error;
  if (LONG error = Resolve(key, ref); error != ERROR_SUCCESS) return error;
  return ref.store->GetValue(ref.id, valueName, value);
}

LONG SetValue(HKEY key, LPCWSTR name, DWORD type, std::vector<BYTE> data) {
  if (type == REG_DWORD && data.size() != sizeof(DWORD)) return ERROR_INVALID_PARAMETER;
  KeyRef ref;
  StoredValue value{{}, type, std::move(data)};
  if (LONG error = ValueName(name, value.name); error != ERROR_SUCCESS) return error;
  if (LONG error = Resolve(key, ref); error != ERROR_SUCCESS) return error;
  return ref.store->SetValue(ref.id, value);
}

}  // namespace

namespace krv {

std::filesystem::path RegistryDatabasePath() { return RootDirectory() / "registry.db"; }

}  // namespace krv

LONG RegCreateKeyEx(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM, SECURITY_ATTRIBUTES*,
                    HKEY* result, LPDWORD disposition) {
  return OpenOrCreate(key, subKey, result, disposition, true);
}

LONG RegOpenKeyEx(HKEY key, LPCWSTR subKey, DWORD, REGSAM, HKEY* result) {
  return OpenOrCreate(key, subKey, result, nullptr, false);
}

// Each call runs a fresh query, so `index` is a position among the subkeys that exist now. After
// subkey 0 is deleted, the former subkey 1 is found at 0, and a loop that deletes as it goes must
// not advance.
LONG RegEnumKeyEx(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD, LPWSTR keyClass,
                  LPDWORD classLength, FILETIME* lastWrite) {
  if (!name || !nameLength || (keyClass && !classLength)) return ERROR_INVALID_PARAMETER;
  KeyRef ref;
  if (LONG error = Resolve(key, ref); error != ERROR_SUCCESS) return error;
  std::string found;
  std::int64_t written = 0;
  if (LONG error = ref.store->SubkeyAt(ref.id, index, found, written); error != ERROR_SUCCESS) {
    return error;
  }
  std::wstring wide = krv::FromUtf8(found);
  // The terminator needs room too: a 3-character name takes a buffer of 4 and returns 3. Callers
  // must therefore set the length again before each call.
  if (wide.size() + 1 > *nameLength) return ERROR_MORE_DATA;
  std::memcpy(name, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  *nameLength = static_cast<DWORD>(wide.size());
  if (keyClass) {  // keys have no class here
    if (*classLength > 0) keyClass[0] = L'\0';
    *classLength = 0;
  }
  if (lastWrite) {
    // `written` is in milliseconds since 1970 and one millisecond is 10000 intervals, so 1000 ms
    // adds 10,000,000 ticks to the origin.
    std::uint64_t ticks = kFileTimeOfUnixEpoch + static_cast<std::uint64_t>(written) * 10000;
    lastWrite->dwLowDateTime = static_cast<DWORD>(ticks);
    lastWrite->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  }
  return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY key, LPCWSTR name, LPDWORD, LPDWORD type, BYTE* data, LPDWORD dataSize) {
  if (data && !dataSize) return ERROR_INVALID_PARAMETER;
  StoredValue value;
  if (LONG error = QueryValue(key, name, value); error != ERROR_SUCCESS) return error;
  return CopyOut(value, type, data, dataSize);
}

LONG RegEnumValue(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD, LPDWORD type,
                  BYTE* data, LPDWORD dataSize) {
  if (!name || !nameLength || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
  KeyRef ref;
  if (LONG error = Resolve(key, ref); error != ERROR_SUCCESS) return error;
  StoredValue value;
  if (LONG error = ref.store->ValueAt(ref.id, index, value); error != ERROR_SUCCESS) return error;
  std::wstring wide = krv::FromUtf8(value.name);
  if (wide.size() + 1 > *nameLength) return ERROR_MORE_DATA;
  // Tested before the name is copied, so that a failing call leaves the name buffer alone. CopyOut
  // then only reports the type and the needed size.
  if (data && *dataSize < value.data.size()) return CopyOut(value, type, data, dataSize);
  std::memcpy(name, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  *nameLength = static_cast<DWORD>(wide.size());
  return CopyOut(value, type, data, dataSize);
}

LONG RegSetValueEx(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
  if (!data && dataSize > 0) return ERROR_INVALID_PARAMETER;
  return SetValue(key, name, type, data ? std::vector<BYTE>(data, data + dataSize) : std::vector<BYTE>());
}

LONG RegDeleteKey(HKEY key, LPCWSTR subKey) {
  std::vector<std::string> path;
  if (LONG error = SplitPath(subKey, path); error != ERROR_SUCCESS) return error;
  // Without a last level there is no name to delete, and back() below would be undefined on an
  // empty vector.
  if (path.empty()) return ERROR_INVALID_PARAMETER;
  KeyRef ref;
  if (LONG error = Resolve(key, ref); error != ERROR_SUCCESS) return error;
  std::string last = std::move(path.back());
  path.pop_back();
  KeyId parent = 0;
  // For A\B\C this finds A\B, and C is then deleted from it by name. With a single level the
  // remaining path is empty and Find returns the starting key, once it has confirmed that it still
  // exists.
  if (LONG error = ref.store->Find(ref.id, path, parent); error != ERROR_SUCCESS) return error;
  return ref.store->DeleteSubkey(parent, last);
}

LONG RegDeleteValue(HKEY key, LPCWSTR name) {
  KeyRef ref;
  std::string valueName;
  if (LONG error = ValueName(name, valueName); error != ERROR_SUCCESS) return error;
  if (LONG error = Resolve(key, ref); error != ERROR_SUCCESS) return error;
  return ref.store->DeleteValue(ref.id, valueName);
}

LONG RegCloseKey(HKEY key) {
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
  // Declared outside the locked block so that the handle is freed after the mutex is released;
  // freeing it may drop the last reference to a database and close it.
  std::unique_ptr<HKEY__> owned;
  {
    std::lock_guard lock(g_mutex);
    // Of two threads closing the same handle, just one erases it and becomes its owner; the other
    // gets ERROR_INVALID_HANDLE.
    if (g_handles.erase(key) == 0) return ERROR_INVALID_HANDLE;
    owned.reset(key);
  }
  return ERROR_SUCCESS;
}

LONG RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, HKEY* result) {
  std::wstring wide;
  if (LONG error = Widen(subKey, wide); error != ERROR_SUCCESS) return error;
  return RegOpenKeyEx(key, subKey ? wide.c_str() : nullptr, options, access, result);
}

LONG RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR, DWORD options, REGSAM access,
                    SECURITY_ATTRIBUTES* security, HKEY* result, LPDWORD disposition) {
  std::wstring wide;
  if (LONG error = Widen(subKey, wide); error != ERROR_SUCCESS) return error;
  return RegCreateKeyEx(key, subKey ? wide.c_str() : nullptr, reserved, static_cast<LPWSTR>(nullptr),
                        options, access, security, result, disposition);
}

// Narrow strings are UTF-8 bytes: converted from the stored wide characters, terminator included
// when one was stored.
LONG RegQueryValueEx(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, BYTE* data, LPDWORD dataSize) {
  if (data && !dataSize) return ERROR_INVALID_PARAMETER;
  std::wstring wideName;
  if (LONG error = Widen(name, wideName); error != ERROR_SUCCESS) return error;
  StoredValue value;
  if (LONG error = QueryValue(key, wideName.c_str(), value); error != ERROR_SUCCESS) return error;
  // Converted before CopyOut, so sizes are in UTF-8 bytes both when asking and when reading: a
  // stored é with its terminator is 2 wide characters and is reported as 3 bytes. Other types pass
  // through unchanged.
  if (value.type == REG_SZ) {
    std::string narrow = krv::ToUtf8(WideText(value.data));
    value.data.assign(narrow.begin(), narrow.end());
  }
  return CopyOut(value, type, data, dataSize);
}

LONG RegSetValueEx(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
  if (!data && dataSize > 0) return ERROR_INVALID_PARAMETER;
  std::wstring wideName;
  if (LONG error = Widen(name, wideName); error != ERROR_SUCCESS) return error;
  std::vector<BYTE> bytes = data ? std::vector<BYTE>(data, data + dataSize) : std::vector<BYTE>();
  if (type == REG_SZ) {
    // The explicit length carries a terminator through as an ordinary character: "abc" with a size
    // of 4 is stored as 4 wide characters, with a size of 3 as 3 and no terminator.
    std::optional<std::wstring> text = krv::FromValidUtf8(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!text) return ERROR_NO_UNICODE_TRANSLATION;
    bytes = WideBytes(*text);
  }
  return SetValue(key, wideName.c_str(), type, std::move(bytes));
}

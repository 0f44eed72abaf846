// The registry's storage: keys and values in one SQLite database file, addressed by key ids.
// Names are UTF-8 and compare without regard to ASCII letter case; value data is kept as the
// bytes it was given. Every call is one transaction, so several processes may share the file:
// WAL journaling lets readers go on while one writes, and writers wait for each other (busy
// time-out) instead of failing. Failures come back as registry error codes. A file of another
// layout is refused before anything in it changes; one this process cannot write is read, and
// writes to it fail with ERROR_WRITE_PROTECT.
#pragma once

#include <sqlite3.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/types.h"

namespace krv {

using KeyId = std::int64_t;

inline constexpr KeyId kLocalMachineKey = 1;
inline constexpr KeyId kCurrentUserKey = 2;

struct StoredValue {
  std::string name;
  DWORD type = 0;
  std::vector<BYTE> data;
};

class RegistryStore {
 public:
  // Opens (creating when missing) the database at `file`, read-only when it cannot be written;
  // nullptr and the error on failure.
  static std::shared_ptr<RegistryStore> Open(const std::filesystem::path& file, LONG& error);
  ~RegistryStore();
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  const std::filesystem::path& file() const { return m_file; }
  // False in a child process forked after the store was opened: the connection is not its own.
  bool OwnedByThisProcess() const;

  // The key below `parent` reached by `path`; FILE_NOT_FOUND when a level is missing.
  LONG Find(KeyId parent, const std::vector<std::string>& path, KeyId& key);
  // Like Find, creating every missing level; `created` tells whether any level was new.
  LONG Create(KeyId parent, const std::vector<std::string>& path, KeyId& key, bool& created);
  // The subkey at `index` in name order, and its last-write time (Unix milliseconds).
  LONG SubkeyAt(KeyId key, DWORD index, std::string& name, std::int64_t& written);
  // Removes the subkey `name` of `parent` with its values; refuses one that has subkeys.
  LONG DeleteSubkey(KeyId parent, const std::string& name);

  LONG GetValue(KeyId key, const std::string& name, StoredValue& value);
  LONG ValueAt(KeyId key, DWORD index, StoredValue& value);
  LONG SetValue(KeyId key, const StoredValue& value);
  LONG DeleteValue(KeyId key, const std::string& name);

 private:
  class Statement;
  class Transaction;

  RegistryStore(std::filesystem::path file, sqlite3* db);
  LONG Fail(int code);
  LONG Refuse(const std::string& why);
  LONG ReadOnlyError();
  // Checks the layout and, when `writable`, makes the file ready; `failed` is SQLite's code.
  LONG Prepare(bool writable, int& failed);
  LONG Exists(KeyId key, bool& exists);
  LONG Child(KeyId parent, const std::string& name, KeyId& child);
  LONG MissingError(KeyId key, LONG otherwise);
  LONG Touch(KeyId key);

  std::filesystem::path m_file;
  sqlite3* m_db;
  std::unordered_map<const char*, sqlite3_stmt*> m_statements;
  pid_t m_owner;
  bool m_readOnly = false;
  std::mutex m_mutex;
};

// Records why the last database failure on this thread happened (the file and SQLite's
// reason), for messages such as krvreg's.
void SetRegistryErrorDetail(std::string detail);

}  // namespace krv

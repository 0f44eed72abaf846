#include "platform/core/registry_store.h"

#include <unistd.h>

#include <chrono>
#include <utility>

namespace krv {
namespace {

// Version of the tables below, kept in the file's user_version.
constexpr int kSchemaVersion = 1;
// How long a writer waits for another process's transaction before giving up.
constexpr int kBusyTimeoutMs = 10000;
constexpr int kRetryMs = 5;

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER,
  name TEXT NOT NULL COLLATE NOCASE,
  written INTEGER NOT NULL DEFAULT 0,
  UNIQUE(parent, name));
CREATE TABLE IF NOT EXISTS vals(
  key INTEGER NOT NULL,
  name TEXT NOT NULL COLLATE NOCASE,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY(key, name)) WITHOUT ROWID;
INSERT OR IGNORE INTO keys(id, parent, name) VALUES
  (1, NULL, 'HKEY_LOCAL_MACHINE'), (2, NULL, 'HKEY_CURRENT_USER');
PRAGMA user_version = 1;
)sql";

thread_local std::string t_detail;

LONG ErrorFromSqlite(int code) {
  switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return ERROR_SHARING_VIOLATION;
    case SQLITE_NOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_READONLY:
      return ERROR_WRITE_PROTECT;
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return ERROR_ACCESS_DENIED;
    default:  // damaged, unreadable, not a database, or not ours
      return ERROR_BADDB;
  }
}

std::int64_t NowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

void SetRegistryErrorDetail(std::string detail) { t_detail = std::move(detail); }
std::string RegistryErrorDetail() { return t_detail; }

class RegistryStore::Statement {
 public:
  // Prepared once per connection and kept; `sql` must be a string literal, whose address is
  // the cache's key.
  Statement(RegistryStore& store, const char* sql) {
    sqlite3_stmt*& cached = store.m_statements[sql];
    m_code = cached ? SQLITE_OK
                    : sqlite3_prepare_v3(store.m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &cached, nullptr);
    m_stmt = cached;
  }
  // Reset at once: a statement left stepping would hold a read snapshot open.
  ~Statement() {
    if (!m_stmt) return;
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(std::int64_t number) {
    if (m_code == SQLITE_OK) m_code = sqlite3_bind_int64(m_stmt, ++m_bound, number);
    return *this;
  }
  Statement& Bind(std::string_view text) {
    if (m_code == SQLITE_OK) {
      m_code = sqlite3_bind_text64(m_stmt, ++m_bound, text.data(), text.size(), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    }
    return *this;
  }
  Statement& Bind(const std::vector<BYTE>& data) {
    if (m_code != SQLITE_OK) return *this;
    // An empty blob, not NULL: the column does not allow NULL.
    m_code = data.empty() ? sqlite3_bind_zeroblob(m_stmt, ++m_bound, 0)
                          : sqlite3_bind_blob64(m_stmt, ++m_bound, data.data(), data.size(),
                                                SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or the failure.
  int Step() {
    if (m_code != SQLITE_OK) return m_code;
    int code = sqlite3_step(m_stmt);
    if (code != SQLITE_ROW && code != SQLITE_DONE) m_code = code;
    return code;
  }
  std::int64_t Number(int column) const { return sqlite3_column_int64(m_stmt, column); }
  std::string Text(int column) const {
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)))
                : std::string();
  }
  std::vector<BYTE> Blob(int column) const {
    auto* bytes = static_cast<const BYTE*>(sqlite3_column_blob(m_stmt, column));
    auto size = static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column));
    return bytes ? std::vector<BYTE>(bytes, bytes + size) : std::vector<BYTE>();
  }

 private:
  sqlite3_stmt* m_stmt = nullptr;
  int m_code;
  int m_bound = 0;
};

// A write transaction: it takes the database's write lock at once, so two writers queue on the
// busy time-out instead of one failing when it upgrades from reading. Rolls back unless committed.
class RegistryStore::Transaction {
 public:
  explicit Transaction(sqlite3* db) : m_db(db) {
    m_code = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    m_open = m_code == SQLITE_OK;
  }
  ~Transaction() {
    if (m_open) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  int begun() const { return m_code; }
  int Commit() {
    int code = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    if (code == SQLITE_OK) m_open = false;
    return code;
  }

 private:
  sqlite3* m_db;
  int m_code;
  bool m_open;
};

RegistryStore::RegistryStore(std::filesystem::path file, sqlite3* db)
    : m_file(std::move(file)), m_db(db), m_owner(getpid()) {}

RegistryStore::~RegistryStore() {
  // A forked child must not close its parent's connection: closing may checkpoint or remove
  // files the parent still uses. The child's copy is simply abandoned.
  if (!OwnedByThisProcess()) return;
  for (auto& [sql, statement] : m_statements) sqlite3_finalize(statement);
  sqlite3_close_v2(m_db);
}

bool RegistryStore::OwnedByThisProcess() const { return m_owner == getpid(); }

namespace {

bool CannotWrite(int code) {
  int primary = code & 0xFF;
  return primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM;
}

// The file as an SQLite URI, with the characters that URIs give a meaning escaped.
std::string FileUri(const std::filesystem::path& file, const char* query) {
  std::string uri = "file:";
  for (char c : file.string()) {
    if (c == '%' || c == '?' || c == '#') {
      static const char kHex[] = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[static_cast<unsigned char>(c) >> 4];
      uri += kHex[c & 0xF];
    } else {
      uri += c;
    }
  }
  return uri + "?" + query;
}

}  // namespace

std::shared_ptr<RegistryStore> RegistryStore::Open(const std::filesystem::path& file, LONG& error) {
  sqlite3* db = nullptr;
  int code = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  std::shared_ptr<RegistryStore> store(new RegistryStore(file, db));
  bool readOnly = code == SQLITE_OK && sqlite3_db_readonly(db, "main") == 1;
  if (!readOnly) {
    int failed = SQLITE_OK;
    error = code == SQLITE_OK ? store->Prepare(true, failed) : store->Fail(code);
    if (error == ERROR_SUCCESS) return store;
    std::error_code ignored;
    if (!CannotWrite(code == SQLITE_OK ? failed : code)) return nullptr;
    if (!std::filesystem::exists(file, ignored)) {
      SetRegistryErrorDetail(file.string() + ": it does not exist and cannot be created (" +
                             (db ? sqlite3_errmsg(db) : sqlite3_errstr(code)) + ")");
      error = ERROR_WRITE_PROTECT;
      return nullptr;
    }
    if (!std::filesystem::is_regular_file(file, ignored)) return nullptr;
  }
  // A database that this process cannot write (a read-only KRV_ROOT or file) is still read.
  // WAL readers need the shared-memory file beside it: when it cannot be made, the file is read
  // as immutable, which is sound only because no one can be writing it then.
  for (const char* query : {"mode=ro", "immutable=1"}) {
    store.reset();
    db = nullptr;
    code = sqlite3_open_v2(FileUri(file, query).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                           nullptr);
    store.reset(new RegistryStore(file, db));
    store->m_readOnly = true;
    int failed = SQLITE_OK;
    error = code == SQLITE_OK ? store->Prepare(false, failed) : store->Fail(code);
    if (error == ERROR_SUCCESS) return store;
    if (!CannotWrite(code == SQLITE_OK ? failed : code)) break;
  }
  return nullptr;
}

LONG RegistryStore::Fail(int code) {
  SetRegistryErrorDetail(m_file.string() + ": " + (m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code)));
  return ErrorFromSqlite(code);
}

LONG RegistryStore::Refuse(const std::string& why) {
  SetRegistryErrorDetail(m_file.string() + ": " + why);
  // Closing must not fold a foreign file's journal into it: a refused file stays as it was.
  sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  return ERROR_BADDB;
}

LONG RegistryStore::ReadOnlyError() {
  SetRegistryErrorDetail(m_file.string() + ": opened read-only, since this process cannot write "
                         "it or its folder");
  return ERROR_WRITE_PROTECT;
}

LONG RegistryStore::Prepare(bool writable, int& failed) {
  sqlite3_extended_result_codes(m_db, 1);
  sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
  // The layout is read before anything is changed: a damaged file fails here, and a file of
  // another layout, or another program's database, is refused untouched.
  std::int64_t found = 0;
  std::int64_t objects = 0;
  {
    // One read transaction, so both numbers come from one snapshot even while another process
    // creates the tables. It ends before any write transaction begins: a read snapshot still
    // held then would make a writer that upgrades from it fail at once instead of waiting.
    int code = sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr);
    if (code == SQLITE_OK) {
      Statement version(*this, "PRAGMA user_version");
      if ((code = version.Step()) == SQLITE_ROW) found = version.Number(0);
    }
    if (code == SQLITE_ROW) {
      Statement tables(*this, "SELECT count(*) FROM sqlite_schema");
      if ((code = tables.Step()) == SQLITE_ROW) objects = tables.Number(0);
    }
    LONG error = code == SQLITE_ROW ? ERROR_SUCCESS : Fail(code);  // before COMMIT sets its own
    sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    if (error != ERROR_SUCCESS) {
      failed = code;
      return error;
    }
  }
  if (found != 0 && found != kSchemaVersion) return Refuse("unknown layout version " + std::to_string(found));
  if (found == 0 && objects > 0) return Refuse("not a registry database (it holds other tables)");
  if (!writable) return found == kSchemaVersion ? ERROR_SUCCESS : ReadOnlyError();

  // Switching a new file to WAL needs it to itself for a moment, and SQLite does not wait for
  // that on its own, so the switch is retried for as long as a writer would wait.
  int code = SQLITE_OK;
  for (int waited = 0;; waited += kRetryMs) {
    code = sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if ((code & 0xFF) != SQLITE_BUSY || waited >= kBusyTimeoutMs) break;
    sqlite3_sleep(kRetryMs);
  }
  if (code == SQLITE_OK) code = sqlite3_exec(m_db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  if (code == SQLITE_OK && found == 0) {
    Transaction transaction(m_db);
    code = transaction.begun();
    if (code == SQLITE_OK) code = sqlite3_exec(m_db, kSchema, nullptr, nullptr, nullptr);
    if (code == SQLITE_OK) code = transaction.Commit();
  }
  failed = code;
  return code == SQLITE_OK ? ERROR_SUCCESS : Fail(code);
}

LONG RegistryStore::Exists(KeyId key, bool& exists) {
  Statement query(*this, "SELECT 1 FROM keys WHERE id = ?");
  int code = query.Bind(key).Step();
  if (code != SQLITE_ROW && code != SQLITE_DONE) return Fail(code);
  exists = code == SQLITE_ROW;
  return ERROR_SUCCESS;
}

// A key that no longer exists (removed while a handle to it was open) explains a miss better
// than the miss itself.
LONG RegistryStore::MissingError(KeyId key, LONG otherwise) {
  bool exists = false;
  if (LONG error = Exists(key, exists); error != ERROR_SUCCESS) return error;
  return exists ? otherwise : ERROR_KEY_DELETED;
}

LONG RegistryStore::Child(KeyId parent, const std::string& name, KeyId& child) {
  Statement query(*this, "SELECT id FROM keys WHERE parent = ? AND name = ?");
  int code = query.Bind(parent).Bind(name).Step();
  if (code == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
  if (code != SQLITE_ROW) return Fail(code);
  child = query.Number(0);
  return ERROR_SUCCESS;
}

LONG RegistryStore::Touch(KeyId key) {
  Statement update(*this, "UPDATE keys SET written = ? WHERE id = ?");
  int code = update.Bind(NowMillis()).Bind(key).Step();
  return code == SQLITE_DONE ? ERROR_SUCCESS : Fail(code);
}

LONG RegistryStore::Find(KeyId parent, const std::vector<std::string>& path, KeyId& key) {
  std::lock_guard lock(m_mutex);
  if (path.empty()) {
    if (LONG error = MissingError(parent, ERROR_SUCCESS); error != ERROR_SUCCESS) return error;
  }
  KeyId at = parent;
  for (std::size_t level = 0; level < path.size(); ++level) {
    LONG error = Child(at, path[level], at);
    if (error == ERROR_FILE_NOT_FOUND && level == 0) return MissingError(parent, error);
    if (error != ERROR_SUCCESS) return error;
  }
  key = at;
  return ERROR_SUCCESS;
}

LONG RegistryStore::Create(KeyId parent, const std::vector<std::string>& path, KeyId& key,
                           bool& created) {
  // Most calls open keys that exist: try that without taking the write lock.
  created = false;
  LONG error = Find(parent, path, key);
  if (error != ERROR_FILE_NOT_FOUND) return error;

  if (m_readOnly) return ReadOnlyError();
  std::lock_guard lock(m_mutex);
  Transaction transaction(m_db);
  if (transaction.begun() != SQLITE_OK) return Fail(transaction.begun());
  bool exists = false;
  if ((error = Exists(parent, exists)) != ERROR_SUCCESS) return error;
  if (!exists) return ERROR_KEY_DELETED;
  KeyId at = parent;
  bool made = false;
  for (const std::string& name : path) {
    error = Child(at, name, at);
    if (error == ERROR_SUCCESS) continue;
    if (error != ERROR_FILE_NOT_FOUND) return error;
    Statement insert(*this, "INSERT INTO keys(parent, name, written) VALUES(?, ?, ?)");
    int code = insert.Bind(at).Bind(name).Bind(NowMillis()).Step();
    if (code != SQLITE_DONE) return Fail(code);
    at = sqlite3_last_insert_rowid(m_db);
    made = true;
  }
  if (int code = transaction.Commit(); code != SQLITE_OK) return Fail(code);
  key = at;
  created = made;
  return ERROR_SUCCESS;
}

LONG RegistryStore::SubkeyAt(KeyId key, DWORD index, std::string& name, std::int64_t& written) {
  std::lock_guard lock(m_mutex);
  Statement query(*this, "SELECT name, written FROM keys WHERE parent = ? ORDER BY name LIMIT 1 OFFSET ?");
  int code = query.Bind(key).Bind(static_cast<std::int64_t>(index)).Step();
  if (code == SQLITE_DONE) return MissingError(key, ERROR_NO_MORE_ITEMS);
  if (code != SQLITE_ROW) return Fail(code);
  name = query.Text(0);
  written = query.Number(1);
  return ERROR_SUCCESS;
}

LONG RegistryStore::DeleteSubkey(KeyId parent, const std::string& name) {
  if (m_readOnly) return ReadOnlyError();
  std::lock_guard lock(m_mutex);
  Transaction transaction(m_db);
  if (transaction.begun() != SQLITE_OK) return Fail(transaction.begun());
  KeyId child = 0;
  LONG error = Child(parent, name, child);
  if (error == ERROR_FILE_NOT_FOUND) return MissingError(parent, error);
  if (error != ERROR_SUCCESS) return error;
  Statement subkeys(*this, "SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
  int code = subkeys.Bind(child).Step();
  if (code == SQLITE_ROW) return ERROR_ACCESS_DENIED;
  if (code != SQLITE_DONE) return Fail(code);
  for (const char* sql : {"DELETE FROM vals WHERE key = ?", "DELETE FROM keys WHERE id = ?"}) {
    Statement remove(*this, sql);
    if ((code = remove.Bind(child).Step()) != SQLITE_DONE) return Fail(code);
  }
  if ((error = Touch(parent)) != ERROR_SUCCESS) return error;
  if ((code = transaction.Commit()) != SQLITE_OK) return Fail(code);
  return ERROR_SUCCESS;
}

LONG RegistryStore::GetValue(KeyId key, const std::string& name, StoredValue& value) {
  std::lock_guard lock(m_mutex);
  Statement query(*this, "SELECT name, type, data FROM vals WHERE key = ? AND name = ?");
  int code = query.Bind(key).Bind(name).Step();
  if (code == SQLITE_DONE) return MissingError(key, ERROR_FILE_NOT_FOUND);
  if (code != SQLITE_ROW) return Fail(code);
  value = {query.Text(0), static_cast<DWORD>(query.Number(1)), query.Blob(2)};
  return ERROR_SUCCESS;
}

LONG RegistryStore::ValueAt(KeyId key, DWORD index, StoredValue& value) {
  std::lock_guard lock(m_mutex);
  Statement query(*this, "SELECT name, type, data FROM vals WHERE key = ? ORDER BY name LIMIT 1 OFFSET ?");
  int code = query.Bind(key).Bind(static_cast<std::int64_t>(index)).Step();
  if (code == SQLITE_DONE) return MissingError(key, ERROR_NO_MORE_ITEMS);
  if (code != SQLITE_ROW) return Fail(code);
  value = {query.Text(0), static_cast<DWORD>(query.Number(1)), query.Blob(2)};
  return ERROR_SUCCESS;
}

LONG RegistryStore::SetValue(KeyId key, const StoredValue& value) {
  if (m_readOnly) return ReadOnlyError();
  std::lock_guard lock(m_mutex);
  Transaction transaction(m_db);
  if (transaction.begun() != SQLITE_OK) return Fail(transaction.begun());
  bool exists = false;
  if (LONG error = Exists(key, exists); error != ERROR_SUCCESS) return error;
  if (!exists) return ERROR_KEY_DELETED;
  // A value set under another letter case keeps the name it was first given.
  Statement upsert(*this,
                   "INSERT INTO vals(key, name, type, data) VALUES(?, ?, ?, ?) "
                   "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data");
  int code = upsert.Bind(key).Bind(value.name).Bind(static_cast<std::int64_t>(value.type))
                 .Bind(value.data).Step();
  if (code != SQLITE_DONE) return Fail(code);
  if (LONG error = Touch(key); error != ERROR_SUCCESS) return error;
  if ((code = transaction.Commit()) != SQLITE_OK) return Fail(code);
  return ERROR_SUCCESS;
}

LONG RegistryStore::DeleteValue(KeyId key, const std::string& name) {
  if (m_readOnly) return ReadOnlyError();
  std::lock_guard lock(m_mutex);
  Transaction transaction(m_db);
  if (transaction.begun() != SQLITE_OK) return Fail(transaction.begun());
  Statement remove(*this, "DELETE FROM vals WHERE key = ? AND name = ?");
  int code = remove.Bind(key).Bind(name).Step();
  if (code != SQLITE_DONE) return Fail(code);
  if (sqlite3_changes(m_db) == 0) return MissingError(key, ERROR_FILE_NOT_FOUND);
  if (LONG error = Touch(key); error != ERROR_SUCCESS) return error;
  if ((code = transaction.Commit()) != SQLITE_OK) return Fail(code);
  return ERROR_SUCCESS;
}

}  // namespace krv

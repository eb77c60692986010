#include "registry/registry_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/shared_library.h"
#include "vm/debug_log.h"
#include "vm/unicode_case.h"

namespace zx {
namespace {

SharedLibrary sqlite("libsqlite3.so.0");
ZX_SHARED_FUNCTION(sqlite, sqlite3_bind_blob64);
ZX_SHARED_FUNCTION(sqlite, sqlite3_bind_int64);
ZX_SHARED_FUNCTION(sqlite, sqlite3_bind_text16);
ZX_SHARED_FUNCTION(sqlite, sqlite3_busy_handler);
ZX_SHARED_FUNCTION(sqlite, sqlite3_clear_bindings);
ZX_SHARED_FUNCTION(sqlite, sqlite3_close);
ZX_SHARED_FUNCTION(sqlite, sqlite3_column_blob);
ZX_SHARED_FUNCTION(sqlite, sqlite3_column_bytes);
ZX_SHARED_FUNCTION(sqlite, sqlite3_column_int64);
ZX_SHARED_FUNCTION(sqlite, sqlite3_errmsg);
ZX_SHARED_FUNCTION(sqlite, sqlite3_exec);
ZX_SHARED_FUNCTION(sqlite, sqlite3_extended_result_codes);
ZX_SHARED_FUNCTION(sqlite, sqlite3_finalize);
ZX_SHARED_FUNCTION(sqlite, sqlite3_last_insert_rowid);
ZX_SHARED_FUNCTION(sqlite, sqlite3_open_v2);
ZX_SHARED_FUNCTION(sqlite, sqlite3_prepare_v2);
ZX_SHARED_FUNCTION(sqlite, sqlite3_prepare_v3);
ZX_SHARED_FUNCTION(sqlite, sqlite3_reset);
ZX_SHARED_FUNCTION(sqlite, sqlite3_step);

// "ZXRG": marks a database as a registry of zxshell, so that a database of
// anything else given as --registry is never written to.
constexpr int kApplicationId = 0x5A585247;
constexpr int kSchemaVersion = 1;

// The device's limits on names: a key name of 255 characters, a value
// name of 16383.
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;

// How long a call waits for another shell that holds the file.
constexpr auto kBusyBudget = std::chrono::seconds(5);

constexpr const char* kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                      "HKEY_LOCAL_MACHINE", "HKEY_USERS"};

// A byte of a blob's hex() as a number, for the view's decoding of
// REG_DWORD data (SQLite has no function for it).
std::string HexByte(int i) {
  auto digit = [](int at) {
    return "(instr('0123456789ABCDEF', substr(hex(v.data), " + std::to_string(at) + ", 1)) - 1)";
  };
  return "(" + digit(2 * i + 1) + " * 16 + " + digit(2 * i + 2) + ")";
}

std::string SchemaSql() {
  std::string dword = "(" + HexByte(0) + " + " + HexByte(1) + " * 256 + " + HexByte(2) +
                      " * 65536 + " + HexByte(3) + " * 16777216)";
  std::string sql =
      "CREATE TABLE keys(\n"
      "  id INTEGER PRIMARY KEY,\n"
      "  parent INTEGER NOT NULL,\n"
      "  name TEXT NOT NULL,\n"
      "  fold BLOB NOT NULL,\n"
      "  UNIQUE(parent, fold));\n"
      "CREATE TABLE vals(\n"
      "  key INTEGER NOT NULL REFERENCES keys(id),\n"
      "  name TEXT NOT NULL,\n"
      "  fold BLOB NOT NULL,\n"
      "  type INTEGER NOT NULL,\n"
      "  data BLOB NOT NULL,\n"
      "  PRIMARY KEY(key, fold)) WITHOUT ROWID;\n"
      "CREATE VIEW registry AS\n"
      "  WITH RECURSIVE paths(id, root, path) AS (\n"
      "    SELECT id, name, '' FROM keys WHERE parent = 0\n"
      "    UNION ALL\n"
      "    SELECT k.id, p.root, CASE p.path WHEN '' THEN k.name ELSE p.path || '\\' || k.name END\n"
      "    FROM keys k JOIN paths p ON k.parent = p.id)\n"
      "  SELECT p.root AS root, p.path AS key, v.name AS name,\n"
      "    CASE v.type WHEN 1 THEN 'REG_SZ' WHEN 4 THEN 'REG_DWORD' ELSE v.type END AS type,\n"
      "    CASE\n"
      "      WHEN v.type = 4 AND length(v.data) = 4 THEN\n"
      "        " +
      dword + " - CASE WHEN " + HexByte(3) +
      " >= 128 THEN 4294967296 ELSE 0 END\n"
      "      WHEN v.type = 1 THEN rtrim(CAST(v.data AS TEXT), char(0))\n"
      "    END AS value,\n"
      "    hex(v.data) AS data\n"
      "  FROM vals v JOIN paths p ON v.key = p.id;\n";
  for (int root = 0; root < 4; ++root)
    sql += "INSERT INTO keys(id, parent, name, fold) VALUES(" + std::to_string(root + 1) +
           ", 0, '" + kRootNames[root] + "', CAST('" + kRootNames[root] + "' AS BLOB));\n";
  sql += "PRAGMA application_id = " + std::to_string(kApplicationId) + ";\n";
  sql += "PRAGMA user_version = " + std::to_string(kSchemaVersion) + ";\n";
  return sql;
}

// One statement for this call: reset and unbound when it goes.
class Statement {
 public:
  explicit Statement(sqlite3_stmt* s) : s_(s) {}
  ~Statement() {
    if (s_) {
      sqlite3_reset(s_);
      sqlite3_clear_bindings(s_);
    }
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  explicit operator bool() const { return s_ != nullptr; }
  sqlite3_stmt* get() const { return s_; }
  void Int(int i, int64_t v) { sqlite3_bind_int64(s_, i, v); }
  void Blob(int i, std::string_view b) {
    sqlite3_bind_blob64(s_, i, b.empty() ? "" : b.data(), b.size(), SQLITE_TRANSIENT);
  }
  void Text16(int i, std::u16string_view t) {
    sqlite3_bind_text16(s_, i, t.empty() ? u"" : t.data(), static_cast<int>(t.size() * 2),
                        SQLITE_TRANSIENT);
  }
  int Step() { return sqlite3_step(s_); }

 private:
  sqlite3_stmt* s_;
};

// Waits out another shell's transaction in short steps; the run's stop or
// the budget ends the wait (SQLITE_BUSY then fails the call).
int BusyWait(void* context, int count) {
  auto* stop = static_cast<std::stop_token*>(context);
  if (stop->stop_requested()) return 0;
  auto step = std::chrono::milliseconds(std::min(count + 1, 20));
  // Steps grow to 20 ms; the budget is counted in steps taken.
  int64_t waited = 0;
  for (int i = 0; i < count; ++i) waited += std::min(i + 1, 20);
  if (std::chrono::milliseconds(waited) >= kBusyBudget) return 0;
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  cv.wait_for(lock, *stop, step, [] { return false; });
  return stop->stop_requested() ? 0 : 1;
}

}  // namespace

std::string RegistryFold(std::u16string_view name) {
  std::u16string upper(name);
  std::transform(upper.begin(), upper.end(), upper.begin(), UpperUnit);
  return Utf16LeBytes(upper);
}

// The transaction of one call: rolled back unless committed. A read takes
// a snapshot, which the WAL lets it have while another shell writes; a
// write takes the file's write lock at once, and waits for it.
struct RegistryStore::Call {
  RegistryStore& store;
  bool open = false;
  explicit Call(RegistryStore& s) : store(s) {}
  ~Call() {
    if (open) sqlite3_exec(store.db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  bool Begin(bool write) {
    open = sqlite3_exec(store.db_, write ? "BEGIN IMMEDIATE" : "BEGIN", nullptr, nullptr,
                        nullptr) == SQLITE_OK;
    return open;
  }
  bool Commit() {
    if (sqlite3_exec(store.db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    open = false;
    return true;
  }
};

void RegistryStore::Close() {
  for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
  statements_.clear();
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

void RegistryStore::Fail(DebugLog& log, std::string_view what) {
  std::string line = "registry: " + path_ + ": " + std::string(what);
  if (db_) line += std::string(" (") + sqlite3_errmsg(db_) + ")";
  log.WriteUtf8(line + "\n");
}

sqlite3_stmt* RegistryStore::Prepare(const char* sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
    sqlite3_finalize(s);
    return nullptr;
  }
  statements_.push_back(s);
  return s;
}

bool RegistryStore::Ready(DebugLog& log) {
  if (db_ && statements_.size() == 4) return true;
  Close();
  if (path_.empty()) {
    log.WriteUtf8("registry: no database file\n");
    return false;
  }
  if (!sqlite.Open()) {
    log.WriteUtf8("registry: " + sqlite.error() + "\n");
    return false;
  }
  // A file whose owner may not write it is read-only, whoever runs the
  // shell, as the device's files are (root's rights would write it).
  struct stat st;
  bool readOnly = ::stat(path_.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR);
  int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
              SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    Fail(log, "cannot open");
    Close();
    return false;
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_handler(db_, BusyWait, &stop_);
  auto single = [this](const char* sql, int64_t* out) {
    sqlite3_stmt* s = nullptr;
    bool ok =
        sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW;
    if (ok) *out = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return ok;
  };
  int64_t id = 0, tables = 0, version = 0;
  // The tables first: another shell that makes a new file's tables sets
  // its application id in the same transaction, so a file read as having
  // tables is then read with its id. The other order could read a new
  // registry's id from before that transaction and its tables from after
  // it, and take the registry for another program's database.
  if (!single("SELECT count(*) FROM sqlite_schema", &tables) ||
      !single("PRAGMA application_id", &id)) {
    Fail(log, "cannot read the file as a database; it is left as it is");
    Close();
    return false;
  }
  if (id == 0 && tables == 0) {
    // A new (or empty) file: texts in UTF-16, as the device kept them, so
    // that names are stored as given; WAL so that readers never wait.
    sqlite3_exec(db_, "PRAGMA encoding = 'UTF-16le'", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    Call call(*this);
    // Another shell may have made the schema since the first look.
    bool made = call.Begin(true) && single("SELECT count(*) FROM sqlite_schema", &tables) &&
                (tables != 0 ||
                 sqlite3_exec(db_, SchemaSql().c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) &&
                call.Commit();
    if (!made || !single("PRAGMA application_id", &id)) {
      Fail(log, "cannot make the registry's tables");
      Close();
      return false;
    }
  }
  if (id != kApplicationId || !single("PRAGMA user_version", &version) ||
      version != kSchemaVersion) {
    Fail(log, "not a registry of zxshell; it is left as it is");
    Close();
    return false;
  }
  sqlite3_exec(db_, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
  // In WAL mode a crash can lose the last calls but never damages the
  // file; the device's keys were volatile anyway.
  sqlite3_exec(db_, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
  const char* statements[] = {
      "SELECT id FROM keys WHERE parent = ?1 AND fold = ?2",
      "INSERT INTO keys(parent, name, fold) VALUES(?1, ?2, ?3)",
      ("INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
       "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data"),
      "SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2",
  };
  for (const char* sql : statements)
    if (!Prepare(sql)) {
      Fail(log, "cannot prepare its statements");
      Close();
      return false;
    }
  return true;
}

RegistryStore::OpenedKey RegistryStore::OpenKey(int32_t root, std::u16string_view key, bool make,
                                                DebugLog& log) {
  int64_t id = root + 1;
  // A trailing separator names the same key; an empty name elsewhere (a
  // leading or doubled separator) names none, as on the device.
  if (!key.empty() && key.back() == u'\\') key.remove_suffix(1);
  if (key.empty()) return {OpenedKey::Found, id};
  size_t at = 0;
  while (at <= key.size()) {
    size_t end = std::min(key.find(u'\\', at), key.size());
    std::u16string_view name = key.substr(at, end - at);
    if (name.empty() || name.size() > kMaxKeyName) return {OpenedKey::Failed};
    std::string fold = RegistryFold(name);
    Statement find(statements_[0]);
    find.Int(1, id);
    find.Blob(2, fold);
    int rc = find.Step();
    if (rc == SQLITE_ROW) {
      id = sqlite3_column_int64(find.get(), 0);
    } else if (rc == SQLITE_DONE && !make) {
      return {OpenedKey::Missing};
    } else if (rc == SQLITE_DONE) {
      Statement insert(statements_[1]);
      insert.Int(1, id);
      insert.Text16(2, name);
      insert.Blob(3, fold);
      if (insert.Step() != SQLITE_DONE) {
        Fail(log, "cannot make a key");
        return {OpenedKey::Failed};
      }
      id = sqlite3_last_insert_rowid(db_);
    } else {
      Fail(log, "cannot read a key");
      return {OpenedKey::Failed};
    }
    at = end + 1;
  }
  return {OpenedKey::Found, id};
}

bool RegistryStore::SetValue(int32_t root, std::u16string_view key, std::u16string_view name,
                             uint32_t type, std::string_view data, DebugLog& log,
                             std::stop_token stop) {
  if (root < 0 || root > 3 || name.size() > kMaxValueName) return false;
  stop_ = stop;
  if (!Ready(log)) return false;
  Call call(*this);
  if (!call.Begin(true)) {
    Fail(log, "cannot write");
    return false;
  }
  OpenedKey opened = OpenKey(root, key, true, log);
  if (opened.kind != OpenedKey::Found) return false;
  Statement set(statements_[2]);
  set.Int(1, opened.id);
  set.Text16(2, name);
  set.Blob(3, RegistryFold(name));
  set.Int(4, type);
  set.Blob(5, data);
  if (set.Step() != SQLITE_DONE || !call.Commit()) {
    Fail(log, "cannot write");
    return false;
  }
  return true;
}

std::optional<RegistryStore::Found> RegistryStore::QueryValue(int32_t root, std::u16string_view key,
                                                              std::u16string_view name,
                                                              size_t limit, DebugLog& log,
                                                              std::stop_token stop) {
  if (root < 0 || root > 3 || name.size() > kMaxValueName) return std::nullopt;
  stop_ = stop;
  if (!Ready(log)) return std::nullopt;
  // A read opens the key as every call does, and so makes it when missing.
  // Where the key is there it only reads, and never waits for another
  // shell's write; a key to be made takes the write path, and waits as
  // writes do (the key may have been made meanwhile: it is looked up again).
  for (bool write : {false, true}) {
    Call call(*this);
    if (!call.Begin(write)) {
      Fail(log, "cannot read");
      return std::nullopt;
    }
    OpenedKey opened = OpenKey(root, key, write, log);
    if (opened.kind == OpenedKey::Failed) return std::nullopt;
    if (opened.kind == OpenedKey::Missing) continue;
    std::optional<Found> found;
    {
      Statement query(statements_[3]);
      query.Int(1, opened.id);
      query.Blob(2, RegistryFold(name));
      int rc = query.Step();
      if (rc == SQLITE_ROW) {
        int size = sqlite3_column_bytes(query.get(), 1);
        const void* bytes = sqlite3_column_blob(query.get(), 1);
        if (static_cast<size_t>(size) <= limit)
          found = Found{static_cast<uint32_t>(sqlite3_column_int64(query.get(), 0)),
                        std::string(static_cast<const char*>(bytes), bytes ? size : 0)};
      } else if (rc != SQLITE_DONE) {
        Fail(log, "cannot read");
        return std::nullopt;
      }
    }
    if (!call.Commit()) {
      Fail(log, "cannot read");
      return std::nullopt;
    }
    return found;
  }
  return std::nullopt;  // not reached: the write path finds or makes the key
}

}  // namespace zx

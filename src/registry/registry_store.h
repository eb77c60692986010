// The registry as a SQLite database: keys below the four roots, values with
// the device's type codes and byte images. One connection per run, opened
// on first use; every call is one transaction, so no state survives it and
// two shells may share the file (WAL, and a busy wait that the run's stop
// ends).
//
// Key names and value names match without regard to case, each UTF-16 unit
// compared in upper case (Unicode's simple mapping, all of the BMP), and
// are stored as given. The schema is in docs/registry.md.
//
// Nothing here ever rewrites a file that is not a registry of zxshell: a
// file that is not a database, or a database of something else, makes
// every call fail with one line on the debug log.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace zx {

class DebugLog;

// Value types as the device numbered them.
constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegDword = 4;

// The case of a name as the registry compares it: every UTF-16 unit in
// upper case, as UTF-16LE bytes (surrogates stay as they are).
std::string RegistryFold(std::u16string_view name);

class RegistryStore {
 public:
  RegistryStore() = default;
  ~RegistryStore() { Close(); }
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  // The database file; opened at the first call that needs it.
  void SetPath(std::string path) {
    Close();
    path_ = std::move(path);
  }
  const std::string& path() const { return path_; }
  void Close();

  // The applet's registry calls. Each opens (and creates) root + key; a
  // root outside 0..3 or a key that cannot be opened fails the call.
  // Failures other than a missing value write one line to `log`. Waits for
  // a shell that holds the file end when `stop` is requested.
  bool SetValue(int32_t root, std::u16string_view key, std::u16string_view name, uint32_t type,
                std::string_view data, DebugLog& log, std::stop_token stop);
  struct Found {
    uint32_t type = 0;
    std::string data;
  };
  // Nothing when the value is missing, its data is larger than `limit`
  // bytes, or the call failed.
  std::optional<Found> QueryValue(int32_t root, std::u16string_view key, std::u16string_view name,
                                  size_t limit, DebugLog& log, std::stop_token stop);

 private:
  struct Call;
  bool Ready(DebugLog& log);
  void Fail(DebugLog& log, std::string_view what);
  // The key's id; with `make`, every missing key on its path is made.
  struct OpenedKey {
    enum Kind { Found, Missing, Failed } kind;
    int64_t id = 0;
  };
  OpenedKey OpenKey(int32_t root, std::u16string_view key, bool make, DebugLog& log);
  sqlite3_stmt* Prepare(const char* sql);

  std::string path_;
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;  // prepared once, finalized on close
  std::stop_token stop_;                   // the current call's, for the busy wait
};

}  // namespace zx

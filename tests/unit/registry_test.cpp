// The registry on real database files: names in any case (beyond ASCII),
// the byte images of both types, keys that reads make, the roots, files
// that are not a registry (garbage, another program's database, a damaged
// one), a read-only one, a shell that holds the file while the run stops or
// while another reads, and two processes writing at once.
#include "registry/registry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "vm/debug_log.h"
#include "vm/output.h"
#include "vm/value.h"

namespace zx {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

std::u16string FromNumber(int i) {
  return FromUtf8(std::to_string(i));
}

class RegistryTest : public ::testing::Test {
 protected:
  RegistryTest() {
    std::string pattern = (fs::temp_directory_path() / "zx-registry-XXXXXX").string();
    dir_ = mkdtemp(pattern.data()) ? pattern : std::string();
    db_ = dir_ / "reg.db";
    EXPECT_TRUE(log_.Open((dir_ / "debug.log").string(), err_));
    store_.SetPath(db_.string());
  }
  ~RegistryTest() override {
    store_.Close();
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  bool Set(int root, std::u16string_view key, std::u16string_view name, uint32_t type,
           std::string_view data) {
    return store_.SetValue(root, key, name, type, data, log_, {});
  }
  std::optional<RegistryStore::Found> Get(int root, std::u16string_view key,
                                          std::u16string_view name, size_t limit = 200) {
    return store_.QueryValue(root, key, name, limit, log_, {});
  }
  std::vector<std::string> LogLines() {
    std::ifstream in(dir_ / "debug.log");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  static std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // One column of the first row of an SQL query on the file, read by a
  // connection of the test's own.
  std::string Query(const std::string& sql) {
    sqlite3* db = nullptr;
    std::string out = "<error>";
    if (sqlite3_open_v2(db_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* s = nullptr;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK) {
        int rc = sqlite3_step(s);
        const unsigned char* text = rc == SQLITE_ROW ? sqlite3_column_text(s, 0) : nullptr;
        out = text ? reinterpret_cast<const char*>(text) : rc == SQLITE_DONE ? "<none>" : "<error>";
      }
      sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out;
  }

  fs::path dir_, db_;
  Output err_{2};
  DebugLog log_;
  RegistryStore store_;
};

// Written under one spelling, found under another exactly when the device
// took them for the same name: each UTF-16 unit in upper case, Unicode's
// simple mapping (no ß to SS, no expansions).
TEST_F(RegistryTest, NamesMatchInAnyCaseAsTheDeviceComparedThem) {
  struct Row {
    std::u16string written, read;
    bool same;
  };
  const Row rows[] = {
      {u"Count", u"COUNT", true},
      {u"count", u"Count", true},
      {u"Ärger", u"äRGER", true},
      {u"Σίσυφος", u"ΣΊΣΥΦΟΣ", true},
      {u"ς", u"σ", true},  // final and medial sigma share their upper case
      {u"straße", u"STRASSE", false},
      {u"Жук", u"жУК", true},
      {u"ǅ", u"Ǆ", true},
      {u"Ⅻ", u"ⅻ", true},  // number forms have case too
      {u"a", u"á", false},
      {u"x\u0301", u"X\u0301", true},
      {u"Count", u"Count ", false},
  };
  int n = 0;
  for (const Row& row : rows) {
    std::u16string key = u"Case\\K" + std::u16string(1, char16_t(u'a' + n++));
    SCOPED_TRACE(n);
    ASSERT_TRUE(Set(1, key + u"\\" + row.written, row.written, kRegDword, "\x2a\0\0\0"sv));
    std::optional<RegistryStore::Found> found = Get(1, key + u"\\" + row.read, row.read);
    EXPECT_EQ(found.has_value(), row.same);
  }
  // Stored as given: the spelling of the first write stays.
  ASSERT_TRUE(Set(1, u"Keep", u"MixedCase", kRegSz, std::string("a\0\0\0", 4)));
  ASSERT_TRUE(Set(1, u"KEEP", u"MIXEDCASE", kRegSz, std::string("b\0\0\0", 4)));
  EXPECT_EQ(Query("SELECT name || '/' || value FROM registry WHERE key = 'Keep'"), "MixedCase/b");
}

// Both types keep their byte images; a read of the other type sees the
// bytes; the read limits work on bytes.
TEST_F(RegistryTest, ValuesAreTheirByteImagesWithinTheReadLimits) {
  ASSERT_TRUE(Set(1, u"T", u"dword", kRegDword, std::string("\xff\xff\xff\xff", 4)));
  ASSERT_TRUE(Set(1, u"T", u"sz", kRegSz, std::string("h\0i\0\0\0", 6)));
  std::optional<RegistryStore::Found> d = Get(1, u"t", u"DWORD", 4);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->type, kRegDword);
  EXPECT_EQ(d->data, std::string("\xff\xff\xff\xff", 4));
  EXPECT_EQ(Query("SELECT value FROM registry WHERE name = 'dword'"), "-1");
  EXPECT_EQ(Query("SELECT value FROM registry WHERE name = 'sz'"), "hi");
  EXPECT_FALSE(Get(1, u"T", u"sz", 4)) << "6 bytes do not fit a 4-byte read";
  EXPECT_TRUE(Get(1, u"T", u"sz", 6));
  // Every byte value and the empty value round-trip.
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  ASSERT_TRUE(Set(1, u"T", u"all", 77, all));
  ASSERT_TRUE(Set(1, u"T", u"", kRegSz, ""));
  EXPECT_EQ(Get(1, u"T", u"all", 256)->data, all);
  EXPECT_EQ(Get(1, u"T", u"all", 256)->type, 77u);
  EXPECT_EQ(Get(1, u"T", u"")->data, "");
}

// A read opens its key as every call does: a missing key is left behind,
// empty. Paths: a trailing separator is the same key, an empty name (a
// leading or doubled separator) names none, the empty path is the root.
TEST_F(RegistryTest, KeysThatReadsMakeAndThePathRules) {
  EXPECT_FALSE(Get(1, u"Software\\Made\\By\\Read", u"v"));
  EXPECT_EQ(Query("SELECT count(*) FROM keys WHERE name = 'Read'"), "1");
  EXPECT_EQ(Query("SELECT count(*) FROM vals"), "0");
  ASSERT_TRUE(Set(1, u"A\\B\\", u"v", kRegDword, "\1\0\0\0"sv));
  EXPECT_TRUE(Get(1, u"a\\b", u"v"));
  EXPECT_FALSE(Set(1, u"\\A", u"v", kRegDword, "\1\0\0\0"sv));
  EXPECT_FALSE(Set(1, u"A\\\\B", u"v", kRegDword, "\1\0\0\0"sv));
  EXPECT_FALSE(Set(1, std::u16string(256, u'k'), u"v", kRegDword, "\1\0\0\0"sv));
  EXPECT_TRUE(Set(1, std::u16string(255, u'k'), u"v", kRegDword, "\1\0\0\0"sv));
  ASSERT_TRUE(Set(2, u"", u"top", kRegDword, "\2\0\0\0"sv));
  EXPECT_EQ(Query("SELECT root || '|' || key || '|' || value FROM registry WHERE name = 'top'"),
            "HKEY_LOCAL_MACHINE||2");
  // A name with half a surrogate pair is stored as given and found again.
  std::u16string odd = u"x\xD800y";
  ASSERT_TRUE(Set(1, odd, odd, kRegDword, "\3\0\0\0"sv));
  EXPECT_TRUE(Get(1, odd, odd));
  EXPECT_EQ(Query("SELECT hex(CAST(name AS BLOB)) FROM vals WHERE type = 4 AND data = x'03000000'"),
            "780000D87900");
  EXPECT_TRUE(LogLines().empty());
}

// Roots 0 to 3 are four different trees; any other number is no root and
// touches nothing, not even the file.
TEST_F(RegistryTest, FourRootsAndNoOther) {
  for (int root : {-1, 4, 1000}) {
    EXPECT_FALSE(Set(root, u"K", u"v", kRegDword, "\1\0\0\0"sv));
    EXPECT_FALSE(Get(root, u"K", u"v"));
  }
  EXPECT_FALSE(fs::exists(db_));
  for (int root = 0; root < 4; ++root)
    ASSERT_TRUE(
        Set(root, u"K", u"v", kRegDword, std::string(1, char('0' + root)) + std::string(3, '\0')));
  for (int root = 0; root < 4; ++root) EXPECT_EQ(Get(root, u"K", u"v")->data[0], '0' + root);
}

// A file that is no registry of zxshell: garbage, another program's
// database, an empty folder's name. Every call fails with one debug line
// and the file stays as it was, byte for byte.
TEST_F(RegistryTest, AFileThatIsNoRegistryIsLeftAsItIs) {
  std::string garbage(5000, 'x');
  {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ / "other.db").c_str(), &other), SQLITE_OK);
    sqlite3_exec(other, "CREATE TABLE mine(a); INSERT INTO mine VALUES(1);", nullptr, nullptr,
                 nullptr);
    sqlite3_close(other);
  }
  std::ofstream(dir_ / "garbage.db", std::ios::binary) << garbage;
  fs::create_directory(dir_ / "folder.db");
  for (const char* name : {"garbage.db", "other.db", "folder.db"}) {
    SCOPED_TRACE(name);
    fs::path file = dir_ / name;
    std::string before = fs::is_regular_file(file) ? Slurp(file) : "";
    store_.SetPath(file.string());
    size_t lines = LogLines().size();
    EXPECT_FALSE(Set(1, u"K", u"v", kRegDword, "\1\0\0\0"sv));
    EXPECT_FALSE(Get(1, u"K", u"v"));
    EXPECT_EQ(LogLines().size(), lines + 2);
    if (fs::is_regular_file(file)) {
      EXPECT_EQ(Slurp(file), before);
    }
    EXPECT_FALSE(fs::exists(dir_ / (std::string(name) + "-wal")));
  }
  EXPECT_NE(LogLines().front().find("garbage.db"), std::string::npos) << LogLines().front();
}

// A registry whose pages were damaged: calls fail, nothing crashes.
TEST_F(RegistryTest, ADamagedDatabaseFailsCalls) {
  for (int i = 0; i < 300; ++i)
    ASSERT_TRUE(Set(1, u"Many\\K" + std::u16string(1, char16_t(u'0' + i % 40)),
                    u"v" + std::u16string(1, char16_t(u'a' + i / 40)), kRegSz,
                    std::string(100, 'z')));
  store_.Close();
  // Checkpointed into the main file, then every page after the first
  // overwritten.
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(db_.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  std::string bytes = Slurp(db_);
  ASSERT_GT(bytes.size(), 8192u);
  for (size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  std::ofstream(db_, std::ios::binary) << bytes;
  EXPECT_FALSE(Get(1, u"Many\\K3", u"va"));
  EXPECT_FALSE(Set(1, u"Many\\K3", u"va", kRegDword, "\1\0\0\0"sv));
  EXPECT_FALSE(LogLines().empty());
}

// A file whose owner may not write it is read-only, whoever runs the
// shell (root too, which the system would let write): values that are
// there read, writes and reads that would make a key fail, and the file
// is unchanged.
TEST_F(RegistryTest, AReadOnlyFileIsReadAndNeverWritten) {
  ASSERT_TRUE(Set(1, u"K", u"v", kRegDword, "\7\0\0\0"sv));
  store_.Close();
  fs::permissions(db_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  std::string before = Slurp(db_);
  EXPECT_FALSE(Set(1, u"K", u"v", kRegDword, "\1\0\0\0"sv));
  std::optional<RegistryStore::Found> read = Get(1, u"K", u"v", 4);
  EXPECT_TRUE(read && read->data == std::string("\7\0\0\0", 4));
  EXPECT_FALSE(Get(1, u"New", u"v", 4));
  store_.Close();
  EXPECT_EQ(Slurp(db_), before);
  fs::permissions(db_, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_TRUE(Set(1, u"K", u"v", kRegDword, "\1\0\0\0"sv));
}

// Another process holds the file's write lock: a read of a value that is
// there neither waits for it nor fails; a read that must make its key
// waits as a write does, until the holder lets go.
TEST_F(RegistryTest, ReadsGoOnWhileAnotherProcessWrites) {
  ASSERT_TRUE(Set(1, u"Held", u"v", kRegDword, "\7\0\0\0"sv));
  int held[2], release[2];
  ASSERT_EQ(pipe(held), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(held[0]);
    close(release[1]);
    sqlite3* holder = nullptr;
    if (sqlite3_open(db_.c_str(), &holder) != SQLITE_OK ||
        sqlite3_exec(holder, "BEGIN EXCLUSIVE; UPDATE vals SET type = type", nullptr, nullptr,
                     nullptr) != SQLITE_OK)
      _exit(1);
    if (write(held[1], "h", 1) != 1) _exit(2);
    char c;
    if (read(release[0], &c, 1) != 0) _exit(3);  // until the test closes its end
    _exit(sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : 4);
  }
  close(held[1]);
  close(release[0]);
  char c = 0;
  ASSERT_EQ(read(held[0], &c, 1), 1) << "the holder has the lock";
  std::optional<RegistryStore::Found> read = Get(1, u"held", u"V", 4);
  EXPECT_TRUE(read && read->data == std::string("\7\0\0\0", 4)) << "the value, without a wait";
  EXPECT_EQ(Get(1, u"Held", u"missing", 4), std::nullopt);
  // A key to make waits for the lock; the holder lets go meanwhile.
  std::optional<RegistryStore::Found> made = RegistryStore::Found{};
  std::thread reader([&] { made = Get(1, u"Held\\New", u"v", 4); });
  close(release[1]);
  reader.join();
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  close(held[0]);
  EXPECT_EQ(made, std::nullopt);
  EXPECT_EQ(Query("SELECT count(*) FROM keys WHERE name = 'New'"), "1");
  EXPECT_TRUE(LogLines().empty()) << LogLines().front();
}

// Another shell holds the file in a transaction: a call waits for it, and
// the run's stop ends the wait; the call fails with its debug line.
TEST_F(RegistryTest, TheStopEndsAWaitForAnotherShell) {
  ASSERT_TRUE(Set(1, u"K", u"v", kRegDword, "\7\0\0\0"sv));
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(db_.c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::stop_source stop;
  std::optional<bool> wrote;
  std::thread applet([&] {
    wrote = store_.SetValue(1, u"K", u"v", kRegDword, "\1\0\0\0"sv, log_, stop.get_token());
  });
  stop.request_stop();
  applet.join();
  EXPECT_EQ(wrote, false);
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  EXPECT_EQ(Get(1, u"K", u"v", 4)->data, std::string("\7\0\0\0", 4));
  ASSERT_FALSE(LogLines().empty());
  EXPECT_NE(LogLines().back().find("cannot write"), std::string::npos) << LogLines().back();
}

// Two processes write into one new file at once, each its own values and
// each one value in turn: none is lost, the file is whole.
TEST_F(RegistryTest, TwoProcessesWriteAtOnce) {
  constexpr int kEach = 150;
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> children;
  for (int who = 0; who < 2; ++who) {
    pid_t pid = fork();
    if (pid == 0) {
      close(go[1]);
      char c;
      if (read(go[0], &c, 1) != 0) _exit(9);  // both start together
      DebugLog log;
      RegistryStore store;
      store.SetPath(db_.string());
      int failed = 0;
      for (int i = 0; i < kEach; ++i) {
        std::u16string name = u"p" + std::u16string(1, char16_t(u'0' + who)) + u"_" + FromNumber(i);
        std::string data = {char(i & 0xFF), char(who), 0, 0};
        if (!store.SetValue(1, u"Shared\\Key", name, kRegDword, data, log, {})) ++failed;
        if (!store.SetValue(1, u"Shared", u"last", kRegDword, data, log, {})) ++failed;
      }
      _exit(failed ? 1 : 0);
    }
    children.push_back(pid);
  }
  close(go[0]);
  close(go[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(Query("SELECT count(*) FROM registry WHERE key = 'Shared\\Key'"),
            std::to_string(2 * kEach));
  EXPECT_EQ(Query("PRAGMA integrity_check"), "ok");
  for (int who = 0; who < 2; ++who)
    for (int i : {0, kEach - 1})
      EXPECT_TRUE(Get(1, u"shared\\key",
                      u"P" + std::u16string(1, char16_t(u'0' + who)) + u"_" + FromNumber(i)));
}

}  // namespace
}  // namespace zx

// The files subsystem on its own, on real files in a scratch folder: the
// resolver against paths that try to leave the root (links swapped while
// it works included), names without regard to case, the share modes of the
// run's opens, read-only files, what is no regular file, the handle table,
// code page 1252 and the dialogs' lists; the builtins with real null
// strings.
#include "files/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "builtin_fixture.h"
#include "lib/code_page.h"

namespace zx {
namespace {

namespace fs = std::filesystem;

// A scratch folder with the device folder "device" inside it and a file
// "secret.txt" beside it, outside the root.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "zx-files-XXXXXX").string();
    base_ = mkdtemp(pattern.data()) ? pattern : std::string();
    fs::create_directories(device());
    Write(base_ / "secret.txt", "SECRET");
  }
  ~Scratch() {
    std::error_code ignored;
    fs::permissions(base_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(base_, ignored);
  }
  fs::path base() const { return base_; }
  fs::path device() const { return base_ / "device"; }
  static void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  fs::path base_;
};

std::string ReadAll(int fd) {
  std::string bytes;
  char buffer[256];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
  return bytes;
}

// ---------------------------------------------------------------- the resolver

class Resolver : public ::testing::Test {
 protected:
  Resolver() { EXPECT_TRUE(folder.SetRoot(scratch.device())); }
  // The bytes the applet path opens for reading, or nothing.
  std::optional<std::string> Contents(std::u16string_view path) {
    Fd fd(folder.Open(path, O_RDONLY));
    if (!fd.valid()) return std::nullopt;
    return ReadAll(fd.get());
  }
  Scratch scratch;
  DeviceFolder folder;
};

TEST_F(Resolver, NoPathLeavesTheRoot) {
  fs::path secret = scratch.base() / "secret.txt";
  Scratch::Write(scratch.device() / "in.txt", "in");
  fs::create_directories(scratch.device() / "sub");
  fs::create_symlink(secret, scratch.device() / "absolute");
  fs::create_symlink("../secret.txt", scratch.device() / "relative");
  fs::create_symlink("../../secret.txt", scratch.device() / "sub" / "deeper");
  fs::create_symlink(scratch.base(), scratch.device() / "outdir");
  fs::create_symlink("..", scratch.device() / "up");
  fs::create_symlink("/", scratch.device() / "slash");
  std::u16string hostSecret = FromUtf8(secret.string());
  const std::u16string attacks[] = {
      u"..\\secret.txt",
      u"../secret.txt",
      u"\\..\\secret.txt",
      u"sub\\..\\..\\secret.txt",
      u"sub/../../secret.txt",
      hostSecret,
      u"absolute",
      u"relative",
      u"sub\\deeper",
      u"outdir\\secret.txt",
      u"up\\secret.txt",
      u"slash" + hostSecret,
      u"\\\\..\\secret.txt",
      u"./../secret.txt",
      u"sub\\..\\..\\device\\..\\secret.txt",
  };
  for (const std::u16string& path : attacks) {
    SCOPED_TRACE(ToUtf8(path));
    EXPECT_EQ(Contents(path), std::nullopt);
    EXPECT_LT(folder.Open(path, O_WRONLY | O_CREAT, 0666), 0);
  }
  EXPECT_EQ(Scratch::Read(secret), "SECRET");
  // What stays inside works, ".." within the path included.
  EXPECT_EQ(Contents(u"in.txt"), "in");
  EXPECT_EQ(Contents(u"\\sub\\..\\in.txt"), "in");
  EXPECT_EQ(Contents(u"/./sub/../in.txt"), "in");
  fs::create_symlink("../in.txt", scratch.device() / "sub" / "back");
  EXPECT_EQ(Contents(u"sub\\back"), "in");
}

// A link that flips between a file inside and one outside while paths
// through it are opened: every open gets the inside file or fails, never
// the outside one, whichever moment the flip comes.
TEST_F(Resolver, ALinkSwappedDuringTheCallNeverLeadsOut) {
  Scratch::Write(scratch.device() / "inside.txt", "inside");
  fs::path link = scratch.device() / "link";
  fs::path in = scratch.device() / "link-in", out = scratch.device() / "link-out";
  fs::create_symlink("inside.txt", link);
  std::atomic<bool> done{false};
  std::thread flipper([&] {
    for (bool outside = true; !done; outside = !outside) {
      fs::path next = outside ? out : in;
      std::error_code ignored;
      fs::remove(next, ignored);
      fs::create_symlink(outside ? (scratch.base() / "secret.txt").string() : "inside.txt", next,
                         ignored);
      fs::rename(next, link, ignored);  // atomic: the link is always one or the other
    }
  });
  FileSystem files(folder);
  int inside = 0;
  for (int i = 0; i < 3000; ++i) {
    std::optional<std::string> got = Contents(i % 2 ? u"link" : u"LINK");
    if (got) {
      ASSERT_EQ(*got, "inside");
      ++inside;
    }
    FileHandle h = files.CreateFile(u"link", kGenericRead, 0, kOpenExisting);
    char buffer[16] = {};
    if (h.valid()) {
      ASSERT_EQ(std::string(buffer, h.Read(buffer, sizeof buffer)), "inside");
    }
  }
  done = true;
  flipper.join();
  EXPECT_GT(inside, 0);
  EXPECT_EQ(Scratch::Read(scratch.base() / "secret.txt"), "SECRET");
}

TEST_F(Resolver, NamesMatchWithoutRegardToCase) {
  Scratch::Write(scratch.device() / "Docs" / "ReadMe.TXT", "readme");
  Scratch::Write(scratch.device() / "Ärger.txt", "umlaut");
  EXPECT_EQ(Contents(u"docs\\readme.txt"), "readme");
  EXPECT_EQ(Contents(u"DOCS/README.TXT"), "readme");
  EXPECT_EQ(Contents(u"ärger.TXT"), "umlaut");
  EXPECT_EQ(Contents(u"docs\\readme.txt\\"), std::nullopt);  // not a folder
  // An exact match wins; among names that differ only in case the same
  // one is always taken.
  Scratch::Write(scratch.device() / "docs" / "readme.txt", "lower");
  EXPECT_EQ(Contents(u"docs\\readme.txt"), "lower");
  EXPECT_EQ(Contents(u"Docs\\ReadMe.TXT"), "readme");
  Scratch::Write(scratch.device() / "b" / "X", "upper");
  Scratch::Write(scratch.device() / "b" / "x", "lower");
  EXPECT_EQ(Contents(u"B\\x"), "lower");
  EXPECT_EQ(Contents(u"b\\X"), "upper");
  Scratch::Write(scratch.device() / "c" / "ab", "ab");
  Scratch::Write(scratch.device() / "c" / "AB", "AB");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Contents(u"c\\Ab"), "AB");  // first in byte order
  EXPECT_EQ(folder.DevicePath(u"DOCS\\readme.TXT"), u"\\Docs\\ReadMe.TXT");
  EXPECT_EQ(folder.DevicePath(u"docs\\README.TXT"), u"\\docs\\readme.txt");
  // A new name keeps the case the applet gave, in the folder as found.
  Fd made(folder.Open(u"DOCS\\New Name.Txt", O_WRONLY | O_CREAT, 0666));
  EXPECT_TRUE(made.valid());
  EXPECT_TRUE(fs::exists(scratch.device() / "Docs" / "New Name.Txt"));
  // A host name that is not UTF-8 is not taken for one the applet gives.
  Scratch::Write(scratch.device() / "bad\xff", "bad");
  EXPECT_EQ(Contents(u"BAD\uFFFD"), std::nullopt);
}

TEST_F(Resolver, OnlyRegularFilesOpenAndNothingWaits) {
  ASSERT_EQ(::mkfifo((scratch.device() / "pipe").c_str(), 0666), 0);
  fs::create_directories(scratch.device() / "dir");
  // A pipe nobody writes would hold a reader forever.
  EXPECT_LT(folder.Open(u"pipe", O_RDONLY), 0);
  EXPECT_LT(folder.Open(u"PIPE", O_RDWR), 0);
  EXPECT_LT(folder.Open(u"dir", O_RDONLY), 0);
  EXPECT_LT(folder.Open(u"", O_RDONLY), 0);
  EXPECT_GE(Fd(folder.Open(u"dir", O_RDONLY | O_DIRECTORY)).get(), 0);
  FileSystem files(folder);
  EXPECT_FALSE(files.CreateFile(u"pipe", kGenericRead, 0, kOpenExisting).valid());
  EXPECT_FALSE(files.CreateFile(u"pipe", 0, 0, kOpenExisting).valid());
  EXPECT_FALSE(files.CreateFile(u"dir", 0, 0, kOpenExisting).valid());
  EXPECT_EQ(files.GetFileAttributes(u"pipe"), kFileAttributeSystem);
}

TEST_F(Resolver, DeviceFormOfHostPaths) {
  std::string root = folder.rootPath();
  EXPECT_EQ(folder.FromHostPath(root), u"\\");
  EXPECT_EQ(folder.FromHostPath(root + "/a/b.txt"), u"\\a\\b.txt");
  EXPECT_EQ(folder.FromHostPath(root + "x/b.txt"), std::nullopt);
  EXPECT_EQ(folder.FromHostPath(scratch.base().string()), std::nullopt);
  EXPECT_EQ(folder.FromHostPath("/etc/passwd"), std::nullopt);
}

// ---------------------------------------------------------------- the platform's semantics

class FileSemantics : public Resolver {
 protected:
  FileSystem files{folder};
  fs::path At(const std::string& name) { return scratch.device() / name; }
};

TEST_F(FileSemantics, Dispositions) {
  struct Row {
    int32_t disposition;
    bool exists;
    bool opens;
    std::string after;  // the file's bytes after the open; "-" none
  };
  const Row rows[] = {
      {kCreateNew, false, true, ""},
      {kCreateNew, true, false, "old"},
      {kCreateAlways, false, true, ""},
      {kCreateAlways, true, true, ""},
      {kOpenExisting, false, false, "-"},
      {kOpenExisting, true, true, "old"},
      {kOpenAlways, false, true, ""},
      {kOpenAlways, true, true, "old"},
      {kTruncateExisting, false, false, "-"},
      {kTruncateExisting, true, true, ""},
      {0, true, false, "old"},
      {6, false, false, "-"},
      {-1, true, false, "old"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.disposition) + (row.exists ? " existing" : " missing"));
    fs::remove(At("f.txt"));
    if (row.exists) Scratch::Write(At("f.txt"), "old");
    FileHandle h = files.CreateFile(u"f.txt", kGenericRead | kGenericWrite, 0, row.disposition);
    EXPECT_EQ(h.valid(), row.opens);
    h.Close();
    EXPECT_EQ(fs::exists(At("f.txt")) ? Scratch::Read(At("f.txt")) : "-", row.after);
  }
  EXPECT_EQ(files.openCount(), 0u);
}

// An open that shares nothing and an open the run holds exclude each
// other; opens that share what the other does coexist.
TEST_F(FileSemantics, ShareModes) {
  Scratch::Write(At("held.txt"), "held");
  FileHandle held = files.CreateFile(u"held.txt", kGenericRead | kGenericWrite,
                                     kFileShareRead | kFileShareWrite, kOpenAlways);
  ASSERT_TRUE(held.valid());
  EXPECT_FALSE(files.CreateFile(u"held.txt", kGenericRead, 0, kOpenExisting).valid());
  EXPECT_FALSE(files.CreateFile(u"HELD.TXT", kGenericWrite, 0, kOpenAlways).valid());
  EXPECT_FALSE(files.CreateFile(u"held.txt", 0, 0, kOpenExisting).valid());
  EXPECT_FALSE(files.CreateFile(u"held.txt", kGenericRead, kFileShareRead, kOpenExisting).valid());
  EXPECT_TRUE(files
                  .CreateFile(u"held.txt", kGenericRead | kGenericWrite,
                              kFileShareRead | kFileShareWrite, kOpenExisting)
                  .valid());
  // Neither removed, renamed, copied from nor over while held.
  Scratch::Write(At("other.txt"), "other");
  EXPECT_FALSE(files.DeleteFile(u"held.txt"));
  EXPECT_FALSE(files.MoveFile(u"held.txt", u"moved.txt"));
  EXPECT_FALSE(files.CopyFile(u"held.txt", u"copy.txt", false));
  EXPECT_FALSE(files.CopyFile(u"other.txt", u"held.txt", false));
  EXPECT_EQ(Scratch::Read(At("held.txt")), "held");
  // The other way round: while an exclusive open is held, no other.
  FileHandle alone = files.CreateFile(u"other.txt", kGenericRead, 0, kOpenExisting);
  ASSERT_TRUE(alone.valid());
  EXPECT_FALSE(files
                   .CreateFile(u"other.txt", kGenericRead | kGenericWrite,
                               kFileShareRead | kFileShareWrite, kOpenExisting)
                   .valid());
  alone.Close();
  held.Close();
  EXPECT_TRUE(files.CreateFile(u"held.txt", kGenericRead, 0, kOpenExisting).valid());
  EXPECT_TRUE(files.MoveFile(u"held.txt", u"moved.txt"));
  EXPECT_TRUE(files.DeleteFile(u"moved.txt"));
  EXPECT_EQ(files.openCount(), 0u);
}

TEST_F(FileSemantics, ReadOnlyAndHiddenFiles) {
  Scratch::Write(At("ro.txt"), "ro");
  Scratch::Write(At(".both"), "both");
  Scratch::Write(At(".hidden"), "hidden");
  fs::create_directories(At("dir"));
  fs::create_directories(At(".git"));
  for (const char* name : {"ro.txt", ".both"}) ::chmod(At(name).c_str(), 0444);
  struct Row {
    std::u16string path;
    uint32_t attributes;
  };
  const Row rows[] = {
      {u"ro.txt", kFileAttributeReadonly},
      {u".both", kFileAttributeReadonly | kFileAttributeHidden},
      {u".hidden", kFileAttributeHidden},
      {u"dir", kFileAttributeDirectory},
      {u".git", kFileAttributeDirectory | kFileAttributeHidden},
      {u"\\", kFileAttributeDirectory},
      {u"missing", kInvalidFileAttributes},
      {u"", kInvalidFileAttributes},
  };
  for (const Row& row : rows) EXPECT_EQ(files.GetFileAttributes(row.path), row.attributes);
  // A read-only file is read, never written, emptied or removed, even by
  // a user the host would let.
  EXPECT_TRUE(files.CreateFile(u"ro.txt", kGenericRead, 0, kOpenExisting).valid());
  EXPECT_FALSE(files.CreateFile(u"ro.txt", kGenericWrite, 0, kOpenExisting).valid());
  EXPECT_FALSE(files.CreateFile(u"ro.txt", kGenericRead | kGenericWrite, 0, kCreateAlways).valid());
  EXPECT_FALSE(files.DeleteFile(u"ro.txt"));
  EXPECT_FALSE(files.CopyFile(u".hidden", u"ro.txt", false));
  EXPECT_EQ(Scratch::Read(At("ro.txt")), "ro");
  // A copy has its source's attributes.
  EXPECT_TRUE(files.CopyFile(u"ro.txt", u"copy.txt", true));
  EXPECT_EQ(files.GetFileAttributes(u"copy.txt"), kFileAttributeReadonly);
  // Renaming is no write.
  EXPECT_TRUE(files.MoveFile(u"ro.txt", u"renamed.txt"));
}

TEST_F(FileSemantics, FoldersAndRenames) {
  fs::create_directories(At("full/sub"));
  Scratch::Write(At("file.txt"), "file");
  EXPECT_FALSE(files.RemoveDirectory(u"full"));      // not empty
  EXPECT_FALSE(files.RemoveDirectory(u"file.txt"));  // not a folder
  EXPECT_FALSE(files.DeleteFile(u"full\\sub"));      // not a file
  EXPECT_FALSE(files.RemoveDirectory(u"\\"));        // the root stays
  EXPECT_FALSE(files.CreateDirectory(u"FULL"));      // exists, by case
  EXPECT_TRUE(files.RemoveDirectory(u"Full\\Sub"));
  EXPECT_TRUE(files.RemoveDirectory(u"full"));
  // A move never replaces, but may give a name another case.
  Scratch::Write(At("other.txt"), "other");
  EXPECT_FALSE(files.MoveFile(u"file.txt", u"OTHER.TXT"));
  EXPECT_FALSE(files.MoveFile(u"missing.txt", u"new.txt"));
  EXPECT_TRUE(files.MoveFile(u"file.txt", u"File.TXT"));
  EXPECT_EQ(Scratch::Read(At("File.TXT")), "file");
  EXPECT_FALSE(fs::exists(At("file.txt")));
  EXPECT_TRUE(files.CreateDirectory(u"box"));
  EXPECT_TRUE(files.MoveFile(u"File.TXT", u"BOX\\in.txt"));
  EXPECT_TRUE(files.MoveFile(u"box", u"crate"));  // folders move too
  EXPECT_EQ(Scratch::Read(At("crate/in.txt")), "file");
  // A copy leaves no trace of its making.
  EXPECT_TRUE(files.CopyFile(u"other.txt", u"crate\\in.txt", false));
  EXPECT_EQ(Scratch::Read(At("crate/in.txt")), "other");
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(At("crate"))) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST_F(FileSemantics, PositionsAreThirtyTwoBitsAndNeverNegative) {
  FileHandle h = files.CreateFile(u"p.bin", kGenericRead | kGenericWrite, 0, kCreateAlways);
  ASSERT_TRUE(h.valid());
  ASSERT_TRUE(h.Write("0123456789", 10));
  EXPECT_EQ(h.SetFilePointer(-11, kFileEnd), std::nullopt);
  EXPECT_EQ(h.SetFilePointer(0, kFileCurrent), 10u);  // unmoved
  EXPECT_EQ(h.SetFilePointer(-10, kFileEnd), 0u);
  EXPECT_EQ(h.SetFilePointer(5, 3), std::nullopt);
  EXPECT_EQ(h.SetFilePointer(INT32_MAX, kFileBegin), uint32_t{INT32_MAX});
  EXPECT_EQ(h.SetFilePointer(INT32_MAX, kFileCurrent), 0xFFFFFFFEu);
  EXPECT_EQ(h.SetFilePointer(1, kFileCurrent), std::nullopt);  // all bits set is failure
  EXPECT_EQ(h.SetFilePointer(4, kFileBegin), 4u);
  EXPECT_TRUE(h.SetEndOfFile());
  EXPECT_EQ(h.Size(), 4u);
  EXPECT_TRUE(h.Flush());
}

// ---------------------------------------------------------------- the table

TEST(FileTableNumbers, CountWhenFreeElseTheSmallestFree) {
  FileTable table;
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(table.Add(FileHandle(), 1), i);
  EXPECT_TRUE(table.Remove(1));
  EXPECT_TRUE(table.Remove(3));
  EXPECT_FALSE(table.Remove(3));
  // 0, 4 and 2 are open: the count 3 is free, then the count 4 is held
  // and the smallest free number is 1; then the count 5 is free.
  EXPECT_EQ(table.Add(FileHandle(), 1), 3);
  EXPECT_EQ(table.Add(FileHandle(), 0), 1);
  EXPECT_EQ(table.Add(FileHandle(), 0), 5);
  ASSERT_NE(table.Find(1), nullptr);
  EXPECT_EQ(table.Find(1)->textMode, 0);
  while (!table.full()) ASSERT_TRUE(table.Add(FileHandle(), 1));
  EXPECT_EQ(table.Add(FileHandle(), 1), std::nullopt);
  for (int32_t n = 0; n < FileTable::kCapacity; ++n) ASSERT_NE(table.Find(n), nullptr) << n;
}

// ---------------------------------------------------------------- code page and dialogs

TEST(CodePage1252, EveryByteReadsAndWritesBack) {
  for (int b = 0; b < 256; ++b) {
    std::u16string one(1, FromCodePage1252(static_cast<uint8_t>(b)));
    EXPECT_EQ(ToCodePage1252(one), std::string(1, static_cast<char>(b))) << b;
  }
  EXPECT_EQ(FromCodePage1252(0x80), u'\u20AC');
  EXPECT_EQ(FromCodePage1252(0x81), u'\u0081');
  EXPECT_EQ(ToCodePage1252(u"\u0100\xD83D\xDE00\xD800x"),
            "??"
            "?x");
}

TEST(DialogLists, BuiltAsTheDeviceBuiltThem) {
  using L = std::vector<FileFilter>;
  const FileFilter all{u"All Documents (*.*)", u"*.*"};
  struct Row {
    std::u16string filter;
    L list;
  };
  const Row rows[] = {
      {u"", L{all}},
      {u"A|*a", L{all}},  // fewer than five characters: no filter of the applet's
      {u"Text|*.txt", L{{u"Text", u"*.txt"}, all}},
      {u"T|*.t|B|*.b;*.c", L{{u"T", u"*.t"}, {u"B", u"*.b;*.c"}, all}},
      {u"Text|*.txt|", L{{u"Text", u"*.txt"}}},
      {u"Odd|*.o|Third", L{{u"Odd", u"*.o"}, {u"Third", all.description}, {u"*.*", u""}}},
      {u"|*.txt|", L{}},
  };
  for (const Row& row : rows) EXPECT_EQ(DialogFilters(row.filter), row.list) << ToUtf8(row.filter);
}

// ---------------------------------------------------------------- builtins

class FileBuiltins : public libtest::BuiltinFixture {
 protected:
  FileBuiltins() { EXPECT_TRUE(run.services.files.folder.SetRoot(scratch.device())); }
  Scratch scratch;
};

TEST_F(FileBuiltins, NullStringsAreTheirMessagesAndAVoid) {
  Scratch::Write(scratch.device() / "a.txt", "a");
  const Value null = StringValue(kNullText);
  struct Row {
    const char* name;
    std::vector<libtest::Arg> args;
  };
  const Row rows[] = {
      {"CopyFile", {null, u"a.txt", libtest::I(0)}},
      {"CopyFile", {u"b.txt", null, libtest::I(0)}},
      {"MoveFile", {null, u"a.txt"}},
      {"MoveFile", {u"b.txt", null}},
      {"CreateDirectory", {null}},
      {"RemoveDirectory", {null}},
      {"DeleteFile", {null}},
      {"CreateFile", {null, libtest::I(2)}},
      {"GetFileSize", {null}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Call(row.name, row.args).type, ValueType::Void);
  }
  // Null texts as paths that name nothing.
  Value read = Call("ReadFile", {null, libtest::I(4)});
  EXPECT_EQ(read.type, ValueType::Int);
  EXPECT_EQ(read.AsInt(), -1);
  EXPECT_EQ(Call("WriteFile", {null, u"x", libtest::I(2)}).AsInt(), -1);
  // A null text to write is the empty text.
  EXPECT_EQ(Call("WriteFile", {u"empty.txt", null, libtest::I(2)}).AsInt(), 1);
  EXPECT_EQ(fs::file_size(scratch.device() / "empty.txt"), 0u);
  EXPECT_EQ(Scratch::Read(scratch.device() / "a.txt"), "a");
  EXPECT_FALSE(fs::exists(scratch.device() / "b.txt"));
  EXPECT_TRUE(vm.running());
  Call("GetFileAttr", {null});
  EXPECT_FALSE(vm.running());
  EXPECT_EQ(run.console.boxes,
            (std::vector<std::string>{"ALERT: function getfileattr: missing file path"}));
}

TEST_F(FileBuiltins, DialogsGetTheListAndReturnTheChoice) {
  run.fileDialogs.chosen = u"\\notes.txt";
  EXPECT_EQ(Take(Call("OpenFileDlg", {u"Notes|*.txt"})), u"\\notes.txt");
  run.fileDialogs.chosen = u"";
  EXPECT_EQ(Take(Call("SaveFileDlg", {StringValue(kNullText)})), u"");
  ASSERT_EQ(run.fileDialogs.dialogs.size(), 2u);
  EXPECT_EQ(run.fileDialogs.dialogs[0].kind, FileDialogKind::Open);
  EXPECT_EQ(run.fileDialogs.dialogs[0].filters.size(), 2u);
  EXPECT_EQ(run.fileDialogs.dialogs[1].kind, FileDialogKind::Save);
  EXPECT_EQ(run.fileDialogs.dialogs[1].filters.size(), 1u);
  // Without a presentation (the shell is going) a dialog is cancelled.
  run.services.files.ui = nullptr;
  EXPECT_EQ(Take(Call("OpenFileDlg", {u""})), u"");
}

// A read larger than the heap allows: reported as every failed allocation,
// then the fatal error, and nothing is read.
TEST_F(FileBuiltins, AReadTheHeapCannotHoldIsFatal) {
  Scratch::Write(scratch.device() / "big.txt", std::string(4096, 'x'));
  Value h = Call("fileopen", {u"big.txt", libtest::I(0)});
  vm.heaps.InjectFailures(4);
  Value r = Call("fileread", {h, libtest::I(4096)});
  EXPECT_EQ(r.type, ValueType::Void);
  EXPECT_FALSE(vm.running());
  ASSERT_FALSE(run.console.boxes.empty());
  EXPECT_EQ(run.console.boxes.back(), "ALERT: Fail to Allocate memory for Read Buffer");
}

}  // namespace
}  // namespace zx

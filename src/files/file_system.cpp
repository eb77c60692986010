/*
 * Does the device's file work with POSIX calls on places the DeviceFolder has resolved. A
 * successful CreateFile enters the file's device, inode, access and share in a table under a
 * mutex, and closing the handle takes the entry out, so a FileSystem must outlive its valid
 * handles. Removals, moves and copies look in the same table before they touch a name. Copies are
 * built under a temporary name and renamed at the end.
 */
#include "files/file_system.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace zx {
namespace {

constexpr uint64_t kLargestPosition = 0xFFFFFFFE;  // all bits set is the failure value

// Only the owner's write bit counts: mode 0466 is read-only here although group and others may
// write.
bool ReadOnly(const struct stat& st) {
  return !(st.st_mode & S_IWUSR);
}

// renameat2 without replacing; where the host's file system cannot promise
// that, a hard link (which never replaces) and the old name's removal, or
// for a folder a look first.
bool RenameNoReplace(int fromDir, const char* from, int toDir, const char* to, bool folder) {
  if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return true;
  // These two errors are taken to mean that the flag or the call is not supported; any other, such
  // as EEXIST, is the final answer. Moving a folder into itself also gives EINVAL, and the
  // renameat below then fails the same way.
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (folder) {
    struct stat st;
    // Folders cannot be hard-linked, and a plain renameat would replace an empty folder, so the
    // name is looked up first.
    if (::fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      errno = EEXIST;
      return false;
    }
    return ::renameat(fromDir, from, toDir, to) == 0;
  }
  if (::linkat(fromDir, from, toDir, to, 0) != 0) return false;
  ::unlinkat(fromDir, from, 0);
  return true;
}

// The process id separates running processes and the counter separates calls within one, as in
// `.zx-copy-412-0`. A leftover file can still have the name, so the caller creates it with O_EXCL.
std::string CopyName() {
  static std::atomic<unsigned> counter{0};
  return ".zx-copy-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

// ---------------------------------------------------------------- FileHandle

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  // Without this test a self-assignment would close the file and drop its record.
  if (this != &other) {
    Close();
    fd_ = std::move(other.fd_);
    // The record stays in the table under the same id. Clearing the source's owner keeps its
    // destructor from removing a record that now belongs to this handle.
    owner_ = std::exchange(other.owner_, nullptr);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

// A second call does nothing to the table, because the first one clears the owner.
void FileHandle::Close() {
  if (owner_) owner_->Unregister(id_);
  owner_ = nullptr;
  id_ = 0;
  fd_.Reset();
}

std::optional<uint32_t> FileHandle::SetFilePointer(int32_t distance, int32_t method) {
  if (!valid()) return std::nullopt;
  int64_t base = 0;
  switch (method) {
    case kFileBegin:
      break;
    case kFileCurrent:
      base = ::lseek(fd_.get(), 0, SEEK_CUR);
      break;
    case kFileEnd: {
      std::optional<uint64_t> size = Size();
      base = size ? static_cast<int64_t>(*size) : -1;
      break;
    }
    default:
      errno = EINVAL;
      return std::nullopt;
  }
  // A negative base means that lseek or Size failed.
  if (base < 0) return std::nullopt;
  // The sum is made in 64 bits so that it can be checked before the file moves. With 100 bytes and
  // kFileEnd, -30 leads to 70, while -101 gives -1 and is refused.
  int64_t target = base + distance;
  if (target < 0 || static_cast<uint64_t>(target) > kLargestPosition) {
    errno = EINVAL;
    return std::nullopt;
  }
  if (::lseek(fd_.get(), target, SEEK_SET) < 0) return std::nullopt;
  return static_cast<uint32_t>(target);
}

bool FileHandle::SetEndOfFile() {
  if (!valid()) return false;
  off_t at = ::lseek(fd_.get(), 0, SEEK_CUR);
  // ftruncate leaves the position alone. At position 10 a file of 4 bytes grows to 10, and the gap
  // reads as zeros.
  return at >= 0 && ::ftruncate(fd_.get(), at) == 0;
}

int64_t FileHandle::Read(void* buffer, size_t count) {
  if (!valid()) return -1;
  auto* out = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd_.get(), out + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // Bytes already read take precedence over the error: the caller gets a short count, and -1
    // only when nothing was read.
    if (n < 0) return done ? static_cast<int64_t>(done) : -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

bool FileHandle::Write(const void* bytes, size_t count, size_t* written) {
  size_t done = 0;
  // On an invalid handle the loop is skipped, but `written` still gets 0. A count of 0 on a valid
  // handle succeeds without a write.
  bool ok = valid();
  const auto* in = static_cast<const unsigned char*>(bytes);
  while (ok && done < count) {
    ssize_t n = ::write(fd_.get(), in + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // A short write is followed by one that says why it stopped (a full
    // disk, a file-size limit), so only an error or no progress ends it.
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (written) *written = done;
  return ok;
}

bool FileHandle::Flush() {
  return valid() && ::fsync(fd_.get()) == 0;
}

std::optional<uint64_t> FileHandle::Size() const {
  struct stat st;
  // fstat also works on an O_PATH descriptor, so a handle opened with access 0 can tell its size.
  if (!valid() || ::fstat(fd_.get(), &st) != 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

// ---------------------------------------------------------------- the opens

bool FileSystem::Conflicts(dev_t dev, ino_t ino, uint32_t access, uint32_t share) const {
  // Tests one side's access against the other side's share, and is called both ways round below.
  // If the held open shares only reading, a new open for writing is excluded even when it shares
  // everything itself. kDeleteAccess is excluded by every share.
  auto excludes = [](uint32_t access, uint32_t share) {
    return ((access & kGenericRead) && !(share & kFileShareRead)) ||
           ((access & kGenericWrite) && !(share & kFileShareWrite)) || (access & kDeleteAccess);
  };
  std::lock_guard lock(mutex_);
  for (const auto& [id, held] : opens_) {
    // Device and inode identify the file, so two spellings or hard links of one file meet in the
    // same check.
    if (held.dev != dev || held.ino != ino) continue;
    // Each must allow what the other does; and share 0 means alone, so an
    // exclusive open and any other exclude each other whatever they ask.
    if (excludes(access, held.share) || excludes(held.access, share)) return true;
    if (share == 0 || held.share == 0) return true;
  }
  return false;
}

uint64_t FileSystem::Register(const Open& open) {
  std::lock_guard lock(mutex_);
  // Ids start at 1; 0 marks a handle without a record.
  uint64_t id = nextId_++;
  opens_.emplace(id, open);
  return id;
}

void FileSystem::Unregister(uint64_t id) {
  std::lock_guard lock(mutex_);
  opens_.erase(id);
}

size_t FileSystem::openCount() const {
  std::lock_guard lock(mutex_);
  return opens_.size();
}

// ---------------------------------------------------------------- CreateFileW

FileHandle FileSystem::CreateFile(std::u16string_view path, uint32_t access, uint32_t share,
                                  int32_t disposition) {
  FileHandle handle;
  bool write = access & kGenericWrite;
  int flags;
  switch (disposition) {
    case kCreateNew:
      flags = O_CREAT | O_EXCL;
      break;
    case kCreateAlways:
    case kOpenAlways:
      // O_TRUNC is not asked for with kCreateAlways, because it would empty the file before the
      // read-only and sharing checks below.
      flags = O_CREAT;
      break;
    case kOpenExisting:
      flags = 0;
      break;
    case kTruncateExisting:
      flags = 0;
      // Emptying needs write access, so without it this disposition fails like an unknown one.
      if (write) break;
      [[fallthrough]];
    default:
      errno = EINVAL;
      return handle;
  }
  bool read = access & kGenericRead;
  // Access 0 on an existing file needs no right to its contents, hence O_PATH. O_PATH cannot
  // create a file, so access 0 with a creating disposition opens for reading instead.
  if (read && write)
    flags |= O_RDWR;
  else if (write)
    flags |= O_WRONLY;
  else if (read)
    flags |= O_RDONLY;
  else if (flags == 0)
    flags = O_PATH;  // only to ask about the file
  else
    flags |= O_RDONLY;
  std::optional<DeviceFolder::Place> place = folder_.Locate(path);
  if (!place || place->isRoot()) {
    // Locate has set errno when it returns nothing; only the root needs an error of its own.
    if (place) errno = EISDIR;
    return handle;
  }
  Fd fd(folder_.Open(*place, flags, 0666));
  struct stat st;
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) return handle;
  // An O_PATH open is not limited to regular files by the folder's Open, so a folder can get this
  // far.
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
    return handle;
  }
  // The host lets a privileged process write such a file, so the device's rule is applied here.
  if (write && ReadOnly(st)) {
    errno = EACCES;
    return handle;
  }
  // Device and inode come from the open descriptor, so the check concerns the very file that was
  // opened. On a conflict the local Fd closes it.
  if (Conflicts(st.st_dev, st.st_ino, access, share)) {
    errno = EBUSY;
    return handle;
  }
  // Emptied only now that the open is allowed.
  if ((disposition == kCreateAlways || disposition == kTruncateExisting) &&
      ::ftruncate(fd.get(), 0) != 0)
    return handle;
  handle.fd_ = std::move(fd);
  handle.owner_ = this;
  handle.id_ = Register({st.st_dev, st.st_ino, access, share});
  return handle;
}

// ---------------------------------------------------------------- names

std::optional<DeviceFolder::Place> FileSystem::Removable(std::u16string_view path, Fd* parent,
                                                         struct stat* st) {
  std::optional<DeviceFolder::Place> place = folder_.Locate(path);
  if (!place) return std::nullopt;
  if (place->isRoot()) {
    errno = EBUSY;
    return std::nullopt;
  }
  if (!place->found) {
    errno = ENOENT;
    return std::nullopt;
  }
  *parent = Fd(folder_.OpenParent(*place));
  // The name is a view into a longer string, and the system calls need it ended by a null
  // character.
  std::string name(place->name());
  if (!parent->valid() || ::fstatat(parent->get(), name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0)
    return std::nullopt;
  // CreateFile registers regular files only, so other kinds have no record to meet. With
  // kDeleteAccess one open of the file is enough to refuse.
  if (S_ISREG(st->st_mode) && Conflicts(st->st_dev, st->st_ino, kDeleteAccess, 0)) {
    errno = EBUSY;
    return std::nullopt;
  }
  return place;
}

bool FileSystem::DeleteFile(std::u16string_view path) {
  Fd parent;
  struct stat st;
  std::optional<DeviceFolder::Place> place = Removable(path, &parent, &st);
  if (!place) return false;
  // A path that ends in a separator asks for a folder, so it does not delete a file of that name.
  if (S_ISDIR(st.st_mode) || place->folderOnly) {
    errno = EISDIR;
    return false;
  }
  // The host decides a removal by the rights on the folder, not on the file, so unlinkat alone
  // would remove a read-only file.
  if (S_ISREG(st.st_mode) && ReadOnly(st)) {
    errno = EACCES;
    return false;
  }
  return ::unlinkat(parent.get(), std::string(place->name()).c_str(), 0) == 0;
}

bool FileSystem::RemoveDirectory(std::u16string_view path) {
  Fd parent;
  struct stat st;
  std::optional<DeviceFolder::Place> place = Removable(path, &parent, &st);
  if (!place) return false;
  // Links are not followed here: a link to a folder counts as no folder and stays.
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  // With AT_REMOVEDIR the host itself refuses a folder that still has entries.
  return ::unlinkat(parent.get(), std::string(place->name()).c_str(), AT_REMOVEDIR) == 0;
}

bool FileSystem::CreateDirectory(std::u16string_view path) {
  std::optional<DeviceFolder::Place> place = folder_.Locate(path);
  if (!place) return false;
  // A match by case counts as existing: with `Data` present, `data` is refused although the host
  // could hold both.
  if (place->found || place->isRoot()) {
    errno = EEXIST;
    return false;
  }
  Fd parent(folder_.OpenParent(*place));
  return parent.valid() && ::mkdirat(parent.get(), std::string(place->name()).c_str(), 0777) == 0;
}

bool FileSystem::MoveFile(std::u16string_view src, std::u16string_view dest) {
  Fd fromDir;
  struct stat from;
  std::optional<DeviceFolder::Place> source = Removable(src, &fromDir, &from);
  if (!source) return false;
  std::optional<DeviceFolder::Place> target = folder_.Locate(dest);
  if (!target) return false;
  if (target->isRoot()) {
    errno = EEXIST;
    return false;
  }
  Fd toDir(folder_.OpenParent(*target));
  if (!toDir.valid()) return false;
  std::string toName(target->name());
  // Moving `Notes.txt` to `notes.txt` finds the old spelling as the target. It is the same inode
  // and the given name differs, so the rename goes to `notes.txt`. A move to the identical
  // spelling fails with EEXIST.
  if (target->found) {
    // Only a new spelling of the source's own name may take its place.
    struct stat existing;
    if (::fstatat(toDir.get(), toName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0 ||
        existing.st_dev != from.st_dev || existing.st_ino != from.st_ino ||
        target->givenName == toName) {
      errno = EEXIST;
      return false;
    }
    toName = target->givenName;
  }
  return RenameNoReplace(fromDir.get(), std::string(source->name()).c_str(), toDir.get(),
                         toName.c_str(), S_ISDIR(from.st_mode));
}

bool FileSystem::CopyFile(std::u16string_view src, std::u16string_view dest, bool failIfExists) {
  // The open stays registered while dest is checked, so copying a file onto itself without
  // `failIfExists` ends in EBUSY.
  FileHandle source = CreateFile(src, kGenericRead, kFileShareRead, kOpenExisting);
  if (!source.valid()) return false;
  struct stat from;
  if (::fstat(source.fd_.get(), &from) != 0) return false;

  std::optional<DeviceFolder::Place> target = folder_.Locate(dest);
  if (!target) return false;
  if (target->isRoot() || target->folderOnly) {
    errno = EISDIR;
    return false;
  }
  Fd dir(folder_.OpenParent(*target));
  if (!dir.valid()) return false;
  std::string name(target->name());
  struct stat existing;
  if (::fstatat(dir.get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    if (failIfExists) {
      errno = EEXIST;
      return false;
    }
    if (S_ISDIR(existing.st_mode) || ReadOnly(existing)) {
      errno = S_ISDIR(existing.st_mode) ? EISDIR : EACCES;
      return false;
    }
    // The destination is written alone, as an open for writing that
    // shares nothing.
    if (Conflicts(existing.st_dev, existing.st_ino, kGenericWrite, 0)) {
      errno = EBUSY;
      return false;
    }
  }

  std::string temporary;
  Fd copy;
  // Only a taken name is worth another try, with the next counter value. Mode 0600 keeps the
  // unfinished copy to its owner until fchmod sets the final mode.
  for (int attempt = 0; attempt < 16 && !copy.valid(); ++attempt) {
    temporary = CopyName();
    copy = Fd(::openat(dir.get(), temporary.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!copy.valid() && errno != EEXIST) return false;
  }
  if (!copy.valid()) return false;
  auto fail = [&] {
    // Closing and unlinking may change errno, and the caller needs the error that stopped the
    // copy.
    int saved = errno;
    copy.Reset();
    ::unlinkat(dir.get(), temporary.c_str(), 0);
    errno = saved;
    return false;
  };
  std::vector<unsigned char> buffer(64 * 1024);
  for (;;) {
    int64_t n = source.Read(buffer.data(), buffer.size());
    if (n < 0) return fail();
    if (n == 0) break;
    const unsigned char* at = buffer.data();
    // write may take less than it was given: if 40000 of 65536 bytes go out, the next round sends
    // the other 25536.
    for (size_t left = static_cast<size_t>(n); left > 0;) {
      ssize_t w = ::write(copy.get(), at, left);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        if (w == 0) errno = ENOSPC;
        return fail();
      }
      at += w;
      left -= static_cast<size_t>(w);
    }
  }
  // The copy has the source's attributes (a read-only source gives a
  // read-only copy).
  if (::fchmod(copy.get(), from.st_mode & 0777) != 0) return fail();
  copy.Reset();
  source.Close();
  // Dest may have appeared since the look above, so the rename itself must refuse to replace it.
  // Otherwise renameat swaps the finished copy in as one step.
  if (failIfExists) {
    if (!RenameNoReplace(dir.get(), temporary.c_str(), dir.get(), name.c_str(), false))
      return fail();
  } else if (::renameat(dir.get(), temporary.c_str(), dir.get(), name.c_str()) != 0) {
    return fail();
  }
  return true;
}

// ---------------------------------------------------------------- attributes

uint32_t FileSystem::GetFileAttributes(std::u16string_view path) {
  std::optional<DeviceFolder::Place> place = folder_.Locate(path);
  struct stat st;
  // Stat follows links, so a link to a folder is reported as a folder, although RemoveDirectory
  // refuses it.
  if (!place || !place->found || !folder_.Stat(*place, &st)) return kInvalidFileAttributes;
  uint32_t attributes = 0;
  if (S_ISDIR(st.st_mode))
    attributes |= kFileAttributeDirectory;
  else if (!S_ISREG(st.st_mode))
    attributes |= kFileAttributeSystem;
  if (ReadOnly(st)) attributes |= kFileAttributeReadonly;
  std::string_view name = place->name();
  if (!name.empty() && name.front() == '.') attributes |= kFileAttributeHidden;
  // The bits add up: a folder `.cache` with mode 0555 gives 0x10 + 0x1 + 0x2 = 0x13. A sum of 0 is
  // a plain writable file.
  return attributes ? attributes : kFileAttributeNormal;
}

}  // namespace zx

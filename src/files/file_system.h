// The device's file semantics over the host's: what the file builtins rely
// on of the device's file calls, written once. Opens take the device's
// access rights, share modes and creation dispositions; removing, renaming
// and copying keep the device's rules (a move never replaces, a copy may
// refuse an existing destination, a folder is removed only when empty, a
// file that the run holds open is neither removed nor renamed); attributes
// are the device's, made from the host file's type and mode.
//
// Every path goes through the DeviceFolder and so never leaves the root.
// Failures come back as the device reported them to the builtins: an
// invalid handle, false, or the invalid attributes; errno says why.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include "device/device_folder.h"

namespace zx {

// Access rights and share modes of an open.
inline constexpr uint32_t kGenericRead = 0x80000000;
inline constexpr uint32_t kGenericWrite = 0x40000000;
inline constexpr uint32_t kFileShareRead = 0x1;
inline constexpr uint32_t kFileShareWrite = 0x2;

// Creation dispositions; any other value fails.
inline constexpr int32_t kCreateNew = 1;
inline constexpr int32_t kCreateAlways = 2;
inline constexpr int32_t kOpenExisting = 3;
inline constexpr int32_t kOpenAlways = 4;
inline constexpr int32_t kTruncateExisting = 5;

// SetFilePointer's move methods.
inline constexpr int32_t kFileBegin = 0;
inline constexpr int32_t kFileCurrent = 1;
inline constexpr int32_t kFileEnd = 2;

// File attributes.
inline constexpr uint32_t kFileAttributeReadonly = 0x1;
inline constexpr uint32_t kFileAttributeHidden = 0x2;
inline constexpr uint32_t kFileAttributeSystem = 0x4;
inline constexpr uint32_t kFileAttributeDirectory = 0x10;
inline constexpr uint32_t kFileAttributeArchive = 0x20;
inline constexpr uint32_t kFileAttributeNormal = 0x80;
inline constexpr uint32_t kFileAttributeCompressed = 0x800;
inline constexpr uint32_t kInvalidFileAttributes = 0xFFFFFFFF;

class FileSystem;

// One open file: what CreateFileW returned. Default-made, or after a
// failed open, it is the invalid handle, on which every call fails.
// Closing it (or its end) releases its share of the file.
class FileHandle {
 public:
  FileHandle() = default;
  FileHandle(FileHandle&& other) noexcept { *this = std::move(other); }
  FileHandle& operator=(FileHandle&& other) noexcept;
  ~FileHandle() { Close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  bool valid() const { return fd_.valid(); }

  // SetFilePointer: moves by `distance` from the start, the current
  // position or the end (kFileBegin ...) and returns the new position;
  // nothing, and no move, for a position before the start or past 32 bits,
  // or another method.
  std::optional<uint32_t> SetFilePointer(int32_t distance, int32_t method);
  // SetEndOfFile: the file ends at the position (shorter or longer).
  bool SetEndOfFile();
  // ReadFile: up to `count` bytes from the position, which advances by
  // what was read; the number read (0 at the end), -1 on failure.
  int64_t Read(void* buffer, size_t count);
  // WriteFile: all `count` bytes at the position, or false. `written`
  // gets what reached the file either way (a full disk, a size limit).
  bool Write(const void* bytes, size_t count, size_t* written = nullptr);
  // FlushFileBuffers: what was written reaches the disk.
  bool Flush();
  // The file's length in bytes.
  std::optional<uint64_t> Size() const;
  void Close();

 private:
  friend class FileSystem;
  Fd fd_;
  FileSystem* owner_ = nullptr;
  uint64_t id_ = 0;  // its record among the run's opens
};

class FileSystem {
 public:
  explicit FileSystem(const DeviceFolder& folder) : folder_(folder) {}
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;

  // CreateFileW. `access` is kGenericRead and/or kGenericWrite, or 0 to
  // ask about an existing file only; `share` what other opens of the file
  // may do meanwhile. An open fails when it and an open the run holds
  // exclude each other, when it would write a read-only file, and when
  // the path is no regular file.
  FileHandle CreateFile(std::u16string_view path, uint32_t access, uint32_t share,
                        int32_t disposition);
  // CopyFileW: src to dest, failing when dest exists and `failIfExists`.
  // The copy is made beside dest and takes its name only when complete:
  // a copy that fails (a full disk) leaves dest as it was.
  bool CopyFile(std::u16string_view src, std::u16string_view dest, bool failIfExists);
  // MoveFileW: renames a file or folder; fails when dest exists (unless it
  // is src under another case of its name).
  bool MoveFile(std::u16string_view src, std::u16string_view dest);
  // DeleteFileW: a file only, not read-only, not held open.
  bool DeleteFile(std::u16string_view path);
  // CreateDirectoryW, RemoveDirectoryW (an empty folder only).
  bool CreateDirectory(std::u16string_view path);
  bool RemoveDirectory(std::u16string_view path);
  // GetFileAttributesW: kFileAttributeDirectory for a folder; read-only
  // when the owner may not write; hidden for a name that starts with a
  // dot; system for what is neither file nor folder (a pipe, a device);
  // kFileAttributeNormal alone for a plain file. kInvalidFileAttributes
  // when nothing is there.
  uint32_t GetFileAttributes(std::u16string_view path);

  // How many opens the run holds now.
  size_t openCount() const;

 private:
  friend class FileHandle;
  // An access right that no share mode grants: removing or renaming.
  static constexpr uint32_t kDeleteAccess = 0x10000;
  struct Open {
    dev_t dev;
    ino_t ino;
    uint32_t access;
    uint32_t share;
  };
  // Whether an open of the file with `access` and `share` and one the run
  // holds exclude each other.
  bool Conflicts(dev_t dev, ino_t ino, uint32_t access, uint32_t share) const;
  uint64_t Register(const Open& open);
  void Unregister(uint64_t id);
  // The place of an existing name that may be removed or renamed: found,
  // not the root, not held open. Fills `parent` and `st` (of the name
  // itself, links not followed).
  std::optional<DeviceFolder::Place> Removable(std::u16string_view path, Fd* parent,
                                               struct stat* st);

  const DeviceFolder& folder_;
  mutable std::mutex mutex_;
  std::map<uint64_t, Open> opens_;
  uint64_t nextId_ = 1;
};

}  // namespace zx

// The device's file system: a folder of the host (--root) below which every
// path an applet uses lies. One resolver for every subsystem that takes a
// path (files, bitmaps, sounds, launching): a path never leaves the root,
// whatever its "..", its absolute form or the symbolic links on its way.
//
// An applet path has `\` or `/` between its names; a leading separator
// names the root, and a path without one starts there too (the device has
// no current folder). "." is skipped and ".." goes back one name of the
// path itself, as the device's path rules did; a ".." above the root is
// refused. Names match without regard to case when no name matches
// exactly, as on the device; a name that matches none keeps the case the
// applet gave, so new files and folders get it.
//
// Confinement is the kernel's: every host path this class hands to the
// system is opened from the root's descriptor with openat2's
// RESOLVE_BENEATH, which refuses absolute links, ".." and links out of the
// root at the moment of the call, races included. Operations on a name
// (remove, rename, create a folder) work on the descriptor of the folder
// that holds it, opened that way, and on the single name inside it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace zx {

// An owned file descriptor, closed when it goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept;
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset();

 private:
  int fd_ = -1;
};

class DeviceFolder {
 public:
  DeviceFolder() = default;
  DeviceFolder(const DeviceFolder&) = delete;
  DeviceFolder& operator=(const DeviceFolder&) = delete;

  // The host folder (empty: the current directory). False when it cannot
  // be opened as a folder.
  bool SetRoot(const std::string& root);
  // The root as an absolute host path without links, for what shows the
  // host's folders to a person (the file dialogs); never used to confine.
  const std::string& rootPath() const { return rootPath_; }

  // Where an applet path leads: the host path below the root with the
  // names as they were found (or as given where none matched).
  struct Place {
    std::string relative;     // names joined by '/'; empty for the root itself
    size_t nameAt = 0;        // where the last name starts in `relative`
    bool found = false;       // the last name exists (exactly or by case)
    bool folderOnly = false;  // the path ended in a separator
    std::string givenName;    // the last name as the applet wrote it

    bool isRoot() const { return relative.empty(); }
    std::string_view parent() const {
      return std::string_view(relative).substr(0, nameAt ? nameAt - 1 : 0);
    }
    std::string_view name() const { return std::string_view(relative).substr(nameAt); }
  };
  // Nothing, with errno set, for an empty path (ENOENT), a ".." above the
  // root (EACCES) or before SetRoot (EBADF).
  std::optional<Place> Locate(std::u16string_view path) const;

  // Opens the file at an applet's path as open(2) would with `flags` and
  // `mode`, below the root and never outside it; -1 with errno set when it
  // cannot. Unless the flags ask for a folder or a bare path (O_DIRECTORY,
  // O_PATH), only a regular file opens: an open never waits on a pipe or
  // reaches a device.
  int Open(std::u16string_view path, int flags, mode_t mode = 0666) const;
  int Open(const Place& place, int flags, mode_t mode = 0666) const;
  // The folder that holds the place's last name, as a descriptor for the
  // *at calls on that one name (O_PATH); -1 with errno set.
  int OpenParent(const Place& place) const;
  // stat(2) of what the place names, links inside the root followed.
  bool Stat(const Place& place, struct stat* st) const;

  // The device form of an applet path that names an existing file or
  // folder: `\` before every name as found on the host ("\" for the root).
  std::optional<std::u16string> DevicePath(std::u16string_view path) const;
  // The same for a place, whether or not its last name exists.
  static std::u16string DevicePathOf(const Place& place);
  // The device form of an absolute host path without links (a person's
  // choice in a dialog), or nothing when it is not below the root.
  std::optional<std::u16string> FromHostPath(std::string_view hostPath) const;
  // The host path of a place, for showing it to a person.
  std::string HostPath(const Place& place) const;

 private:
  // openat2 from the root with RESOLVE_BENEATH; "" is the root itself.
  int OpenBeneath(std::string_view relative, int flags, mode_t mode) const;

  Fd root_;
  std::string rootPath_;
};

class BuiltinCall;

// The run's device folder, as a builtin of any folder that takes a path
// reaches it (defined where the shell wires the run).
const DeviceFolder& DeviceFolderOf(BuiltinCall& call);

// Whether two names are the same name on the device: equal, or equal when
// every character is taken in upper case.
bool SameDeviceName(std::u16string_view a, std::u16string_view b);

}  // namespace zx

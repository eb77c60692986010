// The device's file system: a folder of the host (--root) below which every
// path an applet uses lies. One resolver for every subsystem that takes a
// path (files, bitmaps, sounds, launching): a path never leaves the root,
// whatever its "..", its absolute form or the symbolic links on its way.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace zx {

class DeviceFolder {
 public:
  DeviceFolder() = default;
  ~DeviceFolder();
  DeviceFolder(const DeviceFolder&) = delete;
  DeviceFolder& operator=(const DeviceFolder&) = delete;

  // The host folder (empty: the current directory). False when it cannot
  // be opened as a folder.
  bool SetRoot(const std::string& root);

  // Opens the file at an applet's path (`\` or `/` between names, a leading
  // separator for the root) as open(2) would with `flags` and `mode`, below
  // the root and never outside it; -1 with errno set when it cannot.
  int Open(std::u16string_view path, int flags, mode_t mode = 0666) const;

 private:
  int rootFd_ = -1;
};

}  // namespace zx

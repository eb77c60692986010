/*
 * Holds one host folder as a descriptor and resolves applet paths against it, so until SetRoot has
 * succeeded Open fails with EBADF.
 */
#include "files/device_folder.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "vm/value.h"

namespace zx {

DeviceFolder::~DeviceFolder() {
  if (rootFd_ >= 0) ::close(rootFd_);
}

bool DeviceFolder::SetRoot(const std::string& root) {
  int fd = ::open(root.empty() ? "." : root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // The old root is closed only once the new one is open, so a failed call leaves the previous
  // root in use.
  if (rootFd_ >= 0) ::close(rootFd_);
  rootFd_ = fd;
  return true;
}

int DeviceFolder::Open(std::u16string_view path, int flags, mode_t mode) const {
  if (rootFd_ < 0) {
    errno = EBADF;
    return -1;
  }
  std::string relative = ToUtf8(path);
  for (char& c : relative)
    if (c == '\\') c = '/';
  size_t start = relative.find_first_not_of('/');
  // RESOLVE_BENEATH refuses absolute paths, so leading separators go: `\dir\a` becomes `dir/a`,
  // while an empty path or `\` alone becomes ".", the root itself.
  relative = start == std::string::npos ? "." : relative.substr(start);
  // The kernel keeps the walk below the root, "..", absolute links and
  // races included.
  open_how how{};
  how.flags = static_cast<uint64_t>(flags) | O_CLOEXEC;
  how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  long fd = ::syscall(SYS_openat2, rootFd_, relative.c_str(), &how, sizeof how);
  return static_cast<int>(fd);
}

}  // namespace zx

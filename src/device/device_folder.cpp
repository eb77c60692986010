#include "device/device_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "vm/unicode_case.h"
#include "vm/value.h"

namespace zx {
namespace {

bool IsSeparator(char16_t c) {
  return c == u'\\' || c == u'/';
}

// A host name the device can name: valid UTF-8 (names that are not never
// match a name an applet gives by case).
bool ValidUtf8Name(std::string_view name) {
  return ToUtf8(FromUtf8(name)) == name;
}

std::string Joined(const std::string& relative, std::string_view name) {
  return relative.empty() ? std::string(name) : relative + "/" + std::string(name);
}

}  // namespace

bool SameDeviceName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && UpperUnit(a[i]) != UpperUnit(b[i])) return false;
  return true;
}

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    Reset();
    fd_ = other.Release();
  }
  return *this;
}

void Fd::Reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool DeviceFolder::SetRoot(const std::string& root) {
  std::string path = root.empty() ? "." : root;
  Fd fd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return false;
  // Only for showing the folder to a person; the descriptor confines.
  char* resolved = ::realpath(path.c_str(), nullptr);
  rootPath_ = resolved ? resolved : path;
  ::free(resolved);
  root_ = std::move(fd);
  return true;
}

int DeviceFolder::OpenBeneath(std::string_view relative, int flags, mode_t mode) const {
  if (!root_.valid()) {
    errno = EBADF;
    return -1;
  }
  std::string path = relative.empty() ? "." : std::string(relative);
  open_how how{};
  how.flags = static_cast<uint64_t>(flags) | O_CLOEXEC;
  // O_TMPFILE shares its bits with O_DIRECTORY: only the whole of it makes
  // a file.
  how.mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode : 0;
  // The kernel keeps the walk below the root: "..", absolute links, links
  // out of it and races with whoever changes the folders meanwhile.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  // The kernel asks for a retry when a rename elsewhere raced with a ".."
  // inside a link; a few are plenty, and then the open fails.
  long fd = -1;
  for (int attempt = 0; attempt < 8; ++attempt) {
    fd = ::syscall(SYS_openat2, root_.get(), path.c_str(), &how, sizeof how);
    if (fd >= 0 || errno != EAGAIN) break;
  }
  return static_cast<int>(fd);
}

std::optional<DeviceFolder::Place> DeviceFolder::Locate(std::u16string_view path) const {
  if (!root_.valid()) {
    errno = EBADF;
    return std::nullopt;
  }
  if (path.empty()) {
    errno = ENOENT;
    return std::nullopt;
  }
  // The names of the path, "." and ".." taken as the device took them.
  std::vector<std::string> names;
  size_t at = 0;
  while (at < path.size()) {
    size_t end = at;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::u16string_view name = path.substr(at, end - at);
    if (name == u"..") {
      if (names.empty()) {
        errno = EACCES;
        return std::nullopt;
      }
      names.pop_back();
    } else if (!name.empty() && name != u".") {
      names.push_back(ToUtf8(name));
    }
    at = end + 1;
  }
  Place place;
  place.folderOnly = IsSeparator(path.back());
  if (names.empty()) {
    place.found = true;
    return place;
  }

  place.givenName = names.back();
  auto finish = [&](std::string relative, bool found) {
    place.relative = std::move(relative);
    size_t slash = place.relative.rfind('/');
    place.nameAt = slash == std::string::npos ? 0 : slash + 1;
    place.found = found;
    return place;
  };

  std::string exact;
  for (const std::string& name : names) exact = Joined(exact, name);
  if (Fd probe(OpenBeneath(exact, O_PATH, 0)); probe.valid()) return finish(exact, true);

  // Some name differs from the host's in case, or does not exist: walk the
  // folders and take, for each name, the host's own spelling.
  std::string relative;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    Fd folder(OpenBeneath(relative, O_RDONLY | O_DIRECTORY, 0));
    struct stat st;
    if (!folder.valid()) {
      // Nothing below a missing folder can match: the rest as given.
      for (size_t j = i; j < names.size(); ++j) relative = Joined(relative, names[j]);
      return finish(relative, false);
    }
    if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      relative = Joined(relative, name);
      continue;
    }
    // The first match in byte order, so that the choice among names that
    // differ only in case is always the same.
    std::u16string wanted = FromUtf8(name);
    std::optional<std::string> match;
    if (DIR* dir = ::fdopendir(folder.get())) {
      folder.Release();
      while (const dirent* entry = ::readdir(dir)) {
        std::string_view host = entry->d_name;
        if (host == "." || host == ".." || (match && host >= *match)) continue;
        if (SameDeviceName(FromUtf8(host), wanted) && ValidUtf8Name(host))
          match = std::string(host);
      }
      ::closedir(dir);
    }
    if (!match) {
      for (size_t j = i; j < names.size(); ++j) relative = Joined(relative, names[j]);
      return finish(relative, false);
    }
    relative = Joined(relative, *match);
  }
  return finish(relative, true);
}

int DeviceFolder::Open(const Place& place, int flags, mode_t mode) const {
  std::string relative = place.relative;
  // A path that ended in a separator names a folder only.
  if (place.folderOnly && !relative.empty()) relative += '/';
  if (flags & (O_PATH | O_DIRECTORY)) return OpenBeneath(relative, flags, mode);
  Fd fd(OpenBeneath(relative, flags | O_NONBLOCK | O_NOCTTY, mode));
  if (!fd.valid()) return -1;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
    return -1;
  }
  if (!(flags & O_NONBLOCK)) ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd.Release();
}

int DeviceFolder::Open(std::u16string_view path, int flags, mode_t mode) const {
  std::optional<Place> place = Locate(path);
  return place ? Open(*place, flags, mode) : -1;
}

int DeviceFolder::OpenParent(const Place& place) const {
  return OpenBeneath(place.parent(), O_PATH | O_DIRECTORY, 0);
}

bool DeviceFolder::Stat(const Place& place, struct stat* st) const {
  Fd fd(Open(place, O_PATH));
  return fd.valid() && ::fstat(fd.get(), st) == 0;
}

std::optional<std::u16string> DeviceFolder::DevicePath(std::u16string_view path) const {
  std::optional<Place> place = Locate(path);
  struct stat st;
  if (!place || !place->found || !Stat(*place, &st)) return std::nullopt;
  return DevicePathOf(*place);
}

std::u16string DeviceFolder::DevicePathOf(const Place& place) {
  std::u16string device = u"\\" + FromUtf8(place.relative);
  for (char16_t& c : device)
    if (c == u'/') c = u'\\';
  return device;
}

std::optional<std::u16string> DeviceFolder::FromHostPath(std::string_view hostPath) const {
  if (rootPath_.empty()) return std::nullopt;
  std::string_view root = rootPath_;
  if (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
  if (hostPath == root) return u"\\";
  std::string_view prefix = root == "/" ? std::string_view() : root;
  if (hostPath.substr(0, prefix.size()) != prefix || hostPath.size() <= prefix.size() + 1 ||
      hostPath[prefix.size()] != '/')
    return std::nullopt;
  std::u16string device = FromUtf8(hostPath.substr(prefix.size()));
  for (char16_t& c : device)
    if (c == u'/') c = u'\\';
  return device;
}

std::string DeviceFolder::HostPath(const Place& place) const {
  if (place.relative.empty()) return rootPath_;
  return rootPath_ == "/" ? "/" + place.relative : rootPath_ + "/" + place.relative;
}

}  // namespace zx

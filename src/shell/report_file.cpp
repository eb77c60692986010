#include "shell/report_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zx {

ReportFile::~ReportFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool ReportFile::Create(const std::string& path, std::string_view what, std::string* error) {
  path_ = path;
  what_ = std::string(what);
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    *error = "cannot write " + what_ + " '" + path + "': " + std::strerror(errno);
    return false;
  }
  return true;
}

void ReportFile::Append(std::string_view bytes) {
  while (fd_ >= 0 && reason_.empty() && !bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A short write is followed by one that says why it stopped, so only
    // an error or no progress ends it.
    if (n <= 0) {
      reason_ = std::strerror(n == 0 ? ENOSPC : errno);
      break;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

bool ReportFile::Close(std::string* error) {
  if (fd_ < 0) return reason_.empty();
  int fd = fd_;
  fd_ = -1;
  // A disk that fills while the data waits in the cache says so here.
  if (reason_.empty() && ::fsync(fd) != 0 && errno != EINVAL) reason_ = std::strerror(errno);
  if (::close(fd) != 0 && reason_.empty() && errno != EINTR) reason_ = std::strerror(errno);
  if (reason_.empty()) return true;
  *error = "cannot write " + what_ + " '" + path_ + "': " + reason_;
  return false;
}

}  // namespace zx

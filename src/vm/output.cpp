/*
 * Sends bytes to a descriptor piece by piece, waiting in poll for room or for a signal on the stop
 * descriptor. The mutex is held for a whole Write, so concurrent texts do not mix. An error sets
 * broken_, and from then on a nonempty write returns false at once.
 */
#include "vm/output.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zx {

Output::~Output() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

bool Output::Write(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  while (!bytes.empty() && !broken_) {
    int stop = stopFd_.load();
    pollfd fds[2] = {{fd_, POLLOUT, 0}, {stop, POLLIN, 0}};
    int ready = ::poll(fds, stop >= 0 ? 2 : 1, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      broken_ = true;
      break;
    }
    if (fds[0].revents & (POLLERR | POLLNVAL)) {
      broken_ = true;
      break;
    }
    // Room comes first: a stopped run still writes what fits.
    if (!(fds[0].revents & (POLLOUT | POLLHUP))) {
      if (fds[1].revents) return false;
      continue;
    }
    // POLLOUT on a pipe means that PIPE_BUF bytes fit, so a larger write could block where a stop
    // would go unseen.
    ssize_t n = ::write(fd_, bytes.data(), std::min<size_t>(bytes.size(), PIPE_BUF));
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      broken_ = true;
      break;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return bytes.empty();
}

}  // namespace zx

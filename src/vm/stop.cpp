/*
 * Signals a stop through both an eventfd and a stop source, the descriptor first, so callbacks
 * already find it readable.
 */
#include "vm/stop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace zx {

StopSignal::StopSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

StopSignal::~StopSignal() {
  if (fd_ >= 0) ::close(fd_);
}

void StopSignal::Request() {
  if (fd_ >= 0) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(fd_, &one, sizeof one);
  }
  source_.request_stop();
}

}  // namespace zx

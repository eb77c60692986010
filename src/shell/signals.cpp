#include "shell/signals.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace zx {
namespace {

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // The terminal went away: the applet's files are flushed and closed as
  // for any other close. SIGQUIT keeps its own meaning (Ctrl-\ ends a
  // shell at once with a core dump, for a person who wants to see where
  // it hung).
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

void BlockStopSignals() {
  sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

SignalWatcher::SignalWatcher() {
  sigset_t set = StopSignals();
  signalFd_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (signalFd_ >= 0 && wakeFd_ >= 0) thread_ = std::thread([this] { Run(); });
}

SignalWatcher::~SignalWatcher() {
  if (thread_.joinable()) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    thread_.join();
  }
  if (signalFd_ >= 0) ::close(signalFd_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void SignalWatcher::Deliver() {
  std::lock_guard lock(mutex_);
  if (handler_)
    handler_();
  else
    pending_ = true;
}

void SignalWatcher::OnSignal(std::function<void()> handler) {
  // Under the lock that a running handler holds too: once this returns, the
  // old handler is neither running nor called again.
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
  // A remembered signal runs the handler here, on the caller's thread. As the mutex is held, a
  // handler must not call OnSignal itself.
  if (handler_ && pending_) {
    pending_ = false;
    handler_();
  }
}

void SignalWatcher::Run() {
  for (;;) {
    pollfd fds[2] = {{signalFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Looked at first, so the end of the watcher wins over a signal that came with it.
    if (fds[1].revents) return;
    signalfd_siginfo info;
    // Signals read in one go, such as SIGINT with SIGTERM, lead to a single call.
    bool got = false;
    while (::read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) got = true;
    if (!got) continue;
    std::lock_guard lock(mutex_);
    if (handler_)
      handler_();
    else
      pending_ = true;
  }
}

}  // namespace zx

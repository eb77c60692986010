/*
 * Carries SIGINT and SIGTERM from a signal handler to a callback in the Qt event loop. The handler
 * writes a byte into a pipe held in file-level variables, and the notifier empties the pipe and
 * runs the callback. The destructor puts the former signal actions back.
 */
#include "shell/signal_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace zx {
namespace {

// One shell per process, so one pipe: the handler cannot take a context.
std::atomic<int> gWriteEnd{-1};
int gReadEnd = -1;

void OnSignal(int) {
  int saved = errno;
  int fd = gWriteEnd.load();
  if (fd >= 0) {
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(fd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

SignalPipe::SignalPipe(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
  int fds[2];
  // `notifier_` stays null here, which tells the destructor that no signal action was replaced.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  gReadEnd = fds[0];
  gWriteEnd.store(fds[1]);
  notifier_ = std::make_unique<QSocketNotifier>(gReadEnd, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
    char bytes[16];
    // Reads until the pipe is empty, so several signals may end in one callback.
    while (::read(gReadEnd, bytes, sizeof bytes) > 0) {
    }
    if (onSignal_) onSignal_();
  });
  struct sigaction action = {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &oldInt_);
  sigaction(SIGTERM, &action, &oldTerm_);
}

SignalPipe::~SignalPipe() {
  if (!notifier_) return;
  // The former actions return before the pipe closes, so that later signals no longer come to
  // OnSignal.
  sigaction(SIGINT, &oldInt_, nullptr);
  sigaction(SIGTERM, &oldTerm_, nullptr);
  notifier_.reset();
  int writeEnd = gWriteEnd.exchange(-1);
  ::close(writeEnd);
  ::close(gReadEnd);
  gReadEnd = -1;
}

}  // namespace zx

// SIGINT and SIGTERM as an ordinary event of the UI thread: the handler only
// writes a byte into a pipe, and a socket notifier on the pipe's other end
// calls back in the event loop (also in every modal loop nested in it).
#pragma once

#include <signal.h>

#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace zx {

class SignalPipe {
 public:
  explicit SignalPipe(std::function<void()> onSignal);
  ~SignalPipe();
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

 private:
  std::function<void()> onSignal_;
  std::unique_ptr<QSocketNotifier> notifier_;
  struct sigaction oldInt_ = {};
  struct sigaction oldTerm_ = {};
};

}  // namespace zx

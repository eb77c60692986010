// SIGINT, SIGTERM and SIGHUP close the shell as its close button does,
// whenever they come. They are blocked before any thread starts (every thread
// inherits the mask, so none is ever interrupted by them), and one thread
// of their own takes them from a signal descriptor and calls back: a signal
// that comes early waits, blocked, until the watcher takes it.
#pragma once

#include <functional>
#include <mutex>
#include <thread>

namespace zx {

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread: the first thing main()
// does.
void BlockStopSignals();

class SignalWatcher {
 public:
  SignalWatcher();
  ~SignalWatcher();
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

  // What a signal does from now on (on the watcher's thread; it must not
  // block). A signal that came while there was none is handed to it at
  // once. Null: signals are only remembered.
  void OnSignal(std::function<void()> handler);
  // A close that the program itself asks for (a debugger's client
  // disconnects), handled as a signal is: at once, or when a handler is set.
  void Deliver();

 private:
  void Run();

  int signalFd_ = -1;
  int wakeFd_ = -1;
  std::mutex mutex_;
  std::function<void()> handler_;
  bool pending_ = false;
  std::thread thread_;
};

}  // namespace zx

// The stop of one run. The stop protocol requests it; every wait of the
// applet thread (an event, a dialog, console input, console output to a
// full pipe, a request to the UI thread, ...) registers with it and ends
// then, so that a stopping run is never held up by a wait.
//
// Waits on a condition register through the token (std::stop_callback, or
// std::condition_variable_any's waits that take one); waits in poll() add
// the descriptor, which becomes readable when the stop is requested.
#pragma once

#include <stop_token>

namespace zx {

class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // Idempotent; any thread. Runs the registered callbacks on the calling
  // thread.
  void Request();
  bool requested() const { return source_.stop_requested(); }
  std::stop_token token() const { return source_.get_token(); }
  // Readable from the moment the stop is requested; -1 if the system gave
  // no descriptor (poll() waits then rely on their own timeouts).
  int fd() const { return fd_; }

 private:
  std::stop_source source_;
  int fd_ = -1;
};

}  // namespace zx

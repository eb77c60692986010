// Bytes to a file descriptor (standard output, standard error, a log file)
// for threads that must stay stoppable: a write waits for room in poll(),
// beside the run's stop descriptor, and gives up once the run stops while
// the descriptor still has no room (a pipe nobody reads). Each write goes
// out whole, in chunks no larger than PIPE_BUF, which a descriptor that
// poll() calls writable takes without blocking.
#pragma once

#include <atomic>
#include <mutex>
#include <string_view>

namespace zx {

class Output {
 public:
  // `owned`: the descriptor is closed with the object.
  explicit Output(int fd, bool owned = false) : fd_(fd), owned_(owned) {}
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // The stop descriptor of the run (StopSignal::fd()); -1: none yet.
  void SetStopFd(int fd) { stopFd_.store(fd); }
  // False when the run stopped first or the descriptor failed; what was
  // not written is dropped. Writes of several threads never interleave.
  bool Write(std::string_view bytes);
  int fd() const { return fd_; }

 private:
  const int fd_;
  const bool owned_;
  std::atomic<int> stopFd_{-1};
  std::mutex mutex_;
  bool broken_ = false;
};

}  // namespace zx

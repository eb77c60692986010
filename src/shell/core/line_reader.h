// Lines from a file descriptor (standard input in console mode) for a
// thread that must stay stoppable while it waits: Cancel() from any thread
// ends the current wait and every later one.
#pragma once

#include <atomic>
#include <string>

namespace zx {

class LineReader {
 public:
  explicit LineReader(int fd);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  enum class Result { Line, End, Cancelled };
  // One line without its line end (LF or CR LF). A last line without a
  // line end still counts; after it comes End.
  Result ReadLine(std::string* line);
  void Cancel();

 private:
  bool TakeLine(std::string* line);

  int fd_;
  int wake_[2] = {-1, -1};
  std::string buffer_;
  bool eof_ = false;
  std::atomic<bool> cancelled_{false};
};

}  // namespace zx

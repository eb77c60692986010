// Lines from a file descriptor (standard input in console mode) for a
// thread that must stay stoppable while it waits: a read ends when the
// run's stop descriptor becomes readable.
#pragma once

#include <string>

namespace zx {

class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  enum class Result { Line, End, Cancelled };
  // One line without its line end (LF or CR LF). A last line without a
  // line end still counts; after it comes End. Cancelled once `stopFd`
  // (-1: none) is readable and no whole line is waiting.
  Result ReadLine(std::string* line, int stopFd);

 private:
  bool TakeLine(std::string* line);

  int fd_;
  std::string buffer_;
  bool eof_ = false;
};

}  // namespace zx

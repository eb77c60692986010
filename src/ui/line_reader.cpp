/*
 * Gathers bytes in buffer_ and cuts lines from it, polling only when no line is ready. Bytes after
 * a returned line stay for the next call. Errors set eof_, so what is buffered still comes out
 * before End.
 */
#include "ui/line_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace zx {

bool LineReader::TakeLine(std::string* line) {
  size_t eol = buffer_.find('\n');
  if (eol == std::string::npos) {
    if (!eof_ || buffer_.empty()) return false;
    eol = buffer_.size();  // the last line had no line end
  }
  *line = buffer_.substr(0, eol);
  // For an unterminated last line the count exceeds the size by one; erase clamps it.
  buffer_.erase(0, eol + 1);
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

LineReader::Result LineReader::ReadLine(std::string* line, int stopFd) {
  for (;;) {
    if (TakeLine(line)) return Result::Line;
    if (eof_) return Result::End;
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd, POLLIN, 0}};
    int ready = ::poll(fds, stopFd >= 0 ? 2 : 1, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      eof_ = true;
      continue;
    }
    // Tested before the input, so a stop wins when both are ready.
    if (fds[1].revents) return Result::Cancelled;
    if (fds[0].revents & POLLNVAL) {
      eof_ = true;
      continue;
    }
    if (!fds[0].revents) continue;
    char chunk[4096];
    ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      eof_ = true;
      continue;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

}  // namespace zx

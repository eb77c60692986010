/*
 * Splits the incoming byte stream into message bodies and frames the outgoing ones. Fill appends
 * what one read gives to buffer_, and Read takes one message off its front, leaving the bytes that
 * came after it for the next call. An eventfd lets another thread end a blocked poll. Sends are
 * serialized by a mutex, but buffer_ has no lock, so a single thread must do the reading.
 */
#include "debug/dap_channel.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>

namespace zx::debug {
namespace {

// No request of this protocol comes near it; a longer one is no message.
constexpr size_t kLargestMessage = size_t{16} << 20;
constexpr size_t kLargestHeader = 4096;
constexpr size_t kReadChunk = 65536;
constexpr std::string_view kLengthField = "Content-Length:";

}  // namespace

DapChannel::DapChannel(int in, int out)
    : in_(in), out_(out), wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

DapChannel::~DapChannel() {
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

// The count written is not read back, so the descriptor stays readable and later calls of Fill
// fail too. A message already whole in buffer_ is still returned by Read.
void DapChannel::Wake() {
  uint64_t one = 1;
  if (wakeFd_ >= 0) {
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
  }
}

bool DapChannel::Fill() {
  pollfd fds[2] = {{in_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  for (;;) {
    // Without an eventfd only the input is polled, and fds[1].revents keeps its initial zero.
    int ready = ::poll(fds, wakeFd_ >= 0 ? 2 : 1, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (fds[1].revents & POLLIN)) return false;
    // A hang-up without POLLIN also goes on to the read, which then reports the end.
    if (fds[0].revents == 0) continue;
    char chunk[kReadChunk];
    ssize_t n = ::read(in_, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
  }
}

std::optional<std::string> DapChannel::Read(std::string* problem) {
  size_t end;
  while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
    if (buffer_.size() > kLargestHeader) {
      *problem = "a header block without its end";
      return std::nullopt;
    }
    if (!Fill()) return std::nullopt;
  }
  std::optional<size_t> length;
  for (size_t at = 0; at < end;) {
    size_t lineEnd = buffer_.find("\r\n", at);
    std::string_view line(buffer_.data() + at, lineEnd - at);
    at = lineEnd + 2;
    if (!line.starts_with(kLengthField)) continue;
    std::string_view number = line.substr(kLengthField.size());
    while (!number.empty() && number.front() == ' ') number.remove_prefix(1);
    size_t value = 0;
    auto [ptr, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || ptr != number.data() + number.size()) {
      *problem = "a Content-Length that is no number";
      return std::nullopt;
    }
    length = value;
  }
  if (!length || *length > kLargestMessage) {
    *problem = length ? "a message longer than 16 MB" : "a message without Content-Length";
    return std::nullopt;
  }
  // For the header "Content-Length: 5", end is 17, the body starts at 21 and 26 bytes leave the
  // buffer.
  const size_t bodyStart = end + 4;
  while (buffer_.size() - bodyStart < *length)
    if (!Fill()) return std::nullopt;
  std::string body = buffer_.substr(bodyStart, *length);
  buffer_.erase(0, bodyStart + *length);
  return body;
}

void DapChannel::Send(const std::string& body) {
  const std::string message = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  // Held over the whole loop, so that the partial writes of two messages cannot interleave.
  std::lock_guard lock(sendMutex_);
  size_t done = 0;
  while (done < message.size()) {
    ssize_t n = ::write(out_, message.data() + done, message.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace zx::debug

// The Debug Adapter Protocol's framing over a pair of descriptors (standard
// input and output, or one socket): each message is a header block with
// its Content-Length, a blank line, and that many bytes of JSON.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace zx::debug {

class DapChannel {
 public:
  // Takes neither descriptor's ownership.
  DapChannel(int in, int out);
  ~DapChannel();
  DapChannel(const DapChannel&) = delete;
  DapChannel& operator=(const DapChannel&) = delete;

  // The next message's body; nullopt at the end of input, after a framing
  // error (with *problem set) or once Wake() was called.
  std::optional<std::string> Read(std::string* problem);
  // Any thread; a write that fails (the client went away) is dropped.
  void Send(const std::string& body);
  // Ends a Read that waits, now and later (any thread).
  void Wake();

 private:
  // More bytes into buffer_; false at the end, on an error or a wake.
  bool Fill();

  int in_;
  int out_;
  int wakeFd_;
  std::string buffer_;
  std::mutex sendMutex_;
};

}  // namespace zx::debug

/*
 * Sends debug text to one sink under a mutex; a null out_ discards it, and file_ is set only for
 * an opened path.
 */
#include "vm/debug_log.h"

#include <fcntl.h>

#include "vm/value.h"

namespace zx {

bool DebugLog::Open(const std::string& path, Output& standardError) {
  std::lock_guard lock(mutex_);
  // The old sink goes first, so a failed open leaves output discarded.
  file_.reset();
  out_ = nullptr;
  if (path == "-") {
    out_ = &standardError;
    return true;
  }
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  file_ = std::make_unique<Output>(fd, true);
  out_ = file_.get();
  return true;
}

void DebugLog::Close() {
  std::lock_guard lock(mutex_);
  out_ = nullptr;
  file_.reset();
}

bool DebugLog::enabled() const {
  std::lock_guard lock(mutex_);
  return out_ != nullptr;
}

void DebugLog::Write(std::u16string_view text) {
  // Saves the conversion when disabled; the lock is released in between, so WriteUtf8 tests out_
  // again.
  if (enabled()) WriteUtf8(ToUtf8(text));
}

void DebugLog::WriteUtf8(std::string_view text) {
  std::lock_guard lock(mutex_);
  if (out_) out_->Write(text);
}

}  // namespace zx

#include "vm/debug_log.h"

#include "vm/value.h"

namespace zx {

bool DebugLog::Open(const std::string& path) {
  Close();
  if (path == "-") {
    file_ = stderr;
    owned_ = false;
    return true;
  }
  file_ = std::fopen(path.c_str(), "w");
  owned_ = file_ != nullptr;
  return file_ != nullptr;
}

void DebugLog::Close() {
  std::lock_guard lock(mutex_);
  if (file_ && owned_) std::fclose(file_);
  file_ = nullptr;
}

void DebugLog::Write(std::u16string_view text) {
  if (file_) WriteUtf8(ToUtf8(text));
}

void DebugLog::WriteUtf8(std::string_view text) {
  std::lock_guard lock(mutex_);
  if (!file_) return;
  std::fwrite(text.data(), 1, text.size(), file_);
  std::fflush(file_);
}

}  // namespace zx

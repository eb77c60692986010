// The platform debug output: every debug message of the system goes here.
// Discarded unless a file (or standard error) was chosen.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace zx {

class DebugLog {
 public:
  DebugLog() = default;
  ~DebugLog() { Close(); }
  DebugLog(const DebugLog&) = delete;
  DebugLog& operator=(const DebugLog&) = delete;

  // "-" is standard error. Returns false when the file cannot be opened.
  bool Open(const std::string& path);
  void Close();
  bool enabled() const { return file_ != nullptr; }

  // Writes the text as it stands (UTF-8); callers add their own line feeds.
  void Write(std::u16string_view text);
  void WriteUtf8(std::string_view text);

 private:
  std::mutex mutex_;
  std::FILE* file_ = nullptr;
  bool owned_ = false;
};

}  // namespace zx

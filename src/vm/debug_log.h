// The platform debug output: every debug message of the system goes here.
// Discarded unless a file (or standard error) was chosen. Writes never hold
// up a stopped run (see Output).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "vm/output.h"

namespace zx {

class DebugLog {
 public:
  DebugLog() = default;
  DebugLog(const DebugLog&) = delete;
  DebugLog& operator=(const DebugLog&) = delete;

  // A file, created or emptied; "-" is `standardError`, which the caller
  // shares with whatever else it writes there. False when the file cannot
  // be opened.
  bool Open(const std::string& path, Output& standardError);
  void Close();
  bool enabled() const;

  // Writes the text as it stands (UTF-8); callers add their own line feeds.
  void Write(std::u16string_view text);
  void WriteUtf8(std::string_view text);

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<Output> file_;  // an opened file
  Output* out_ = nullptr;         // where lines go: the file, or standard error
};

}  // namespace zx

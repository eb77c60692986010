// Console text as it leaves the process in console mode: UTF-8, each CR LF
// pair written as LF, also when the pair is split across two prints.
#pragma once

#include <cstdio>
#include <string_view>

namespace zx {

class ConsoleStream {
 public:
  explicit ConsoleStream(std::FILE* out) : out_(out) {}
  void Write(std::u16string_view text);
  // Writes a carriage return still held back; called at the end of a run.
  void Finish();

 private:
  std::FILE* out_;
  bool heldCr_ = false;
};

}  // namespace zx

// Console text as it leaves the process in console mode: UTF-8, each CR LF
// pair written as LF, also when the pair is split across two prints.
#pragma once

#include <string_view>

#include "vm/output.h"

namespace zx {

class ConsoleStream {
 public:
  explicit ConsoleStream(Output& out) : out_(out) {}
  // One thread writes at a time (the applet thread while it runs, the
  // shell's end after it).
  void Write(std::u16string_view text);
  // Writes a carriage return still held back; called at the end of a run.
  void Finish();

 private:
  Output& out_;
  bool heldCr_ = false;
};

}  // namespace zx

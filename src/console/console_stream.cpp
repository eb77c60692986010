/*
 * Turns CR LF into LF on the way to UTF-8 output, with one flag carrying state between calls.
 */
#include "console/console_stream.h"

#include <string>

#include "vm/value.h"

namespace zx {

void ConsoleStream::Write(std::u16string_view text) {
  if (text.empty()) return;
  std::u16string out;
  out.reserve(text.size() + 1);
  // Example: "a\r" writes "a" and holds the CR; a following "\nb" drops it, while "b" writes
  // "\rb".
  if (heldCr_ && text[0] != u'\n') out += u'\r';
  heldCr_ = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') {
      if (i + 1 == text.size()) {
        heldCr_ = true;
        break;
      }
      if (text[i + 1] == u'\n') continue;
    }
    out += text[i];
  }
  if (!out.empty()) out_.Write(ToUtf8(out));
}

void ConsoleStream::Finish() {
  if (heldCr_) out_.Write("\r");
  heldCr_ = false;
}

}  // namespace zx

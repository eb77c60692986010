// A long-lived shell text (the console text, the about text) that the
// applet thread writes and the UI thread reads. The lock makes each append
// and each read whole; the generation tells a reader that the text was
// emptied since it last looked, so a window showing it can append only what
// is new instead of copying the whole text on every print.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "lib/cctext.h"

namespace zx {

class SharedText {
 public:
  // Grows the block ahead of need (doubling), so that many small appends
  // cost linear time in the total length.
  void Append(std::u16string_view text);
  void Clear();

  std::u16string Snapshot() const;
  uint32_t length() const;
  // The characters the block holds room for.
  uint32_t capacity() const;

  // What a reader that has seen `seenLength` characters of generation
  // `seenGeneration` is missing: either the characters after those
  // (`reset` false) or, after a clear, the whole text (`reset` true).
  struct Change {
    bool reset = false;
    std::u16string text;
    uint64_t generation = 0;
    uint32_t length = 0;  // the whole text's length after the change
  };
  Change Since(uint64_t seenGeneration, uint32_t seenLength) const;

 private:
  mutable std::mutex mutex_;
  CCText text_;
  uint64_t generation_ = 0;
};

}  // namespace zx

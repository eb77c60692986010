// A long-lived shell text (the console text, the about text) that the
// applet thread writes and the UI thread reads. The lock makes each append
// and each read whole; the generation tells a reader that the text was
// emptied since it last looked, so a window showing it can append only what
// is new instead of copying the whole text on every print.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>

#include "lib/cctext.h"

namespace zx {

class SharedText {
 public:
  // What the text's growth is charged to: asked for the bytes a larger
  // block takes; false refuses the growth (the run's heap limit).
  using Budget = std::function<bool(size_t bytes)>;
  void SetBudget(Budget budget) { budget_ = std::move(budget); }

  // Grows the block ahead of need (doubling), so that many small appends
  // cost linear time in the total length. False when the budget refused
  // the room: the text is not appended.
  bool Append(std::u16string_view text);
  void Clear();

  std::u16string Snapshot() const;
  uint32_t length() const;
  // The characters the block holds room for.
  uint32_t capacity() const;

  // What a reader that has seen `seenLength` characters of generation
  // `seenGeneration` is missing: either the characters after those
  // (`reset` false) or, after a clear, the whole text (`reset` true). A
  // reader that keeps no more than `most` characters gets, when more are
  // missing, only the last `most` of the whole text (`reset` true): a view
  // of a text that grows faster than it can show keeps up with its end.
  struct Change {
    bool reset = false;
    std::u16string text;
    uint64_t generation = 0;
    uint32_t length = 0;  // the whole text's length after the change
  };
  Change Since(uint64_t seenGeneration, uint32_t seenLength,
               size_t most = std::numeric_limits<size_t>::max()) const;

 private:
  mutable std::mutex mutex_;
  CCText text_;
  uint64_t generation_ = 0;
  Budget budget_;
};

}  // namespace zx

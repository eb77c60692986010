/*
 * Keeps one growing text behind a mutex. A writer appends or clears; a reader hands back the
 * generation and length it last received, and Since returns the missing tail or a fresh start.
 * Clear advances the generation, so a text refilled past its old length is still recognised as
 * new.
 */
#include "console/shared_text.h"

#include <algorithm>

namespace zx {
namespace {
// Beyond this the doubling stops; CCText itself refuses texts of 2^31.
constexpr uint64_t kMaxRoom = uint64_t{1} << 30;
}  // namespace

bool SharedText::Append(std::u16string_view text) {
  // CCText stops at the first zero; so does every applet text.
  text = text.substr(0, std::min(text.size(), text.find(u'\0')));
  if (text.empty()) return true;
  std::u16string piece(text);
  std::lock_guard lock(mutex_);
  uint64_t need = uint64_t{text_.length()} + piece.size();
  if (need > text_.capacity()) {
    // With room for 100 characters and 101 needed, the block goes to 200 and the budget is asked
    // for 200 bytes.
    uint64_t room = std::max<uint64_t>(need, uint64_t{text_.capacity()} * 2);
    room = std::min<uint64_t>(room, std::max<uint64_t>(need, kMaxRoom));
    if (need >= kMaxRoom * 2) return false;  // beyond what a CCText can hold
    if (budget_ && !budget_((room - text_.capacity()) * sizeof(char16_t))) return false;
    text_.buffer(static_cast<uint32_t>(room));
  }
  text_ += piece.c_str();
  return true;
}

void SharedText::Clear() {
  std::lock_guard lock(mutex_);
  text_.clear();
  ++generation_;
}

std::u16string SharedText::Snapshot() const {
  std::lock_guard lock(mutex_);
  return std::u16string(text_.view());
}

uint32_t SharedText::length() const {
  std::lock_guard lock(mutex_);
  return text_.length();
}

uint32_t SharedText::capacity() const {
  std::lock_guard lock(mutex_);
  return text_.capacity();
}

SharedText::Change SharedText::Since(uint64_t seenGeneration, uint32_t seenLength,
                                     size_t most) const {
  std::lock_guard lock(mutex_);
  Change change;
  change.generation = generation_;
  change.length = text_.length();
  // The length test also keeps the subtraction below from wrapping.
  change.reset = seenGeneration != generation_ || seenLength > text_.length();
  size_t from = change.reset ? 0 : seenLength;
  if (text_.length() - from > most) {
    // With 10 characters, 7 of them seen and `most` 2, the reader gets the last 2 and must drop
    // what it shows.
    change.reset = true;
    from = text_.length() - most;
  }
  change.text = std::u16string(text_.view().substr(from));
  return change;
}

}  // namespace zx

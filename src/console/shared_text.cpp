#include "console/shared_text.h"

#include <algorithm>

namespace zx {
namespace {
// Beyond this the doubling stops; CCText itself refuses texts of 2^31.
constexpr uint64_t kMaxRoom = uint64_t{1} << 30;
}  // namespace

void SharedText::Append(std::u16string_view text) {
  // CCText stops at the first zero; so does every applet text.
  text = text.substr(0, std::min(text.size(), text.find(u'\0')));
  if (text.empty()) return;
  std::u16string piece(text);
  std::lock_guard lock(mutex_);
  uint64_t need = uint64_t{text_.length()} + piece.size();
  if (need > text_.capacity()) {
    uint64_t room = std::max<uint64_t>(need, uint64_t{text_.capacity()} * 2);
    text_.buffer(
        static_cast<uint32_t>(std::min<uint64_t>(room, std::max<uint64_t>(need, kMaxRoom))));
  }
  text_ += piece.c_str();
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

SharedText::Change SharedText::Since(uint64_t seenGeneration, uint32_t seenLength) const {
  std::lock_guard lock(mutex_);
  Change change;
  change.generation = generation_;
  change.length = text_.length();
  change.reset = seenGeneration != generation_ || seenLength > text_.length();
  change.text = std::u16string(text_.view().substr(change.reset ? 0 : seenLength));
  return change;
}

}  // namespace zx

#include "vm/texts.h"

#include <algorithm>
#include <cstring>

namespace zx {

TextStore::~TextStore() {
  for (Slot& s : slots_)
    if (s.chars) heaps_.Free(HeapId::Value, s.chars);
}

TextHandle TextStore::Allocate(size_t length) {
  return Allocate(length, true);
}

TextHandle TextStore::Allocate(size_t length, bool zeroed) {
  if (length >= (size_t{1} << 31)) {
    heaps_.ReportFailure();
    return kNullText;
  }
  uint32_t index;
  if (!freeList_.empty()) {
    index = freeList_.back();
  } else if (slots_.size() <= kIndexMask) {
    index = static_cast<uint32_t>(slots_.size());
  } else {
    heaps_.ReportFailure();
    return kNullText;
  }
  void* block = heaps_.Alloc(HeapId::Value, (length + 1) * sizeof(char16_t), zeroed);
  if (!block) return kNullText;
  if (index == slots_.size()) {
    slots_.push_back({});
    slotCount_ = static_cast<uint32_t>(slots_.size());
  } else {
    freeList_.pop_back();
  }
  Slot& s = slots_[index];
  s.chars = static_cast<char16_t*>(block);
  s.length = static_cast<uint32_t>(length);
  s.capacity = static_cast<uint32_t>(length);
  s.holders = 1;
  s.plainLength = kUnmeasured;
  return index | (uint32_t{s.generation} << kIndexBits);
}

TextHandle TextStore::Make(std::u16string_view text) {
  // Every unit is written here, so the block needs no zeroing first.
  TextHandle h = Allocate(text.size(), false);
  if (h != kNullText) {
    char16_t* out = Mutable(h);
    if (!text.empty()) std::memcpy(out, text.data(), text.size() * sizeof(char16_t));
    out[text.size()] = 0;
  }
  return h;
}

TextHandle TextStore::Duplicate(TextHandle h) {
  Slot* s = const_cast<Slot*>(Lookup(h));
  if (!s) return kNullText;
  if (s->holders < UINT32_MAX) {
    ++s->holders;
    return h;
  }
  size_t length = s->length;
  TextHandle copy = Allocate(length);
  // Allocate may have grown the slot table: look the source up again.
  if (copy != kNullText && length) std::memcpy(Mutable(copy), Get(h), length * sizeof(char16_t));
  return copy;
}

void TextStore::Release(TextHandle h, Slot& s) {
  heaps_.Free(HeapId::Value, s.chars);
  s.chars = nullptr;
  s.length = s.capacity = 0;
  ++s.generation;
  freeList_.push_back(h & kIndexMask);
}

void TextStore::Truncate(TextHandle h, size_t length) {
  Slot* s = const_cast<Slot*>(Lookup(h));
  if (!s || s->holders != 1 || length >= s->length) return;
  s->chars[length] = 0;
  s->length = static_cast<uint32_t>(length);
  s->plainLength = kUnmeasured;
}

bool TextStore::AppendInPlace(TextHandle h, std::u16string_view tail) {
  Slot* s = const_cast<Slot*>(Lookup(h));
  if (!s || s->holders != 1) return false;
  size_t length = size_t{s->length} + tail.size();
  if (length >= (size_t{1} << 31)) return false;
  if (length > s->capacity) {
    size_t capacity =
        std::max(length, std::min(size_t{s->capacity} * 3 / 2 + 16, (size_t{1} << 31) - 1));
    void* block = heaps_.TryReAlloc(HeapId::Value, s->chars, (capacity + 1) * sizeof(char16_t));
    if (!block) return false;
    s->chars = static_cast<char16_t*>(block);
    s->capacity = static_cast<uint32_t>(capacity);
  }
  if (!tail.empty()) std::memcpy(s->chars + s->length, tail.data(), tail.size() * sizeof(char16_t));
  s->chars[length] = 0;
  // A zero already found stays the first; otherwise the new part may hold one.
  if (s->plainLength == s->length) s->plainLength = kUnmeasured;
  s->length = static_cast<uint32_t>(length);
  return true;
}

}  // namespace zx

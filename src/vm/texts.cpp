#include "vm/texts.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace zx {

int CompareUnits(std::u16string_view a, std::u16string_view b) {
  size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Four units a step: the first unit that differs holds the lowest set
    // bit of the difference.
    for (; i + 4 <= n; i += 4) {
      uint64_t x, y;
      std::memcpy(&x, a.data() + i, sizeof x);
      std::memcpy(&y, b.data() + i, sizeof y);
      if (x != y) {
        size_t at = i + static_cast<size_t>(std::countr_zero(x ^ y)) / 16;
        return a[at] < b[at] ? -1 : 1;
      }
    }
  }
  for (; i < n; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return (a.size() > b.size()) - (a.size() < b.size());
}

namespace {
// The first step of the table's memory, and the step of its growth later.
// The first step ends where a huge page begins, so that every later step
// is whole huge pages (a huge page is only ever made for a range none of
// whose small pages was touched).
constexpr size_t kFirstStep = size_t{64} << 10;
constexpr size_t kLaterStep = size_t{2} << 20;
constexpr size_t kSlotsStart = kLaterStep - kFirstStep;
}  // namespace

TextStore::TextStore(RuntimeHeaps& heaps)
    : heaps_(heaps), reserved_(kSlotsStart + size_t{kIndexMask + 1} * sizeof(Slot), kLaterStep) {
  if (reserved_.size() > kSlotsStart) {
    slots_ = reinterpret_cast<Slot*>(static_cast<char*>(reserved_.base()) + kSlotsStart);
    maxSlots_ = static_cast<uint32_t>((reserved_.size() - kSlotsStart) / sizeof(Slot));
  }
  // Slot 0 is never handed out, so that the null handle finds nothing.
  if (!MakeRoom()) throw std::bad_alloc();
  AddSlot();
}

TextStore::~TextStore() {
  for (uint32_t index = 0; index < slotCount_; ++index)
    if (Slot& s = slots_[index]; s.chars) FreeBlock(s);
}

void TextStore::FreeBlock(Slot& s) {
  if (s.IsLocal())
    heaps_.Uncount(HeapId::Value, BlockBytes(s.capacity));
  else
    heaps_.Free(HeapId::Value, s.chars);
}

bool TextStore::MakeRoom() {
  if (slotCount_ < usableSlots_) return true;
  if (slotCount_ >= maxSlots_) return false;
  const size_t room = reserved_.size() - kSlotsStart - usableBytes_;
  const size_t grow = std::min(usableBytes_ == 0 ? kFirstStep : kLaterStep, room);
  if (!reserved_.Use(kSlotsStart + usableBytes_, grow)) return false;
  usableBytes_ += grow;
  usableSlots_ = static_cast<uint32_t>(usableBytes_ / sizeof(Slot));
  return true;
}

void TextStore::AddSlot() {
  ::new (static_cast<void*>(slots_ + slotCount_))
      Slot{nullptr, 0, 0, kUnmeasured, 0, FreeKey(slotCount_, 0), {}};
  ++slotCount_;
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
  } else if (MakeRoom()) {
    index = slotCount_;
  } else {
    heaps_.ReportFailure();
    return kNullText;
  }
  const bool local = length < kLocalUnits;
  void* block = nullptr;
  if (local ? !heaps_.Count(HeapId::Value, BlockBytes(length))
            : !(block = heaps_.Alloc(HeapId::Value, BlockBytes(length), zeroed)))
    return kNullText;
  if (index == slotCount_)
    AddSlot();
  else
    freeList_.pop_back();
  Slot& s = slots_[index];
  if (local) {
    s.chars = s.local;
    if (zeroed) std::fill_n(s.local, length + 1, u'\0');
  } else {
    s.chars = static_cast<char16_t*>(block);
  }
  s.length = static_cast<uint32_t>(length);
  s.capacity = static_cast<uint32_t>(length);
  s.holders = 1;
  s.plainLength = kUnmeasured;
  s.key = (s.key & ~kIndexMask) | index;
  return s.key;
}

TextHandle TextStore::Copy(std::u16string_view text, uint32_t plainLength) {
  // Every unit is written here, so the block needs no zeroing first.
  TextHandle h = Allocate(text.size(), false);
  if (h != kNullText) {
    Slot& s = slots_[h & kIndexMask];
    if (!text.empty()) std::memcpy(s.chars, text.data(), text.size() * sizeof(char16_t));
    s.chars[text.size()] = 0;
    s.plainLength = plainLength;
  }
  return h;
}

TextHandle TextStore::Make(std::u16string_view text) {
  return Copy(text, kUnmeasured);
}

TextHandle TextStore::MakePlain(std::u16string_view text) {
  return Copy(text, static_cast<uint32_t>(text.size()));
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
  FreeBlock(s);
  s.chars = nullptr;
  s.length = s.capacity = 0;
  const uint32_t index = h & kIndexMask;
  s.key = FreeKey(index, ((s.key >> kIndexBits) + 1) << kIndexBits);
  freeList_.push_back(index);
}

void TextStore::Truncate(TextHandle h, size_t length) {
  Slot* s = const_cast<Slot*>(Lookup(h));
  if (!s || s->holders != 1 || length >= s->length) return;
  s->chars[length] = 0;
  s->length = static_cast<uint32_t>(length);
  s->plainLength = kUnmeasured;
}

// `parts()` gives the two sides' views; it is called again after the
// allocation, which may move the table (and so a side in the store).
template <typename Parts>
TextHandle TextStore::JoinOf(Parts parts) {
  const auto [x, y] = parts();
  const size_t left = x.size(), right = y.size();
  const TextHandle sum = Allocate(left + right, false);
  if (char16_t* out = Mutable(sum)) {
    const auto [l, r] = parts();
    std::copy(l.begin(), l.end(), out);
    std::copy(r.begin(), r.end(), out + left);
    out[left + right] = 0;
  }
  return sum;
}

TextHandle TextStore::Join(TextHandle a, TextHandle b) {
  return JoinOf([&] { return std::pair{View(a), View(b)}; });
}

TextHandle TextStore::Join(TextHandle a, std::u16string_view tail) {
  return JoinOf([&] { return std::pair{View(a), tail}; });
}

TextHandle TextStore::Join(std::u16string_view head, TextHandle b) {
  return JoinOf([&] { return std::pair{head, View(b)}; });
}

bool TextStore::AppendInPlace(TextHandle h, std::u16string_view tail) {
  Slot* s = const_cast<Slot*>(Lookup(h));
  if (!s || s->holders != 1) return false;
  size_t length = size_t{s->length} + tail.size();
  if (length >= (size_t{1} << 31)) return false;
  if (length > s->capacity) {
    const size_t capacity =
        std::max(length, std::min(size_t{s->capacity} * 3 / 2 + 16, (size_t{1} << 31) - 1));
    if (s->IsLocal() && length < kLocalUnits) {
      // A short text grows inside its slot, counted at its new length.
      if (!heaps_.TryCount(HeapId::Value, BlockBytes(length))) return false;
      heaps_.Uncount(HeapId::Value, BlockBytes(s->capacity));
      s->capacity = static_cast<uint32_t>(length);
    } else if (s->IsLocal()) {
      // Past its slot: into a block of its own, with room to grow on.
      void* block = heaps_.TryAlloc(HeapId::Value, BlockBytes(capacity), false);
      if (!block) return false;
      std::memcpy(block, s->local, size_t{s->length} * sizeof(char16_t));
      heaps_.Uncount(HeapId::Value, BlockBytes(s->capacity));
      s->chars = static_cast<char16_t*>(block);
      s->capacity = static_cast<uint32_t>(capacity);
    } else {
      void* block = heaps_.TryReAlloc(HeapId::Value, s->chars, BlockBytes(capacity));
      if (!block) return false;
      s->chars = static_cast<char16_t*>(block);
      s->capacity = static_cast<uint32_t>(capacity);
    }
  }
  if (!tail.empty()) std::memcpy(s->chars + s->length, tail.data(), tail.size() * sizeof(char16_t));
  s->chars[length] = 0;
  // A zero already found stays the first; otherwise the first is in the
  // tail or there is none. Measured here, where the tail is short, rather
  // than over the whole text at its next use.
  if (s->plainLength == s->length)
    s->plainLength = s->length + static_cast<uint32_t>(FirstZeroUnit(tail.data(), tail.size()));
  s->length = static_cast<uint32_t>(length);
  return true;
}

}  // namespace zx

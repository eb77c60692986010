// The applet's texts. A string Value's 32-bit payload is a handle into this
// table, never a pointer: a stale or forged handle reads as a null string and
// can never reach freed or foreign memory. Each text is a zero-terminated
// UTF-16 block on the ValueHeap; its length is kept beside it. A short text
// (most are: numbers, names, single characters) is kept inside its slot
// instead, counted on the ValueHeap all the same, so that reading it touches
// one place in memory rather than two.
//
// Texts never change once built, so a duplicate shares the block and counts
// one more holder instead of copying: every holder still frees its own
// duplicate, and the block goes when the last one does. Reading a variable
// (which duplicates) thus costs no copy.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

#include "vm/heap.h"
#include "vm/large_memory.h"

namespace zx {

using TextHandle = uint32_t;
inline constexpr TextHandle kNullText = 0;

// Where the first zero unit of p[0, n) lies (n when there is none). Four
// units a step: a text is scanned once, but texts are made by the
// thousand in a loop.
inline size_t FirstZeroUnit(const char16_t* p, size_t n) {
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    uint64_t x;
    std::memcpy(&x, p + i, sizeof x);
    if ((x - 0x0001000100010001ull) & ~x & 0x8000800080008000ull) break;
  }
  for (; i < n; ++i)
    if (p[i] == 0) return i;
  return n;
}

// Whether p[0, n) and q[0, n) hold the same units. Most texts compared
// are short (names, keys, numbers): a few word compares inline, two of
// them overlapping where n is no multiple of a word, and the last units
// first, since texts that are alike tend to share their beginnings.
[[gnu::always_inline]] inline bool SameUnits(const char16_t* p, const char16_t* q, size_t n) {
  constexpr size_t kWordUnits = sizeof(uint64_t) / sizeof(char16_t);
  constexpr size_t kInlineUnits = 4 * kWordUnits;
  auto word = [](const char16_t* at) {
    uint64_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
  };
  auto half = [](const char16_t* at) {
    uint32_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
  };
  if (n >= kWordUnits) {
    if (n > kInlineUnits) return std::memcmp(p, q, n * sizeof(char16_t)) == 0;
    if (word(p + n - kWordUnits) != word(q + n - kWordUnits)) return false;
    for (size_t i = 0; i + kWordUnits < n; i += kWordUnits)
      if (word(p + i) != word(q + i)) return false;
    return true;
  }
  if (n >= 2) return half(p + n - 2) == half(q + n - 2) && half(p) == half(q);
  return n == 0 || p[0] == q[0];
}

// Two texts in the machine's order: unit by unit, then the shorter first.
int CompareUnits(std::u16string_view a, std::u16string_view b);

class TextStore {
 public:
  explicit TextStore(RuntimeHeaps& heaps);
  ~TextStore();
  TextStore(const TextStore&) = delete;
  TextStore& operator=(const TextStore&) = delete;

  // A new text of `length` characters, zero-filled, whose characters the
  // caller writes through Mutable(). kNullText after the allocation failure
  // has been reported.
  TextHandle Allocate(size_t length);
  // The same without the zeroing, for a caller that writes every unit and
  // the terminator itself.
  TextHandle Allocate(size_t length, bool zeroed);
  // A copy of `text` (which must not alias a text of this store that may
  // move), or kNullText after a reported failure.
  TextHandle Make(std::u16string_view text);
  // The same for a text known to hold no zero unit (a piece of a
  // ZeroTerminatedView, the digits of a number): its plain length is its
  // length from the start, and no use of it measures it again.
  TextHandle MakePlain(std::u16string_view text);
  // A duplicate of the text behind `h` for a new holder (a null or stale
  // handle gives null).
  TextHandle Duplicate(TextHandle h);
  // One holder fewer; the block goes with the last.
  void Free(TextHandle h) {
    Slot* s = const_cast<Slot*>(Lookup(h));
    if (s && --s->holders == 0) Release(h, *s);
  }
  // Duplicate without the copy: one more holder of a live text, or null
  // for a null or stale handle. False, with nothing done, when only a copy
  // would do (the holder count is full).
  bool TryShare(TextHandle& h) {
    Slot* s = const_cast<Slot*>(Lookup(h));
    if (!s) {
      h = kNullText;
      return true;
    }
    if (s->holders == UINT32_MAX) return false;
    ++s->holders;
    return true;
  }

  // The text behind a handle; a null, stale or forged handle gives nullptr.
  const char16_t* Get(TextHandle h) const {
    const Slot* s = Lookup(h);
    return s ? s->chars : nullptr;
  }
  // The text up to its first zero character, as the device's
  // zero-terminated strings ended there; null reads as empty. Where the
  // first zero lies is found once per text and kept.
  std::u16string_view ZeroTerminatedView(TextHandle h) {
    Slot* s = const_cast<Slot*>(Lookup(h));
    if (!s) return {};
    if (s->plainLength == kUnmeasured)
      s->plainLength = static_cast<uint32_t>(FirstZeroUnit(s->chars, s->length));
    return std::u16string_view(s->chars, s->plainLength);
  }
  // The text as a view; null reads as empty.
  std::u16string_view View(TextHandle h) const {
    const Slot* s = Lookup(h);
    return s ? std::u16string_view(s->chars, s->length) : std::u16string_view();
  }
  bool IsLive(TextHandle h) const { return Lookup(h) != nullptr; }
  // `c` = the comparison of the two texts (CompareUnits, null reading as
  // empty), with one lookup of each. False, with nothing compared, when a
  // handle is neither null nor a live text's.
  [[gnu::always_inline]] bool CompareLiveOrNull(TextHandle a, TextHandle b, int& c) const {
    std::u16string_view l, r;
    if (!LiveOrNullViews(a, b, l, r)) return false;
    // Most texts that differ do so in their first unit.
    if (!l.empty() && !r.empty() && l[0] != r[0])
      c = l[0] < r[0] ? -1 : 1;
    else
      c = CompareUnits(l, r);
    return true;
  }
  // The same when only equality is asked: c is 0 or 1. Texts of other
  // lengths differ at once.
  [[gnu::always_inline]] bool EqualLiveOrNull(TextHandle a, TextHandle b, int& c) const {
    std::u16string_view l, r;
    if (!LiveOrNullViews(a, b, l, r)) return false;
    c = l.size() != r.size() || !SameUnits(l.data(), r.data(), l.size());
    return true;
  }
  // The characters of a text being built: only a text with one holder.
  char16_t* Mutable(TextHandle h) {
    Slot* s = const_cast<Slot*>(Lookup(h));
    if (!s || s->holders != 1) return nullptr;
    s->plainLength = kUnmeasured;
    return s->chars;
  }
  // Shortens a text being built (for results cut at an embedded zero).
  void Truncate(TextHandle h, size_t length);
  // `s = s + t` without the copy of s: appends `tail` to the text behind
  // `h` where it is, when `h` has one holder (the variable) and there is
  // room: in its slot while it is short, then in a block that grows by
  // half again, so that a text built in a loop is copied a bounded number
  // of times. False, with nothing changed and nothing reported, otherwise.
  // `tail` must not lie in this text.
  bool AppendInPlace(TextHandle h, std::u16string_view tail);
  // A new text of the two behind `a` and `b`, one after the other (a null
  // or stale handle reads as empty), or kNullText after a reported
  // failure. Both stay as they are.
  TextHandle Join(TextHandle a, TextHandle b);
  // The same with one side given as units outside the store (a number's
  // digits), which saves making them a text of their own first.
  TextHandle Join(TextHandle a, std::u16string_view tail);
  TextHandle Join(std::u16string_view head, TextHandle b);

  size_t liveCount() const { return slotCount_ - 1 - freeList_.size(); }

 private:
  static constexpr uint32_t kUnmeasured = UINT32_MAX;
  static constexpr uint32_t kIndexBits = 24;
  static constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
  // Texts shorter than this live inside their slot.
  static constexpr uint32_t kLocalUnits = 18;
  struct Slot {
    char16_t* chars;  // the block, or `local`; null while the slot is free
    uint32_t length;
    uint32_t holders;
    uint32_t plainLength;  // up to the first zero
    uint32_t capacity;     // characters the block holds, without the terminator
    // The handle of the text the slot holds. A free slot's key names
    // another index, so that no handle finds it, and its top bits are the
    // generation of the slot's next text: one compare tells a live text's
    // handle from a stale or forged one.
    uint32_t key;
    char16_t local[kLocalUnits];
    bool IsLocal() const { return chars == local; }
  };
  // One slot a cache line: a text's length, holders and short characters
  // are read with one miss.
  static_assert(sizeof(Slot) == 64, "a slot fills a cache line");
  static_assert(std::is_trivially_destructible_v<Slot>, "slots are never destroyed one by one");
  static constexpr uint32_t FreeKey(uint32_t index, uint32_t generationBits) {
    return generationBits | (~index & kIndexMask);
  }

  // The texts behind two handles that are live or null (null reading as
  // empty), with one lookup each.
  [[gnu::always_inline]] bool LiveOrNullViews(TextHandle a, TextHandle b, std::u16string_view& l,
                                              std::u16string_view& r) const {
    const Slot* x = Lookup(a);
    if (!x && a != kNullText) return false;
    const Slot* y = Lookup(b);
    if (!y && b != kNullText) return false;
    if (x) l = std::u16string_view(x->chars, x->length);
    if (y) r = std::u16string_view(y->chars, y->length);
    return true;
  }
  template <typename Parts>
  TextHandle JoinOf(Parts parts);
  const Slot* Lookup(TextHandle h) const {
    uint32_t index = h & kIndexMask;
    // Slot 0 never holds a text: the null handle needs no compare of its
    // own.
    if (index >= slotCount_) return nullptr;
    const Slot& s = slots_[index];
    return s.key == h ? &s : nullptr;
  }

  // Makes the memory of slot `slotCount_` usable; false when the table is
  // full or the system refuses.
  bool MakeRoom();
  void AddSlot();
  TextHandle Copy(std::u16string_view text, uint32_t plainLength);
  void Release(TextHandle h, Slot& s);
  // Gives back a live slot's block, or the count of its text kept in place.
  void FreeBlock(Slot& s);
  // What a text's block is counted as on the ValueHeap.
  static size_t BlockBytes(size_t capacity) { return (capacity + 1) * sizeof(char16_t); }

  RuntimeHeaps& heaps_;
  // The slots lie in one range of address space reserved at the start and
  // made usable a step at a time: a slot never moves, so the characters
  // of a short text stay put (and every view of them valid) while the
  // table grows, and a handle finds its slot with one product. The first
  // step is small, since most runs have a handful of texts; later steps
  // are whole huge pages, so that a run with many texts does not fault its
  // slots in page by page.
  Reservation reserved_;
  Slot* slots_ = nullptr;
  uint32_t slotCount_ = 0;  // slots in use or free, read on every lookup
  uint32_t usableSlots_ = 0;
  size_t usableBytes_ = 0;
  uint32_t maxSlots_ = 0;  // what the reservation holds
  std::vector<uint32_t> freeList_;
};

}  // namespace zx

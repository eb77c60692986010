// Memory for the machine's large blocks (a big array of globals, a deep
// stack, the table of many texts) straight from the system, in whole huge
// pages where the system offers them. Filling a block page by page costs a
// fault per 4 KB, and where a fault costs microseconds (as on virtual
// machines) an 800 KB array of globals spent longer faulting its pages in
// than a sieve spent using them; a huge page is one fault.
#pragma once

#include <cstddef>

namespace zx {

// Blocks of this size and more are worth a mapping of their own. Under the
// address sanitizer every block stays with the allocator, which watches
// its edges.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kLargeMappings = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kLargeMappings = false;
#else
inline constexpr bool kLargeMappings = true;
#endif
#else
inline constexpr bool kLargeMappings = true;
#endif
inline constexpr size_t kLargeBlock = size_t{128} << 10;

// What a mapping of `bytes` takes: whole huge pages.
size_t LargeSpan(size_t bytes);
// At least `bytes` of zeroed memory aligned to a huge page, or nullptr when
// the system refuses. Given back with UnmapLarge and the same size.
void* MapLarge(size_t bytes);
void UnmapLarge(void* block, size_t bytes);

// Address space kept for a table that grows where it lies: none of it is
// memory (or counted as such) until Use makes a part of it so. The range
// starts on a huge page, and the system is advised to back it with them.
class Reservation {
 public:
  // The largest range the system grants, from `bytes` down to `least` by
  // halves; empty (size 0) when it grants not even that.
  Reservation(size_t bytes, size_t least);
  ~Reservation();
  Reservation(const Reservation&) = delete;
  Reservation& operator=(const Reservation&) = delete;

  void* base() const { return base_; }
  size_t size() const { return size_; }
  // [offset, offset + bytes) readable, writable and zero-filled; false
  // when the system refuses.
  bool Use(size_t offset, size_t bytes);

 private:
  void* base_ = nullptr;
  size_t size_ = 0;
};

}  // namespace zx

#include "vm/large_memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace zx {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;

}  // namespace

size_t LargeSpan(size_t bytes) {
  return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

void* MapLarge(size_t bytes) {
  const size_t span = LargeSpan(bytes);
  if (span < bytes) return nullptr;  // wrapped
  // A huge page needs an aligned range: map one page more and trim.
  void* raw =
      mmap(nullptr, span + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t{kHugePage - 1};
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = start + span + kHugePage;
  if (end > aligned + span) munmap(reinterpret_cast<void*>(aligned + span), end - aligned - span);
  // Only advice: where huge pages are off, the block is filled page by
  // page as before.
  madvise(reinterpret_cast<void*>(aligned), span, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void UnmapLarge(void* block, size_t bytes) {
  if (block) munmap(block, LargeSpan(bytes));
}

Reservation::Reservation(size_t bytes, size_t least) {
  for (size_t span = LargeSpan(bytes); span >= least && span >= kHugePage; span /= 2) {
    // Aligned as MapLarge aligns, but with no access and no memory behind
    // it yet.
    void* raw = mmap(nullptr, span + kHugePage, PROT_NONE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (raw == MAP_FAILED) continue;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t{kHugePage - 1};
    if (aligned > start) munmap(raw, aligned - start);
    const uintptr_t end = start + span + kHugePage;
    if (end > aligned + span) munmap(reinterpret_cast<void*>(aligned + span), end - aligned - span);
    madvise(reinterpret_cast<void*>(aligned), span, MADV_HUGEPAGE);
    base_ = reinterpret_cast<void*>(aligned);
    size_ = span;
    return;
  }
}

Reservation::~Reservation() {
  if (base_) munmap(base_, size_);
}

bool Reservation::Use(size_t offset, size_t bytes) {
  if (offset > size_ || bytes > size_ - offset) return false;
  return mprotect(static_cast<char*>(base_) + offset, bytes, PROT_READ | PROT_WRITE) == 0;
}

}  // namespace zx

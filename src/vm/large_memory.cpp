#include "vm/large_memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace zx {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;

// `span` bytes (whole huge pages) that start on a huge page, advised to be
// backed by them, or nullptr when the system refuses. A huge page needs an
// aligned range: one page more is mapped and the ends trimmed.
void* MapAligned(size_t span, int protection, int flags) {
  void* raw =
      mmap(nullptr, span + kHugePage, protection, flags | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t{kHugePage - 1};
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = start + span + kHugePage;
  if (end > aligned + span) munmap(reinterpret_cast<void*>(aligned + span), end - aligned - span);
  // Only advice: where huge pages are off, the range is filled page by page.
  madvise(reinterpret_cast<void*>(aligned), span, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

}  // namespace

size_t LargeSpan(size_t bytes) {
  return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

void* MapLarge(size_t bytes) {
  const size_t span = LargeSpan(bytes);
  if (span < bytes) return nullptr;  // wrapped
  return MapAligned(span, PROT_READ | PROT_WRITE, 0);
}

void UnmapLarge(void* block, size_t bytes) {
  if (block) munmap(block, LargeSpan(bytes));
}

Reservation::Reservation(size_t bytes, size_t least) {
  for (size_t span = LargeSpan(bytes); span >= least && span >= kHugePage; span /= 2) {
    // No access and no memory behind it yet.
    if (void* base = MapAligned(span, PROT_NONE, MAP_NORESERVE)) {
      base_ = base;
      size_ = span;
      return;
    }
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

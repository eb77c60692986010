/*
 * Hands out, resizes and frees blocks for several heaps while keeping a running count of their
 * bytes. A request is first admitted against the counts, then served by the Raw functions from a
 * kept small block, the C allocator or a mapping of its own. The usable size in each block's
 * header later tells the free and resize paths which of these routes the block took. The Try
 * functions fail quietly with null; Alloc and ReAlloc try twice and then report.
 */
#include "vm/heap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "vm/large_memory.h"

namespace zx {
namespace {

// Every block starts with its usable size; 16 bytes keep the payload aligned.
constexpr size_t kHeader = 16;

size_t& SizeOf(void* block) {
  return *reinterpret_cast<size_t*>(static_cast<char*>(block) - kHeader);
}

bool IsLarge(size_t bytes) {
  return kLargeMappings && bytes >= kLargeBlock;
}

// Small freed blocks are kept for reuse, except under the address
// sanitizer, which watches every block after it is freed.
constexpr bool kKeepSmallBlocks = kLargeMappings;

}  // namespace

// Rounds up to whole steps: a total of exactly kStep gives class 0, and kStep + 1 gives class 1.
// The result -1 means the block is not kept for reuse.
int RuntimeHeaps::SmallClass(size_t total) {
  return kKeepSmallBlocks && total <= SmallBlocks::kLargest
             ? static_cast<int>((total - 1) / SmallBlocks::kStep)
             : -1;
}

// A block with its header: a small one kept from before or from the
// allocator, rounded up to its class so that any block of the class
// serves; a large one from a mapping of its own.
void* RuntimeHeaps::RawAlloc(size_t bytes, bool zeroed) {
  if (IsLarge(bytes)) return MapLarge(kHeader + bytes);
  size_t total = kHeader + bytes;
  if (int c = SmallClass(total); c >= 0) {
    total = (c + 1) * SmallBlocks::kStep;
    if (SmallBlocks::Block* kept = small_.lists[c]) {
      small_.lists[c] = kept->next;
      --small_.counts[c];
      // A reused block still holds old contents and its list link, so the whole class size is
      // cleared.
      if (zeroed) std::memset(kept, 0, total);
      return kept;
    }
  }
  return zeroed ? std::calloc(1, total) : std::malloc(total);
}

void RuntimeHeaps::RawFree(void* raw, size_t bytes) {
  if (IsLarge(bytes)) return UnmapLarge(raw, kHeader + bytes);
  if (int c = SmallClass(kHeader + bytes); c >= 0 && small_.counts[c] < SmallBlocks::kKept) {
    auto* kept = static_cast<SmallBlocks::Block*>(raw);
    // The link overwrites the start of the header, so the stored size must be read before this
    // point, as Free does.
    kept->next = small_.lists[c];
    small_.lists[c] = kept;
    ++small_.counts[c];
    return;
  }
  std::free(raw);
}

// The bytes past the old size are the caller's to clear.
void* RuntimeHeaps::RawReAlloc(void* raw, size_t old, size_t bytes) {
  const int oldClass = SmallClass(kHeader + old), newClass = SmallClass(kHeader + bytes);
  if (oldClass >= 0 && oldClass == newClass) return raw;
  // A block shrinking into a small class does not come here: realloc could leave it shorter than
  // its class, and a later reuse would overrun it.
  if (!IsLarge(old) && !IsLarge(bytes) && newClass < 0) return std::realloc(raw, kHeader + bytes);
  if (IsLarge(old) && IsLarge(bytes) && LargeSpan(kHeader + old) == LargeSpan(kHeader + bytes))
    return raw;
  void* moved = RawAlloc(bytes, false);
  if (!moved) return nullptr;
  std::memcpy(moved, raw, kHeader + std::min(old, bytes));
  RawFree(raw, old);
  return moved;
}

RuntimeHeaps::~RuntimeHeaps() {
  for (SmallBlocks::Block* list : small_.lists)
    while (list) std::free(std::exchange(list, list->next));
}

// Injected failures are used up first, one for each refusal. After that failAfter_ counts down: 2
// admits two requests, then stays at 0 and refuses the rest, while a negative value turns it off.
bool RuntimeHeaps::HookRefuses() {
  int pending = injectedFailures_.load(std::memory_order_relaxed);
  while (pending > 0) {
    if (injectedFailures_.compare_exchange_weak(pending, pending - 1)) return true;
  }
  int64_t admitted = failAfter_.load(std::memory_order_relaxed);
  while (admitted >= 0) {
    if (admitted == 0) return true;
    if (failAfter_.compare_exchange_weak(admitted, admitted - 1)) break;
  }
  return false;
}

void* RuntimeHeaps::TryAlloc(HeapId heap, size_t bytes, bool zeroed) {
  if (!TryCount(heap, bytes)) return nullptr;
  void* raw = RawAlloc(bytes, zeroed);
  if (!raw) {
    Uncount(heap, bytes);
    return nullptr;
  }
  void* block = static_cast<char*>(raw) + kHeader;
  SizeOf(block) = bytes;
  return block;
}

// On null the old block stays valid and the counts are unchanged. Only the growth is admitted,
// though the limit is also checked against the full new size.
void* RuntimeHeaps::TryReAlloc(HeapId heap, void* block, size_t bytes) {
  if (!block) return TryAlloc(heap, bytes);
  size_t old = SizeOf(block);
  if (bytes > old && (bytes > limit_ || !Admit(bytes - old))) return nullptr;
  if (bytes <= old && hooked_.load(std::memory_order_acquire) &&
      (injectedFailures_.load() > 0 || failAfter_.load() >= 0) && !Admit(0))
    return nullptr;
  void* raw = RawReAlloc(static_cast<char*>(block) - kHeader, old, bytes);
  if (!raw) return nullptr;
  void* moved = static_cast<char*>(raw) + kHeader;
  if (bytes > old) std::memset(static_cast<char*>(moved) + old, 0, bytes - old);
  SizeOf(moved) = bytes;
  // Going from 100 to 60 bytes adds the unsigned form of -40, which lowers the total by 40.
  Add(cost_, bytes - old);  // wraps back when smaller
  Add(perHeap_[int(heap)], bytes);
  Subtract(perHeap_[int(heap)], old);
  return moved;
}

bool RuntimeHeaps::Charge(size_t bytes) {
  if (!Admit(bytes)) return false;
  charged_.fetch_add(bytes, std::memory_order_relaxed);
  return true;
}

void RuntimeHeaps::ReportFailure() {
  if (report_) report_();
}

void* RuntimeHeaps::Alloc(HeapId heap, size_t bytes, bool zeroed) {
  for (int attempt = 0; attempt < 2; ++attempt)
    if (void* block = TryAlloc(heap, bytes, zeroed)) return block;
  ReportFailure();
  return nullptr;
}

void* RuntimeHeaps::ReAlloc(HeapId heap, void* block, size_t bytes) {
  if (!block) return Alloc(heap, bytes);
  for (int attempt = 0; attempt < 2; ++attempt)
    if (void* moved = TryReAlloc(heap, block, bytes)) return moved;
  ReportFailure();
  return nullptr;
}

void RuntimeHeaps::Free(HeapId heap, void* block) {
  if (!block) return;
  size_t bytes = SizeOf(block);
  Uncount(heap, bytes);
  RawFree(static_cast<char*>(block) - kHeader, bytes);
}

}  // namespace zx

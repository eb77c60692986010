// The five run-time heaps. Each block is zero-filled and carries its size so
// that the heaps can account for what the applet holds: past the limit an
// allocation fails the way the device reported an exhausted heap.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace zx {

enum class HeapId : uint8_t { Value = 0, Code = 1, Global = 2, FloatConst = 3, StringConst = 4 };
inline constexpr int kHeapCount = 5;

class RuntimeHeaps {
 public:
  explicit RuntimeHeaps(size_t limitBytes = size_t{256} << 20) : limit_(limitBytes) {}
  ~RuntimeHeaps();
  RuntimeHeaps(const RuntimeHeaps&) = delete;
  RuntimeHeaps& operator=(const RuntimeHeaps&) = delete;

  // How a failed allocation is reported: the "Failed to Allocate Memory"
  // box of the run. Unset, failures are silent.
  void SetFailureReport(std::function<void()> report) { report_ = std::move(report); }
  void SetLimit(size_t bytes) { limit_ = bytes; }
  size_t limit() const { return limit_; }
  size_t bytesInUse() const {
    size_t sum = 0;
    for (const std::atomic<size_t>& heap : perHeap_) sum += heap.load(std::memory_order_relaxed);
    return sum;
  }
  size_t bytesInUse(HeapId h) const { return perHeap_[int(h)].load(std::memory_order_relaxed); }

  // Bytes that may still be allocated before the limit is reached.
  size_t available() const {
    size_t counted = cost();
    return counted < limit_ ? limit_ - counted : 0;
  }

  // Test hook: the next n allocation attempts fail (each retry counts).
  void InjectFailures(int n) {
    injectedFailures_.store(n);
    hooked_.store(true, std::memory_order_release);
  }
  // Test hook for sweeps over every allocation site: the next `successes`
  // attempts are admitted as usual and every attempt after them fails, as
  // when memory runs out for good; a negative count ends the failures.
  void FailAfter(int64_t successes) {
    failAfter_.store(successes);
    hooked_.store(true, std::memory_order_release);
  }
  // Allocation attempts so far (each retry counts), for the sweeps.
  uint64_t attempts() const { return attempts_.load(std::memory_order_relaxed); }

  // VmAlloc and VmReAlloc: two attempts, then the "Failed to Allocate Memory"
  // box and a null result. A failed reallocation leaves the old block valid.
  // `zeroed` false: the caller writes every byte itself.
  void* Alloc(HeapId heap, size_t bytes, bool zeroed = true);
  void* ReAlloc(HeapId heap, void* block, size_t bytes);
  void Free(HeapId heap, void* block);

  // One attempt, no message: for callers that report failure their own way.
  void* TryAlloc(HeapId heap, size_t bytes, bool zeroed = true);

  // A block whose bytes the caller keeps in memory of its own (a short
  // text inside its slot) is counted, admitted and refused exactly as
  // Alloc's would be, and uncounted by Release with the same size.
  // Inline: every short text made and dropped comes here. TryCount is one
  // attempt and no message, for a caller with another way when it fails.
  bool TryCount(HeapId heap, size_t bytes) {
    if (bytes > limit_ || !Admit(bytes + kBlockOverhead)) return false;
    Add(cost_, bytes + kBlockOverhead);
    Add(perHeap_[int(heap)], bytes);
    return true;
  }
  bool Count(HeapId heap, size_t bytes) {
    for (int attempt = 0; attempt < 2; ++attempt)
      if (TryCount(heap, bytes)) return true;
    ReportFailure();
    return false;
  }
  void Uncount(HeapId heap, size_t bytes) {
    Subtract(cost_, bytes + kBlockOverhead);
    Subtract(perHeap_[int(heap)], bytes);
  }
  void* TryReAlloc(HeapId heap, void* block, size_t bytes);

  // Reports a failed allocation as the device did.
  void ReportFailure();

  // Memory that the run holds outside the heaps (the shell's own copy of
  // the console text) counted against the limit as well: false, and
  // nothing counted, when it would pass it.
  bool Charge(size_t bytes);

 private:
  // What a block costs beyond its bytes (our header and the allocator's
  // own), counted against the limit so that millions of tiny texts cannot
  // hold far more memory than the limit says.
  static constexpr size_t kBlockOverhead = 32;
  // A counter with a single writer: a plain read and write, no locked
  // read-modify-write.
  static void Add(std::atomic<size_t>& counter, size_t n) {
    counter.store(counter.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
  }
  static void Subtract(std::atomic<size_t>& counter, size_t n) {
    counter.store(counter.load(std::memory_order_relaxed) - n, std::memory_order_relaxed);
  }
  bool Admit(size_t growth) {
    Add(attempts_, 1);
    if (hooked_.load(std::memory_order_acquire) && HookRefuses()) [[unlikely]]
      return false;
    return cost() + growth <= limit_ && growth <= limit_;
  }

  std::function<void()> report_;
  size_t limit_;
  // Blocks come and go on the applet thread alone, so these counters have
  // one writer and are moved without locked instructions (which would also
  // wait for every store before them); other threads only read them.
  std::atomic<size_t> cost_{0};  // bytes plus per-block overhead
  // What Charge adds, from the UI thread: a counter of its own, so that
  // neither thread's writes need a lock against the other's.
  std::atomic<size_t> charged_{0};
  // What the limit counts.
  size_t cost() const {
    return cost_.load(std::memory_order_relaxed) + charged_.load(std::memory_order_relaxed);
  }
  std::atomic<size_t> perHeap_[kHeapCount] = {};
  std::atomic<int> injectedFailures_{0};
  std::atomic<int64_t> failAfter_{-1};
  // Set once either hook above was used: until then an allocation reads
  // neither.
  std::atomic<bool> hooked_{false};
  // Whether a hook may refuse this attempt (then it counts one use of it).
  bool HookRefuses();
  std::atomic<size_t> attempts_{0};

  // Small blocks that were freed, kept a few of each size for the next
  // allocation of that size: texts made and dropped in a loop otherwise
  // take the C allocator's slow paths. Applet thread, as every block.
  // They are not counted: the limit counts what the applet holds.
  struct SmallBlocks {
    static constexpr size_t kStep = 16;
    static constexpr size_t kLargest = 512;  // with the header
    static constexpr size_t kClasses = kLargest / kStep;
    static constexpr uint8_t kKept = 16;  // of each size
    struct Block {
      Block* next;
    };
    Block* lists[kClasses] = {};
    uint8_t counts[kClasses] = {};
  };
  SmallBlocks small_;
  // The class of a block of `total` bytes with its header; -1 when it is
  // not small.
  static int SmallClass(size_t total);
  void* RawAlloc(size_t bytes, bool zeroed);
  void RawFree(void* raw, size_t bytes);
  void* RawReAlloc(void* raw, size_t old, size_t bytes);
};

}  // namespace zx

// The bytes the receiver has taken from the port and the applet has not yet
// read: 1024 entries of which at most 1023 are ever in use, so that equal
// positions always mean empty. Bytes that find the ring full are dropped and
// the ones already waiting stay, as an applet written for the device
// expects: it reads the oldest bytes first and learns of an overflow only by
// the gap.
//
// Store and Take run under the port's lock; HasData reads the two
// positions without it (each is one word written only under the lock).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace zx {

class ReceiveRing {
 public:
  static constexpr uint32_t kEntries = 1024;
  static constexpr uint32_t kCapacity = kEntries - 1;

  // False when the ring was full and the byte was dropped.
  bool Store(uint8_t byte) {
    uint32_t write = writePosition_.load(std::memory_order_relaxed);
    uint32_t next = (write + 1) % kEntries;
    if (next == readPosition_.load(std::memory_order_relaxed)) return false;
    entries_[next] = byte;
    writePosition_.store(next, std::memory_order_release);
    return true;
  }
  // The oldest byte, or 0 when none is waiting.
  uint8_t Take() {
    uint32_t read = readPosition_.load(std::memory_order_relaxed);
    if (read == writePosition_.load(std::memory_order_acquire)) return 0;
    read = (read + 1) % kEntries;
    uint8_t byte = static_cast<uint8_t>(entries_[read] & 0xFF);
    readPosition_.store(read, std::memory_order_relaxed);
    return byte;
  }
  // May be stale by the time the caller acts on it.
  bool HasData() const {
    return readPosition_.load(std::memory_order_relaxed) !=
           writePosition_.load(std::memory_order_relaxed);
  }
  void Clear() {
    readPosition_.store(0, std::memory_order_relaxed);
    writePosition_.store(0, std::memory_order_relaxed);
  }

 private:
  std::array<uint16_t, kEntries> entries_{};
  std::atomic<uint32_t> readPosition_{0};   // the entry taken last
  std::atomic<uint32_t> writePosition_{0};  // the entry stored last
};

}  // namespace zx

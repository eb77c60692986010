// The applet's input: a ring of 31 message records filled by the UI thread
// (and by postevent) and read by the applet thread. Enqueue and dequeue are
// atomic with respect to each other; neither side ever waits for room.
//
// A reader that waits for a record sleeps on a condition that every enqueue
// signals, and that the run's stop signals: waiting costs no processor time
// and ends within a moment of either.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>

namespace zx {

// One record as the device's message structure laid it out: 28 bytes.
struct EventRecord {
  uint32_t window = 0;
  uint32_t message = 0;
  uint32_t wParam = 0;
  uint32_t lParam = 0;
  uint32_t time = 0;
  int32_t x = 0;
  int32_t y = 0;
};
static_assert(sizeof(EventRecord) == 28);

// The command record that a menu choice or a control click leaves behind.
inline constexpr uint32_t kCommandRecord = 8;

class EventQueue {
 public:
  static constexpr int32_t kCapacity = 31;

  // False when the ring was full: the record is lost, as on the device.
  bool Enqueue(const EventRecord& record);
  // False when the ring was empty.
  bool Dequeue(EventRecord* record);
  int32_t count() const;

  // Returns when a record is waiting, when `stop` is requested, or at
  // `deadline`.
  void WaitUntil(std::chrono::steady_clock::time_point deadline, std::stop_token stop);
  // How many waits have returned: a reader that spins shows here.
  uint64_t waitsEnded() const { return waitsEnded_.load(); }

 private:
  mutable std::mutex mutex_;
  std::condition_variable_any arrived_;
  std::atomic<uint64_t> waitsEnded_{0};
  std::array<EventRecord, kCapacity> records_{};
  int32_t write_ = 0;
  int32_t read_ = 0;
  int32_t last_ = kCapacity - 1;
  int32_t count_ = 0;
};

}  // namespace zx

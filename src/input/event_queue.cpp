/*
 * A ring whose read and write positions move separately under one lock; the count tells a full
 * ring from an empty one, as the two positions are equal in both cases.
 */
#include "input/event_queue.h"

namespace zx {

bool EventQueue::Enqueue(const EventRecord& record) {
  {
    std::lock_guard lock(mutex_);
    if (count_ == kCapacity) return false;
    records_[write_] = record;
    write_ = write_ == last_ ? 0 : write_ + 1;
    ++count_;
  }
  arrived_.notify_all();
  return true;
}

bool EventQueue::Dequeue(EventRecord* record) {
  std::lock_guard lock(mutex_);
  if (count_ == 0) return false;
  *record = records_[read_];
  read_ = read_ == last_ ? 0 : read_ + 1;
  --count_;
  return true;
}

int32_t EventQueue::count() const {
  std::lock_guard lock(mutex_);
  return count_;
}

void EventQueue::WaitUntil(std::chrono::steady_clock::time_point deadline, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  // The count is tested before sleeping, so a record already queued ends the wait at once.
  arrived_.wait_until(lock, stop, deadline, [&] { return count_ > 0; });
  ++waitsEnded_;
}

}  // namespace zx

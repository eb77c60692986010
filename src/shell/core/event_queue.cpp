/*
 * Passes event records between threads through a fixed ring under one mutex; neither storing nor
 * taking blocks on a full or empty ring, and each stored record signals the condition.
 */
#include "shell/core/event_queue.h"

namespace zx {

bool EventQueue::Enqueue(const EventRecord& record) {
  {
    std::lock_guard lock(mutex_);
    // A full ring refuses the new record and wakes nobody.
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

void EventQueue::Wake() {
  // Taking the lock orders the wake-up after any waiter's look at `stop`.
  { std::lock_guard lock(mutex_); }
  arrived_.notify_all();
}

}  // namespace zx

#include "ui/ui_thread.h"

namespace zx {

bool HeadlessUiThread::onUiThread() const {
  return owner_ == std::this_thread::get_id();
}

bool HeadlessUiThread::Post(uint32_t message, std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    if (!exited_) {
      queue_.emplace_back(message, std::move(work));
      ready_.notify_one();
      return true;
    }
  }
  return false;  // `work` goes here, outside the lock
}

int HeadlessUiThread::Run() {
  std::unique_lock lock(mutex_);
  while (!exited_) {
    ready_.wait(lock, [&] { return exited_ || !queue_.empty(); });
    if (exited_) break;
    auto [message, work] = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    RunWork(message, work);
    work = nullptr;  // destroyed here, not under the lock
    lock.lock();
  }
  // What was still queued is dropped: its Sends return their fallbacks.
  auto dropped = std::move(queue_);
  queue_.clear();
  int code = code_;
  lock.unlock();
  dropped.clear();
  return code;
}

void HeadlessUiThread::Exit(int code) {
  std::lock_guard lock(mutex_);
  if (exited_) return;
  exited_ = true;
  code_ = code;
  ready_.notify_all();
}

bool HeadlessUiThread::exited() const {
  std::lock_guard lock(mutex_);
  return exited_;
}

}  // namespace zx

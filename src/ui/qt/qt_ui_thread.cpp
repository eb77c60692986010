#include "ui/qt/qt_ui_thread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

namespace zx {

QtUiThread::QtUiThread() = default;

// Work still queued is destroyed unrun, which tells the Sends waiting for
// it that it is gone.
QtUiThread::~QtUiThread() {
  Queue work, last;
  {
    std::lock_guard lock(mutex_);
    work.swap(work_);
    last.swap(last_);
  }
}

bool QtUiThread::onUiThread() const {
  return QThread::currentThread() == context_.thread();
}

bool QtUiThread::Post(uint32_t message, std::function<void()> work) {
  return Enqueue(work_, message, std::move(work), workWake_, Qt::NormalEventPriority);
}

bool QtUiThread::PostLast(std::function<void()> work) {
  return Enqueue(last_, 0, std::move(work), lastWake_, Qt::LowEventPriority);
}

bool QtUiThread::Enqueue(Queue& queue, uint32_t message, std::function<void()> work,
                         const QEvent& wake, int priority) {
  if (exited_) return false;
  {
    std::lock_guard lock(mutex_);
    queue.emplace_back(message, std::move(work));
  }
  // One event for each piece of work, posted after it is queued: when the
  // event comes, its work (or older work) is there.
  QCoreApplication::postEvent(&receiver_, wake.clone(), priority);
  return true;
}

void QtUiThread::RunOldest(Queue& queue) {
  std::pair<uint32_t, std::function<void()>> next;
  {
    std::lock_guard lock(mutex_);
    if (queue.empty()) return;
    next = std::move(queue.front());
    queue.pop_front();
  }
  RunWork(next.first, next.second);
}

bool QtUiThread::Receiver::event(QEvent* e) {
  if (e->type() == kWork) {
    ui.RunOldest(ui.work_);
    return true;
  }
  if (e->type() == kLast) {
    ui.RunOldest(ui.last_);
    return true;
  }
  return QObject::event(e);
}

int QtUiThread::Run() {
  if (exited_) return code_;
  QEventLoop loop;
  loop_ = &loop;
  loop.exec();
  loop_ = nullptr;
  return code_;
}

void QtUiThread::Exit(int code) {
  if (exited_.exchange(true)) return;
  code_ = code;
  if (loop_) loop_->exit(code);
}

}  // namespace zx

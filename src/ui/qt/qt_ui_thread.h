// The UI thread of a window: the toolkit's event loop. Posted work runs as
// a posted event on an object of the UI thread, so in the main loop and in
// every modal loop nested in it; work posted last travels as an event of
// the lowest priority, which the toolkit delivers after every other posted
// event.
#pragma once

#include <QEvent>
#include <QObject>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include "ui/ui_thread.h"

class QEventLoop;

namespace zx {

class QtUiThread final : public UiThread {
 public:
  // The constructing thread is the UI thread.
  QtUiThread();
  ~QtUiThread() override;

  bool onUiThread() const override;
  bool Post(uint32_t message, std::function<void()> work) override;
  bool PostLast(std::function<void()> work) override;
  int Run() override;
  void Exit(int code) override;
  bool exited() const override { return exited_.load(); }

  // Where the UI thread's own queued calls go (tests, the command bar).
  QObject* context() { return &context_; }

 private:
  using Queue = std::deque<std::pair<uint32_t, std::function<void()>>>;
  // Each posted event runs the oldest work of its queue.
  struct Receiver : QObject {
    explicit Receiver(QtUiThread& ui) : ui(ui) {}
    bool event(QEvent* e) override;
    QtUiThread& ui;
  };
  static constexpr QEvent::Type kWork = static_cast<QEvent::Type>(QEvent::User + 0x5A);
  static constexpr QEvent::Type kLast = static_cast<QEvent::Type>(QEvent::User + 0x5B);

  bool Enqueue(Queue& queue, uint32_t message, std::function<void()> work, const QEvent& wake,
               int priority);
  void RunOldest(Queue& queue);

  // The work waits here, handed over under `mutex_`; the toolkit's queue
  // carries only a bare event saying that there is some. That event is
  // made by the toolkit itself, as a copy of one of these, so nothing the
  // posting thread built passes through the toolkit's queue, whose lock is
  // in a library the thread sanitizer cannot see into.
  const QEvent workWake_{kWork};
  const QEvent lastWake_{kLast};
  std::mutex mutex_;
  Queue work_;
  Queue last_;

  QObject context_;
  Receiver receiver_{*this};
  std::atomic<bool> exited_{false};
  int code_ = 0;
  QEventLoop* loop_ = nullptr;
};

}  // namespace zx

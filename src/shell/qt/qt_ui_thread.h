// The UI thread of a window: the toolkit's event loop. Posted work runs as
// a queued call on an object of the UI thread, so in the main loop and in
// every modal loop nested in it; work posted last travels as an event of
// the lowest priority, which the toolkit delivers after every other posted
// event.
#pragma once

#include <QEvent>
#include <QObject>
#include <atomic>
#include <functional>

#include "shell/ui_thread.h"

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
  // A function run when the event is delivered.
  struct Last : QEvent {
    explicit Last(std::function<void()> f) : QEvent(kType), run(std::move(f)) {}
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 0x5A);
    std::function<void()> run;
  };
  struct Receiver : QObject {
    bool event(QEvent* e) override;
  };

  QObject context_;
  Receiver lastReceiver_;
  std::atomic<bool> exited_{false};
  int code_ = 0;
  QEventLoop* loop_ = nullptr;
};

}  // namespace zx

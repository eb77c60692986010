// How the applet thread asks the UI thread for window work. Only the UI
// thread may touch widgets, so the work travels there as a function:
//
//  - Send: the applet thread waits until the UI thread has done the work
//    and takes its result (the device's sent messages);
//  - Post: the work is queued and the caller goes on (posted messages).
//
// Each request names the message number it stands for (UM_ADDBUTTON,
// WM_COMMAND, ...). A wait never depends on the UI thread alone: Cancel()
// (the stop protocol, shutdown) ends every wait at once, current and later,
// with the request's fallback result, so a closing shell can never be held
// up by an applet thread that waits for a window that is going away. Work
// not yet started when Cancel() comes is dropped; posted work still runs.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace zx {

class UiBridge {
 public:
  // `context` lives on the UI thread; work runs in its thread's event loop
  // (and in every modal loop nested in it).
  explicit UiBridge(QObject* context) : context_(context) {}

  bool onUiThread() const { return context_ && QThread::currentThread() == context_->thread(); }

  template <typename R>
  R Send(uint32_t message, std::function<R()> work, R fallback) {
    if (onUiThread()) return work();
    auto call = std::make_shared<Call<R>>();
    {
      std::lock_guard lock(state_->mutex);
      if (state_->cancelled) return fallback;
    }
    Dispatch(message, [state = state_, call, work = std::move(work)] {
      {
        std::lock_guard lock(state->mutex);
        if (state->cancelled) return;
      }
      R result = work();
      {
        std::lock_guard lock(state->mutex);
        call->result = std::move(result);
      }
      state->cv.notify_all();
    });
    std::unique_lock lock(state_->mutex);
    state_->cv.wait(lock, [&] { return call->result.has_value() || state_->cancelled; });
    return call->result ? std::move(*call->result) : fallback;
  }

  void Send(uint32_t message, std::function<void()> work) {
    Send<bool>(
        message,
        [work = std::move(work)] {
          work();
          return true;
        },
        false);
  }

  void Post(uint32_t message, std::function<void()> work) { Dispatch(message, std::move(work)); }

  void Cancel() {
    {
      std::lock_guard lock(state_->mutex);
      state_->cancelled = true;
    }
    state_->cv.notify_all();
  }
  bool cancelled() const {
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
  }

  // The message number of the request the UI thread is carrying out, 0
  // when none: for traces and tests.
  uint32_t currentMessage() const { return current_; }

 private:
  template <typename R>
  struct Call {
    std::optional<R> result;
  };
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    bool cancelled = false;
  };

  void Dispatch(uint32_t message, std::function<void()> work) {
    QObject* context = context_.data();
    if (!context) return;
    QMetaObject::invokeMethod(
        context,
        [this, message, work = std::move(work)] {
          uint32_t outer = current_;
          current_ = message;
          work();
          current_ = outer;
        },
        Qt::QueuedConnection);
  }

  QPointer<QObject> context_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  uint32_t current_ = 0;  // UI thread only
};

}  // namespace zx

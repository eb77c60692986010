// How the applet thread asks the UI thread for window work. Only the UI
// thread may touch widgets, so the work travels there as a function:
//
//  - Send: the applet thread waits until the UI thread has done the work
//    and takes its result (the device's sent messages);
//  - Post: the work is queued and the caller goes on (posted messages).
//
// SendSettled waits longer: until the UI thread has also carried out the
// work that the request's own work posted in turn (a menu command, a close),
// so that what scripted input sets off has happened when the caller looks.
//
// Each request names the message number it stands for (UM_ADDBUTTON,
// WM_COMMAND, ...). A wait never depends on the UI thread alone: Cancel()
// (the stop protocol, shutdown) ends every wait at once, current and later,
// with the request's fallback result, so a closing shell can never be held
// up by an applet thread that waits for a window that is going away. Work
// not yet started when Cancel() comes is dropped; posted work still runs.
#pragma once

#include <QCoreApplication>
#include <QEvent>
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

  // As Send; the answer travels behind the work at the lowest priority, so
  // every posted event that the work caused is handled before it (posted
  // events of equal priority keep their order, higher ones go first). A
  // modal loop started by such work handles it too: a dialog opened by the
  // request does not hold the caller.
  void SendSettled(uint32_t message, std::function<void()> work) {
    if (onUiThread()) {
      work();
      return;
    }
    auto settled = std::make_shared<bool>(false);  // guarded by the state's mutex
    bool sent = Send<bool>(
        message,
        [this, settled, work = std::move(work)] {
          work();
          auto answer = std::make_unique<Settle>([state = state_, settled] {
            {
              std::lock_guard lock(state->mutex);
              *settled = true;
            }
            state->cv.notify_all();
          });
          QCoreApplication::postEvent(&settler_, answer.release(), Qt::LowEventPriority);
          return true;
        },
        false);
    if (!sent) return;
    std::unique_lock lock(state_->mutex);
    state_->cv.wait(lock, [&] { return *settled || state_->cancelled; });
  }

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
  // A function run when the event is delivered.
  struct Settle : QEvent {
    explicit Settle(std::function<void()> f) : QEvent(kType), run(std::move(f)) {}
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 0x5A);
    std::function<void()> run;
  };
  struct Settler : QObject {
    bool event(QEvent* e) override {
      if (e->type() != Settle::kType) return QObject::event(e);
      static_cast<Settle*>(e)->run();
      return true;
    }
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
  Settler settler_;       // lives on the UI thread, where the bridge is made
};

}  // namespace zx

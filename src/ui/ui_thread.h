// The UI thread as the rest of the shell sees it: a loop that runs work
// posted to it, one piece at a time, until it is told to exit. A window
// runs the toolkit's event loop (and its modal loops) there; console mode
// runs a plain loop (HeadlessUiThread below). Only the UI thread touches the
// shell's windows and the shell's own state.
//
// The applet thread asks for window work in two ways, as the device's
// applet thread sent or posted window messages:
//
//  - Send: waits until the UI thread has done the work and takes its
//    result;
//  - Post: queues the work and goes on.
//
// A Send never waits on the UI thread alone. It returns its fallback at
// once when the run has stopped or the loop no longer takes work, and as
// soon as either happens while it waits, or the work is dropped undone (a
// loop that ended, a window that went away): a closing shell is never held
// up by an applet thread waiting for a window.
//
// Each request names the message number it stands for (UM_ADDBUTTON,
// WM_COMMAND, ...; input/messages.h), for traces and tests.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>

namespace zx {

class UiThread {
 public:
  virtual ~UiThread() = default;

  virtual bool onUiThread() const = 0;
  // Queues `work`; false when the loop no longer takes work, and `work` is
  // dropped. Work that is never run is destroyed unrun.
  virtual bool Post(uint32_t message, std::function<void()> work) = 0;
  // As Post, but the work runs only after everything already queued and
  // everything that queued work queues in turn: when it runs, what came
  // before has settled.
  virtual bool PostLast(std::function<void()> work) = 0;
  // The loop: runs posted work until Exit; returns the exit code.
  virtual int Run() = 0;
  // Ends the loop with `code`; from then on no work is taken. UI thread.
  virtual void Exit(int code) = 0;
  virtual bool exited() const = 0;

  // The message number of the request being carried out, 0 when none (UI
  // thread): for traces and tests.
  uint32_t currentMessage() const { return current_; }

  // The run's stop: every Send ends when it is requested.
  void SetStop(std::stop_token stop) { stop_ = std::move(stop); }

  template <typename R>
  R Send(uint32_t message, std::function<R()> work, R fallback);
  void Send(uint32_t message, std::function<void()> work);
  // As Send, and waits until whatever the work posted in turn has run too
  // (a menu command, a close): what scripted input sets off has happened
  // when it returns. A modal loop that the work starts runs that too, so a
  // dialog opened by the request does not hold the caller.
  void SendSettled(uint32_t message, std::function<void()> work);

 protected:
  // Runs one piece of posted work as the request `message`.
  void RunWork(uint32_t message, const std::function<void()>& work) {
    uint32_t outer = std::exchange(current_, message);
    work();
    current_ = outer;
  }

 private:
  // What a waiting Send shares with its work: the result, and whether the
  // work is gone (run or dropped).
  template <typename R>
  struct Reply {
    std::mutex mutex;
    std::condition_variable_any cv;
    std::optional<R> result;
    bool gone = false;
  };
  // Travels with the work; when the last copy of the work is destroyed,
  // whether after running or unrun, the waiting Send learns that the work
  // is gone.
  template <typename R>
  struct GoneMark {
    explicit GoneMark(std::shared_ptr<Reply<R>> r) : reply(std::move(r)) {}
    GoneMark(const GoneMark&) = delete;
    GoneMark& operator=(const GoneMark&) = delete;
    std::shared_ptr<Reply<R>> reply;
    ~GoneMark() {
      {
        std::lock_guard lock(reply->mutex);
        reply->gone = true;
      }
      reply->cv.notify_all();
    }
  };

  std::stop_token stop_;
  uint32_t current_ = 0;  // UI thread only
};

template <typename R>
R UiThread::Send(uint32_t message, std::function<R()> work, R fallback) {
  if (onUiThread()) return work();
  if (stop_.stop_requested()) return fallback;
  auto reply = std::make_shared<Reply<R>>();
  auto mark = std::make_shared<GoneMark<R>>(reply);
  bool queued = Post(message, [reply, mark = std::move(mark), work = std::move(work)]() mutable {
    R result = work();
    std::lock_guard lock(reply->mutex);
    reply->result = std::move(result);
  });
  if (!queued) return fallback;
  std::unique_lock lock(reply->mutex);
  reply->cv.wait(lock, stop_, [&] { return reply->gone || reply->result.has_value(); });
  return reply->result ? std::move(*reply->result) : std::move(fallback);
}

inline void UiThread::Send(uint32_t message, std::function<void()> work) {
  Send<bool>(
      message,
      [work = std::move(work)] {
        work();
        return true;
      },
      false);
}

inline void UiThread::SendSettled(uint32_t message, std::function<void()> work) {
  if (onUiThread()) {
    work();
    return;
  }
  auto settled = std::make_shared<Reply<bool>>();
  bool done = Send<bool>(
      message,
      [this, settled, work = std::move(work)] {
        work();
        auto mark = std::make_shared<GoneMark<bool>>(settled);
        PostLast([settled, mark = std::move(mark)] {
          std::lock_guard lock(settled->mutex);
          settled->result = true;
        });
        return true;
      },
      false);
  if (!done) return;
  std::unique_lock lock(settled->mutex);
  settled->cv.wait(lock, stop_, [&] { return settled->gone || settled->result.has_value(); });
}

// A UI thread that is whoever asks: requests run at once, on the caller's
// thread, posted work too. For a run without a loop to post to (the unit
// tests' runs, the fuzz targets' in-process runs).
class InlineUiThread final : public UiThread {
 public:
  bool onUiThread() const override { return true; }
  bool Post(uint32_t message, std::function<void()> work) override {
    RunWork(message, work);
    return true;
  }
  bool PostLast(std::function<void()> work) override { return Post(0, std::move(work)); }
  int Run() override { return 0; }
  void Exit(int) override {}
  bool exited() const override { return false; }
};

// The UI thread of console mode: the thread that calls Run() takes posted
// work in order until Exit.
class HeadlessUiThread final : public UiThread {
 public:
  // The constructing thread is the UI thread.
  HeadlessUiThread() : owner_(std::this_thread::get_id()) {}
  bool onUiThread() const override;
  bool Post(uint32_t message, std::function<void()> work) override;
  bool PostLast(std::function<void()> work) override { return Post(0, std::move(work)); }
  int Run() override;
  void Exit(int code) override;
  bool exited() const override;

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::pair<uint32_t, std::function<void()>>> queue_;
  bool exited_ = false;
  int code_ = 0;
  const std::thread::id owner_;
};

}  // namespace zx

// The input subsystem without a window (console mode). Nobody types or taps,
// so input comes from the script alone: the shell's scripted user calls Pen,
// Key, Type and PickMenu, which queue the records that a person's input on
// the drawing area would have queued. Timers run on a thread of their own;
// the menu bar is a model that scripted picks look at. When the applet
// waits for input that can never come (no script left, no timer), the run
// ends as if the user had closed the window.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "input/input.h"
#include "input/user_menu.h"
#include "ui/ui_thread.h"
#include "ui/window_procedure.h"

namespace zx {

class HeadlessInput final : public InputUi {
 public:
  HeadlessInput(Input& input, UiThread& ui, WindowProcedure& procedure);
  ~HeadlessInput() override;

  // ---- InputUi (applet thread) ----
  void WaitingForInput() override;
  int SetTimer(uint32_t id, int32_t ms) override;
  int KillTimer(uint32_t id) override;
  void BuildUserMenu() override;
  int ShowCommandBar(bool show) override;
  void OutOfMemory() override;

  // ---- scripted input (UI thread) ----
  // A pen message at (x, y) of the drawing area.
  void Pen(uint32_t message, int64_t x, int64_t y);
  // The key with this code pressed and released; false for a code that no
  // key has.
  bool Key(int64_t code);
  // Each character typed on its key (key down, characters, key up), or as
  // its characters alone when it has no key.
  void Type(std::u16string_view text);
  // The menu item with this command chosen, if a person could choose it
  // (it exists, is enabled, the command bar is shown).
  bool PickMenu(int64_t command);

  // The shell ends: the timers stop, the command bar is gone (UI thread).
  void End();
  int timersRunning() const;
  const MenuBarModel& menus() const { return menus_; }

 private:
  void Enqueue(const EventRecord& record);
  void RunTimers(std::stop_token stop);
  // Under timerMutex_: the timer thread looks at the deadlines again.
  void TimersChanged();

  Input& input_;
  UiThread& ui_;
  WindowProcedure& procedure_;
  std::atomic<bool> idleClosed_{false};

  // UI thread.
  MenuBarModel menus_;
  bool barShown_ = true;
  bool barGone_ = false;

  // The timers: id -> interval and next expiry, served by one thread.
  struct Timer {
    uint32_t interval;
    std::chrono::steady_clock::time_point next;
  };
  mutable std::mutex timerMutex_;
  std::condition_variable_any timersChanged_;
  std::map<uint32_t, Timer> timers_;
  uint64_t timerChanges_ = 0;  // counts every set, kill and the end
  std::jthread timerThread_;
};

}  // namespace zx

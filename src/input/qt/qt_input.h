// The input subsystem in a window: the recorder queues the records of real
// input on the main window, timers are the toolkit's, and the command bar
// shows the menu model.
#pragma once

#include <QPointer>
#include <QTimer>
#include <atomic>
#include <map>
#include <memory>

#include "input/input.h"
#include "input/qt/command_bar.h"
#include "input/qt/input_recorder.h"
#include "input/user_menu.h"
#include "ui/qt/window_record.h"
#include "ui/ui_thread.h"
#include "ui/window_procedure.h"

namespace zx {

class QtInput final : public InputUi {
 public:
  QtInput(Input& input, UiThread& ui, WindowProcedure& procedure);

  // The command bar of the main window, made from the menu model (UI
  // thread); the window takes it.
  CommandBar* MakeCommandBar(QWidget* parent);
  // The main window whose input becomes records, its screen and the zoom
  // it is shown at (UI thread); null: none.
  void SetWindow(QWidget* window, QWidget* screen, int zoom);
  // What reaches the applet, and when its timers start, is told to `log`
  // (null: nobody).
  void SetSessionLog(SessionLog* log) {
    session_ = log;
    recorder_.SetSessionLog(log);
  }

  // ---- InputUi (applet thread) ----
  void WaitingForInput() override {}  // a person may always act
  int SetTimer(uint32_t id, int32_t ms) override;
  int KillTimer(uint32_t id) override;
  void BuildUserMenu() override;
  int ShowCommandBar(bool show) override;
  void OutOfMemory() override;

  // ---- UI thread ----
  // UM_BUILDUSERMENU: the user menu from the description in the InputState.
  void OnBuildUserMenu();
  // The shell ends: timers stop, the command bar goes.
  void End();

  InputRecorder& recorder() { return recorder_; }
  const MenuBarModel& menus() const { return menus_; }
  CommandBar* commandBar() const { return dynamic_cast<CommandBar*>(commandBar_.window.data()); }
  // Timers started and not killed.
  int timersRunning() const { return timersRunning_.load(); }

 private:
  int StartTimer(uint32_t id, int32_t ms);
  int StopTimer(uint32_t id);

  Input& input_;
  UiThread& ui_;
  WindowProcedure& procedure_;
  InputRecorder recorder_;
  SessionLog* session_ = nullptr;
  MenuBarModel menus_;
  WindowRecord commandBar_;
  std::map<uint32_t, std::unique_ptr<QTimer>> timers_;  // by the applet's timer id
  std::atomic<int> timersRunning_{0};
};

}  // namespace zx

/*
 * Carries the applet's input requests over to the UI thread, where the timers and the command bar
 * live. Calls that owe the applet a result go through Send, while the menu build is only posted.
 * The timer map is touched only in work on that thread; an atomic count mirrors its size, so it
 * can be read without the map.
 */
#include "input/qt/qt_input.h"

#include "ui/messages.h"

namespace zx {

QtInput::QtInput(Input& input, UiThread& ui, WindowProcedure& procedure)
    : input_(input), ui_(ui), procedure_(procedure), recorder_(input.queue) {}

CommandBar* QtInput::MakeCommandBar(QWidget* parent) {
  auto* bar = new CommandBar(parent, menus_);
  commandBar_.Hold(bar);
  return bar;
}

void QtInput::SetWindow(QWidget* window, QWidget* screen, int zoom) {
  recorder_.Watch(window, screen, zoom);
  if (!window) commandBar_.Hold(nullptr);
}

// ---------------------------------------------------------------- timers

int QtInput::SetTimer(uint32_t id, int32_t ms) {
  return ui_.Send<int>(
      kShellSetTimer, [this, id, ms] { return StartTimer(id, ms); }, 0);
}

int QtInput::KillTimer(uint32_t id) {
  return ui_.Send<int>(
      kShellKillTimer, [this, id] { return StopTimer(id); }, 0);
}

int QtInput::StartTimer(uint32_t id, int32_t ms) {
  if (procedure_.ended()) return 0;
  // Each id has one QTimer. A new id gets an empty slot here, and only then is a timer made and
  // connected, so setting id 3 twice restarts it without recording each timeout twice.
  std::unique_ptr<QTimer>& timer = timers_[id];
  if (!timer) {
    timer = std::make_unique<QTimer>();
    QObject::connect(timer.get(), &QTimer::timeout, [this, id] { recorder_.RecordTimer(id); });
  }
  timer->start(static_cast<int>(TimerInterval(ms)));  // a running one starts over
  if (session_) session_->TimersRunning(timersRunning_);
  timersRunning_ = static_cast<int>(timers_.size());
  return 1;
}

int QtInput::StopTimer(uint32_t id) {
  // Erasing the entry destroys its QTimer, which stops it; an unknown id gives 0.
  bool known = timers_.erase(id) > 0;
  timersRunning_ = static_cast<int>(timers_.size());
  if (session_) session_->TimersRunning(timersRunning_);
  return known ? 1 : 0;
}

// ---------------------------------------------------------------- the command bar

void QtInput::BuildUserMenu() {
  ui_.Post(UM_BUILDUSERMENU, [this] { OnBuildUserMenu(); });
}

void QtInput::OnBuildUserMenu() {
  // Without a command bar every insert fails.
  CommandBar* bar = commandBar();
  // Returning before Build keeps the placeholder in the model.
  if (!bar) return;
  bool built = menus_.Build(input_.state.MenuDescription());
  bar->ShowUserMenu(menus_);
  if (built) bar->show();
}

int QtInput::ShowCommandBar(bool show) {
  return ui_.Send<int>(
      kShellCommandBar,
      [this, show] {
        QWidget* bar = commandBar_.window;
        if (!bar || procedure_.ended()) return 0;
        bar->setVisible(show);
        return 1;
      },
      0);
}

void QtInput::OutOfMemory() {
  ui_.Send(UM_OUTOFMEMORY, [this] { procedure_.OnOutOfMemory(); });
}

void QtInput::End() {
  timers_.clear();  // a destroyed window's timers are gone
  timersRunning_ = 0;
  commandBar_.Destroy();
}

}  // namespace zx

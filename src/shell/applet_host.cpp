#include "shell/applet_host.h"

#include <unistd.h>

#include <QEventLoop>
#include <QLineEdit>
#include <QMenuBar>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "shell/core/messages.h"
#include "shell/core/user_menu.h"
#include "shell/dialogs.h"
#include "shell/main_window.h"
#include "shell/shell_application.h"
#include "vm/value.h"

namespace zx {
namespace {

using Clock = std::chrono::steady_clock;

// How long a closing shell gives the applet thread, all waits together,
// before it leaves without it.
constexpr auto kCloseBudget = std::chrono::milliseconds(1500);

// The shortest timer interval: a shorter one would keep the UI thread
// queueing timer records.
constexpr uint32_t kTimerMinimumMs = 10;

constexpr std::u16string_view kOutOfMemoryCaption = u"Out of Memory";
constexpr std::u16string_view kOutOfMemoryText =
    u"There is not enough memory to go on. Zendrix shell closes now.";

QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

void LogCCTextComplaint(void* context, std::u16string_view text) {
  static_cast<DebugLog*>(context)->Write(text);
}

}  // namespace

AppletHost::AppletHost(const Options& options)
    : options_(options),
      appletPath_(options.applet),
      vm_(*this, log_),
      sound_(MakeSound()),
      stdinLines_(STDIN_FILENO),
      answers_(options.script.empty() ? nullptr : &script_,
               options.console ? &stdinLines_ : nullptr) {
  vm_.heaps.SetLimit(options.heapLimitMb << 20);
  vm_.trace = options.trace;
  if (options.seed) vm_.rng.Seed(*options.seed);
}

AppletHost::~AppletHost() {
  CCText::SetDebugSink(nullptr, nullptr);
  if (ShellApplication* app = ShellApplication::instance()) app->RemoveDispatchObserver(&recorder_);
  // Normally joined by Finish(); a record torn down early still must not
  // leave a running thread behind.
  if (appletThread_.joinable()) {
    vm_.StopAppletThread();
    appletThread_.join();
  }
}

bool AppletHost::Prepare(std::string* error) {
  if (!options_.debugLog.empty() && !log_.Open(options_.debugLog)) {
    *error = "cannot open debug log '" + options_.debugLog + "'";
    return false;
  }
  if (!options_.script.empty() && !script_.Load(options_.script, error)) return false;
  CCText::SetDebugSink(&LogCCTextComplaint, &log_);
  return true;
}

MainWindow* AppletHost::mainWindow() const {
  return window_.get();
}

// ---------------------------------------------------------------- start-up

void AppletHost::CreateWindows() {
  uiContext_ = std::make_unique<QObject>();
  uiContext_->setObjectName("shellUi");
  bridge_ = std::make_unique<UiBridge>(uiContext_.get());
  window_ = std::make_unique<MainWindow>(ToQString(title_), options_.screenWidth,
                                         options_.screenHeight, options_.zoom);
  sound_->PlayNamed(u"OpenProg");
  window_->onClose = [this] { PostClose(); };
  mainWindow_.Hold(window_.get());
  CommandBar* bar = window_->commandBar();
  bar->onCommand = [this](uint32_t id) {
    // Menu commands arrive through the queue, after the menu has closed. A
    // menu's WM_COMMAND carries the item's id in 16 bits, notification 0.
    QMetaObject::invokeMethod(
        uiContext_.get(), [this, id] { OnCommand(id & 0xFFFF); }, Qt::QueuedConnection);
  };
  bar->onClose = [this] { PostClose(); };
  commandBar_.Hold(bar);
  menu_ = bar->menuBar();
  recorder_.Watch(window_.get());
  if (ShellApplication* app = ShellApplication::instance()) app->SetDispatchObserver(&recorder_);
  scriptedUser_ = std::make_unique<ScriptedUser>(*window_, [this] { PostClose(); });
  window_->show();
}

std::optional<int> AppletHost::CheckAndStartApplet() {
  auto code = [this](int c) { return ended_ ? quitCode_ : c; };
  if (appletPath_.empty()) {
    StartupBox(u"Missing Input Parameter [applet]\nRun by Command Line: zxshell applet.app",
               u"Command Line Help", kMbIconWarning);
    return code(0);
  }
  std::string reason;
  switch (Vm::CheckHeader(appletPath_, &reason)) {
    case Vm::HeaderCheck::Unreadable:
      std::fprintf(stderr, "zxshell: %s: %s\n", appletPath_.c_str(), reason.c_str());
      if (!consoleMode())
        StartupBox(FromUtf8("Cannot run " + appletPath_ + ": " + reason), u"zxshell", kMbIconError);
      return code(2);
    case Vm::HeaderCheck::WrongMagic:
      StartupBox(u"Unknown File Format", u"Zendrix:", kMbIconError);
      return code(1);
    case Vm::HeaderCheck::Ok:
      break;
  }
  vm_.EnterAppletThread();
  appletThread_ = std::thread([this] { vm_.AppletThreadMain(&appletPath_); });
  return std::nullopt;
}

void AppletHost::StartupBox(std::u16string_view text, std::u16string_view caption, uint32_t style) {
  if (consoleMode())
    PrintBox(text, caption);
  else
    RunBox(text, caption, style, true, std::nullopt);
}

int AppletHost::RunLoop() {
  if (ended_) return quitCode_;
  QEventLoop loop;
  loop_ = &loop;
  loop.exec();
  loop_ = nullptr;
  return quitCode_;
}

int AppletHost::Finish(int code) {
  auto exitCode = [&] { return consoleMode() && vm_.errorShown() && !interrupted_ ? 3 : code; };
  if (appletThread_.joinable()) {
    if (!closeStarted_) closeStarted_ = Clock::now();
    // Only an end that did not go through the stop protocol finds the
    // applet still running.
    if (vm_.running()) vm_.StopAppletThread();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*closeStarted_ +
                                                                      kCloseBudget - Clock::now());
    if (!vm_.WaitOutsideInterpreter(static_cast<int>(std::max<int64_t>(left.count(), 1)))) {
      // Stuck in a builtin that no stop can reach: leave without it.
      {
        std::lock_guard lock(outputMutex_);
        consoleOut_.Finish();
      }
      std::fflush(nullptr);
      std::_Exit(exitCode());
    }
    appletThread_.join();
  }
  {
    std::lock_guard lock(outputMutex_);
    consoleOut_.Finish();
  }
  if (!options_.screenshot.empty() && window_ &&
      !window_->surface().save(QString::fromStdString(options_.screenshot), "PNG"))
    std::fprintf(stderr, "zxshell: cannot write screenshot '%s'\n", options_.screenshot.c_str());
  return exitCode();
}

void AppletHost::DestroyWindows() {
  if (ShellApplication* app = ShellApplication::instance()) app->RemoveDispatchObserver(&recorder_);
  recorder_.Watch(nullptr);
  scriptedUser_.reset();
  timers_.clear();
  timersRunning_ = 0;
  mainWindow_.Release(window_.get());
  window_.reset();
  bridge_.reset();
  uiContext_.reset();
}

// ---------------------------------------------------------------- window procedure

void AppletHost::OnCommand(uint32_t wParam) {
  uint32_t id = wParam & 0xFFFF;
  input_.lastCommandId.store(id);
  switch (id) {
    case kCmdQuit:
      PostClose();
      break;
    case kCmdAbout:
      RunAboutDialog();
      break;
    case kCmdConsole:
      RunConsoleDialog();
      break;
    default:
      break;
  }
  if ((wParam >> 16) == 0) events_.Enqueue(EventRecord{.message = kCommandRecord});
}

void AppletHost::OnClose() {
  if (ended_) return;
  if (!closeStarted_) closeStarted_ = Clock::now();
  vm_.CloseApplet();
  sound_->PlayNamed(u"Close");
}

void AppletHost::PostClose() {
  if (!uiContext_) return;
  QMetaObject::invokeMethod(
      uiContext_.get(),
      [this] {
        OnClose();
        // Having passed through the loop, the message also reaches the queue.
        events_.Enqueue(EventRecord{.message = WM_CLOSE});
      },
      Qt::QueuedConnection);
}

void AppletHost::Interrupt() {
  interrupted_ = true;
  PostClose();
}

void AppletHost::OnBuildUserMenu() {
  std::vector<UserMenuItem> items = ParseUserMenu(input_.MenuDescription());
  // Fetched afresh each time; without a command bar every insert fails.
  auto* bar = dynamic_cast<CommandBar*>(commandBar_.window.data());
  menu_ = bar ? bar->menuBar() : nullptr;
  if (!bar) return;
  for (const UserMenuItem& item : items) {
    // Each goes before the first item with the placeholder's command. A
    // failure stops the build: what is in stays, the placeholder too.
    QString label =
        QString::fromUtf16(item.label.data(), static_cast<qsizetype>(item.label.size()));
    if (!bar->InsertBefore(kCmdUserNone, label, static_cast<uint32_t>(item.id), item.separator))
      return;
  }
  bar->RemoveCommand(kCmdUserNone);
  bar->show();
}

void AppletHost::OnOutOfMemory() {
  if (ended_) return;
  if (consoleMode())
    PrintBox(kOutOfMemoryText, kOutOfMemoryCaption);
  else
    RunBox(kOutOfMemoryText, kOutOfMemoryCaption, kMbIconError, false, std::nullopt);
  EndShell(0);
}

void AppletHost::ReceiveOutOfMemory() {
  OnOutOfMemory();
  events_.Enqueue(EventRecord{.message = UM_OUTOFMEMORY});
}

int AppletHost::StartTimer(uint32_t id, int32_t ms) {
  if (ended_ || !window_) return 0;
  // The interval is unsigned: a negative one is very long.
  uint32_t interval = std::clamp<uint32_t>(static_cast<uint32_t>(ms), kTimerMinimumMs, INT_MAX);
  std::unique_ptr<QTimer>& timer = timers_[id];
  if (!timer) {
    timer = std::make_unique<QTimer>();
    QObject::connect(timer.get(), &QTimer::timeout, [this, id] {
      recorder_.Record(EventRecord{.message = WM_TIMER, .wParam = id});
    });
  }
  timer->start(static_cast<int>(interval));  // a running one starts over
  timersRunning_ = static_cast<int>(timers_.size());
  return 1;
}

int AppletHost::StopTimer(uint32_t id) {
  bool known = timers_.erase(id) > 0;
  timersRunning_ = static_cast<int>(timers_.size());
  return known ? 1 : 0;
}

void AppletHost::PerformScriptAction(const ScriptAction& action) {
  if (ended_ || !scriptedUser_) return;
  if (!scriptedUser_->Perform(action))
    log_.WriteUtf8("script line " + std::to_string(action.line) +
                   ": nothing to act on, action skipped\n");
}

QPoint AppletHost::ScreenOrigin() const {
  return window_ ? window_->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
}

// Console mode shows neither window: nobody could close them. The command
// still sets the last command id and queues its record, as when the user
// closes the window at once.
void AppletHost::RunAboutDialog() {
  if (consoleMode() || ended_ || !window_) return;
  AboutDialog dialog(window_.get(), aboutText_.Snapshot());
  aboutWindow_ = &dialog;
  dialog.Init(ScreenOrigin(), options_.screenWidth, options_.screenHeight);
  RunCommandDialog(dialog);
}

void AppletHost::RunCommandDialog(QDialog& dialog) {
  recorder_.Pause();
  dialog.exec();
  recorder_.Resume();
}

void AppletHost::RunConsoleDialog() {
  if (consoleMode() || ended_ || !window_) return;
  ConsoleDialog dialog(window_.get());
  consoleWindow_.Hold(&dialog);
  // Open before the text is read: a print from now on asks for a refresh.
  consoleOpen_ = true;
  dialog.Init(ScreenOrigin(), options_.screenWidth, options_.screenHeight, consoleText_);
  RunCommandDialog(dialog);
  consoleWindow_.Release(&dialog);
  consoleOpen_ = consoleWindow_.window != nullptr;
}

void AppletHost::ConsoleRefresh() {
  refreshPending_ = false;
  if (auto* dialog = dynamic_cast<ConsoleDialog*>(consoleWindow_.window.data()))
    dialog->Refresh(consoleText_);
}

void AppletHost::RequestConsoleRefresh() {
  if (consoleMode() || !bridge_ || !consoleOpen_) return;
  // One refresh in flight at a time: it shows everything printed until it runs.
  if (!refreshPending_.exchange(true))
    bridge_->Post(kShellConsoleRefresh, [this] { ConsoleRefresh(); });
}

int AppletHost::RunBox(std::u16string_view text, std::u16string_view caption, uint32_t style,
                       bool showMainWindow, std::optional<std::u16string> preset) {
  if (ended_ || !window_) return ClosedBoxResult(style);
  if (showMainWindow) window_->show();
  ShellMessageBox box(window_.get(), text, caption, style);
  appletDialogs_.push_back(&box);
  if (preset)
    QTimer::singleShot(0, &box,
                       [&box, answer = BoxResultFor(style, *preset)] { box.Choose(answer); });
  box.exec();
  std::erase_if(appletDialogs_, [&](const QPointer<QDialog>& d) { return !d || d == &box; });
  return box.answer();
}

std::u16string AppletHost::RunInputLine(std::u16string_view prompt,
                                        std::optional<std::u16string> preset) {
  if (ended_ || !window_) return {};
  InputLineDialog dialog(window_.get(), prompt);
  appletDialogs_.push_back(&dialog);
  if (preset)
    QTimer::singleShot(0, &dialog, [&dialog, line = *preset] {
      dialog.edit()->setText(ToQString(line));
      dialog.done(QDialog::Accepted);
    });
  dialog.exec();
  std::erase_if(appletDialogs_, [&](const QPointer<QDialog>& d) { return !d || d == &dialog; });
  return dialog.line();
}

void AppletHost::CloseAppletDialogs() {
  std::vector<QPointer<QDialog>> open = appletDialogs_;
  for (const QPointer<QDialog>& dialog : open)
    if (dialog) dialog->done(QDialog::Rejected);
}

void AppletHost::EndShell(int code) {
  if (ended_) return;
  ended_ = true;
  quitCode_ = code;
  if (!closeStarted_) closeStarted_ = Clock::now();
  CloseAppletDialogs();
  if (aboutWindow_) aboutWindow_->done(QDialog::Accepted);
  timers_.clear();  // a destroyed window's timers are gone
  timersRunning_ = 0;
  commandBar_.Destroy();
  consoleWindow_.Destroy();
  mainWindow_.Destroy();
  consoleOpen_ = false;
  if (loop_) loop_->exit(code);
}

void AppletHost::PrintBox(std::u16string_view text, std::u16string_view caption) {
  std::string line = ToUtf8(caption) + ": " + ToUtf8(text) + "\n";
  std::lock_guard lock(outputMutex_);
  std::fflush(stdout);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// ---------------------------------------------------------------- Host

int AppletHost::MessageBox(std::u16string_view text, std::u16string_view caption, uint32_t style,
                           bool showMainWindow) {
  if (consoleMode() || !bridge_) {
    PrintBox(text, caption);
    return ClosedBoxResult(style);
  }
  return bridge_->Send<int>(
      kShellMessageBox,
      [this, t = std::u16string(text), c = std::u16string(caption), style, showMainWindow] {
        return RunBox(t, c, style, showMainWindow, std::nullopt);
      },
      ClosedBoxResult(style));
}

int AppletHost::AskBox(std::u16string_view text, std::u16string_view caption, uint32_t style) {
  std::u16string answer;
  if (consoleMode() || !bridge_) {
    PrintBox(text, caption);
    return answers_.Next(&answer) == AnswerSource::Result::Answer ? BoxResultFor(style, answer)
                                                                  : ClosedBoxResult(style);
  }
  std::optional<std::u16string> preset;
  if (!options_.script.empty() && answers_.Next(&answer) == AnswerSource::Result::Answer)
    preset = answer;
  return bridge_->Send<int>(
      kShellMessageBox,
      [this, t = std::u16string(text), c = std::u16string(caption), style, preset] {
        return RunBox(t, c, style, true, preset);
      },
      ClosedBoxResult(style));
}

std::u16string AppletHost::InputLine(std::u16string_view prompt) {
  std::u16string answer;
  if (consoleMode() || !bridge_)
    return answers_.Next(&answer) == AnswerSource::Result::Answer ? CutInputLine(answer)
                                                                  : std::u16string();
  std::optional<std::u16string> preset;
  if (!options_.script.empty() && answers_.Next(&answer) == AnswerSource::Result::Answer)
    preset = CutInputLine(answer);
  return bridge_->Send<std::u16string>(
      kShellInputLine,
      [this, p = std::u16string(prompt), preset] { return RunInputLine(p, preset); },
      std::u16string());
}

void AppletHost::ConsoleAppend(std::u16string_view text) {
  if (consoleMode()) {
    // No console window can ever show the text here, so it is not kept: a
    // long run that prints much must not grow without bound.
    std::lock_guard lock(outputMutex_);
    consoleOut_.Write(text);
    return;
  }
  consoleText_.Append(text);
  RequestConsoleRefresh();
}

void AppletHost::ConsoleClear() {
  consoleText_.Clear();
  RequestConsoleRefresh();
}

void AppletHost::SetTitle(std::u16string_view text) {
  if (!bridge_) return;
  bridge_->Send(WM_SETTEXT, [this, t = std::u16string(text)] {
    if (window_) window_->setWindowTitle(ToQString(t));
  });
}

void AppletHost::AboutAppend(std::u16string_view text) {
  aboutText_.Append(text);
}

void AppletHost::SendCommand(uint32_t wParam) {
  if (!bridge_) return;
  bridge_->Send(WM_COMMAND, [this, wParam] { OnCommand(wParam); });
}

void AppletHost::ShowGraphic() {
  if (!bridge_) return;
  // WM_CLOSE to the console window, then the main window's update.
  bridge_->Send(WM_CLOSE, [this] {
    if (QWidget* console = consoleWindow_.window) console->close();
    if (window_) window_->drawingArea()->RepaintSurface();
  });
}

void AppletHost::CloseMainWindow() {
  if (!bridge_) return;
  bridge_->Send(WM_CLOSE, [this] { OnClose(); });
}

void AppletHost::RequestQuit(int exitCode) {
  if (!bridge_) return;
  if (bridge_->onUiThread())
    EndShell(exitCode);
  else
    bridge_->Post(kShellEnd, [this, exitCode] { EndShell(exitCode); });
}

void AppletHost::StopRequested() {
  events_.Wake();
  answers_.Cancel();
  if (!bridge_) return;
  bridge_->Cancel();
  if (bridge_->onUiThread())
    CloseAppletDialogs();
  else
    bridge_->Post(kShellCloseDialogs, [this] { CloseAppletDialogs(); });
}

void AppletHost::AppletFinished() {
  // Console mode has no window to keep open: the run's end is the shell's.
  if (consoleMode() && bridge_) bridge_->Post(kShellEnd, [this] { EndShell(0); });
}

Host::ScriptStep AppletHost::PerformScriptedInput(std::chrono::steady_clock::time_point* due) {
  if (options_.script.empty()) return ScriptStep::None;
  ScriptAction action;
  switch (script_.NextInput(Clock::now(), &action, due)) {
    case Script::Due::None:
      return ScriptStep::None;
    case Script::Due::Later:
      return ScriptStep::Later;
    case Script::Due::Now:
      break;
  }
  // Returns once the action and whatever it set off have happened: its
  // records are in the queue when the reader looks again.
  if (bridge_)
    bridge_->SendSettled(kShellScriptInput, [this, action] { PerformScriptAction(action); });
  return ScriptStep::Performed;
}

void AppletHost::WaitingForInput() {
  // Console mode: no person, no script, no timer; nothing can ever come.
  // The run ends as if the user had closed the window.
  if (!consoleMode() || timersRunning_ > 0 || closingIdle_.exchange(true)) return;
  PostClose();
}

int AppletHost::SetTimer(uint32_t id, int32_t ms) {
  if (!bridge_) return 0;
  return bridge_->Send<int>(
      kShellSetTimer, [this, id, ms] { return StartTimer(id, ms); }, 0);
}

int AppletHost::KillTimer(uint32_t id) {
  if (!bridge_) return 0;
  return bridge_->Send<int>(
      kShellKillTimer, [this, id] { return StopTimer(id); }, 0);
}

void AppletHost::BuildUserMenu() {
  if (bridge_) bridge_->Post(UM_BUILDUSERMENU, [this] { OnBuildUserMenu(); });
}

int AppletHost::ShowCommandBar(bool show) {
  if (!bridge_) return 0;
  return bridge_->Send<int>(
      kShellCommandBar,
      [this, show] {
        QWidget* bar = commandBar_.window;
        if (!bar || ended_) return 0;
        bar->setVisible(show);
        return 1;
      },
      0);
}

void AppletHost::OutOfMemory() {
  if (!bridge_) {
    PrintBox(kOutOfMemoryText, kOutOfMemoryCaption);
    return;
  }
  bridge_->Send(UM_OUTOFMEMORY, [this] { OnOutOfMemory(); });
}

void AppletHost::DestroyShellWindows() {
  // The device refused to destroy another thread's windows.
  if (!bridge_ || !bridge_->onUiThread()) return;
  commandBar_.Destroy();
  consoleWindow_.Destroy();
  mainWindow_.Destroy();
  EndShell(0);  // WM_DESTROY
}

}  // namespace zx

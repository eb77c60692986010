// AppletHost: the shell's one application record, and the Host through
// which the virtual machine reaches the window system.
//
// Two threads share it. The UI thread (the entry function's thread) runs
// the toolkit's event loop, owns every widget and carries out the window
// procedure's work: commands, the close protocol and the requests of the
// applet thread. The applet thread runs the loader, the interpreter and
// every builtin; whatever it needs of a window travels through the UiBridge
// (sent or posted requests named by their message numbers). The UI thread
// never waits for the applet thread, except for the bounded waits of the
// stop protocol and of shutdown.
//
// Lifetime: the entry function constructs the record before the toolkit's
// application object and destroys it after; CreateWindows() and
// DestroyWindows() bracket the widgets inside the application object's
// life. The members follow the device's record in order; members that
// later parts of the system add (drawing state, controls, serial port,
// files) take their places when they come.
#pragma once

#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "services/sound.h"
#include "shell/core/answers.h"
#include "shell/core/console_stream.h"
#include "shell/core/event_queue.h"
#include "shell/core/input_state.h"
#include "shell/core/line_reader.h"
#include "shell/core/options.h"
#include "shell/core/script.h"
#include "shell/core/shared_text.h"
#include "shell/input_recorder.h"
#include "shell/scripted_user.h"
#include "shell/ui_bridge.h"
#include "shell/window_record.h"
#include "vm/debug_log.h"
#include "vm/host.h"
#include "vm/vm.h"

class QDialog;
class QEventLoop;

namespace zx {

class AboutDialog;
class MainWindow;

class AppletHost final : public Host {
 public:
  explicit AppletHost(const Options& options);
  ~AppletHost() override;
  AppletHost(const AppletHost&) = delete;
  AppletHost& operator=(const AppletHost&) = delete;

  // ---- start-up, before any window (no toolkit needed) ----
  // Opens the debug log and reads the script; false with a one-line
  // message when either cannot be had (a bad command line).
  bool Prepare(std::string* error);

  // ---- the entry function's steps (UI thread) ----
  // The main window with its command bar and drawing area; plays "OpenProg".
  void CreateWindows();
  // The command line and the applet file's header; starts the applet
  // thread. Returns the exit code when the shell ends before its loop.
  std::optional<int> CheckAndStartApplet();
  // The message loop: returns the quit code.
  int RunLoop();
  // After the loop: stops and joins the applet thread, within the close
  // deadline; when it cannot be joined in time the process ends here with
  // `code`. Writes --screenshot. Returns the process's exit code.
  int Finish(int code);
  void DestroyWindows();

  // ---- the window procedure's work (UI thread) ----
  // WM_COMMAND with its first parameter: the command id in the low 16 bits,
  // the notification code in the high 16 bits.
  void OnCommand(uint32_t wParam);
  // WM_CLOSE: the stop protocol, then the "Close" sound.
  void OnClose();
  // WM_CLOSE posted to the main window ("&Quit", the close button); passes
  // through the loop and so into the event queue after it was handled.
  void PostClose();
  // SIGINT, SIGTERM: closes like the close button; the exit code is 0.
  void Interrupt();
  // UM_BUILDUSERMENU: the user menu from the description in the InputState.
  void OnBuildUserMenu();
  // UM_OUTOFMEMORY: the out-of-memory box, then the shell ends with 0.
  void OnOutOfMemory();
  // A UM_OUTOFMEMORY that came from outside: handled, then (being below
  // WM_USER) queued as a record as well.
  void ReceiveOutOfMemory();

  // ---- state, for the shell's own parts and its tests ----
  const Options& options() const { return options_; }
  Vm& vm() { return vm_; }
  DebugLog& log() { return log_; }
  EventQueue& events() { return events_; }
  InputState& input() { return input_; }
  SharedText& consoleText() { return consoleText_; }
  SharedText& aboutText() { return aboutText_; }
  MainWindow* mainWindow() const;
  QWidget* consoleWindow() const { return consoleWindow_.window; }
  QWidget* commandBar() const { return commandBar_.window; }
  QMenuBar* menu() const { return menu_; }
  UiBridge* bridge() const { return bridge_.get(); }
  Sound& sound() { return *sound_; }
  InputRecorder& recorder() { return recorder_; }
  // Timers started and not killed (UI thread).
  int timersRunning() const { return timersRunning_.load(); }
  bool ended() const { return ended_; }
  int quitCode() const { return quitCode_; }
  bool appletThreadJoinable() const { return appletThread_.joinable(); }

  // ---- Host (applet thread, or either where noted) ----
  int MessageBox(std::u16string_view text, std::u16string_view caption, uint32_t style,
                 bool showMainWindow) override;
  int AskBox(std::u16string_view text, std::u16string_view caption, uint32_t style) override;
  std::u16string InputLine(std::u16string_view prompt) override;
  void ConsoleAppend(std::u16string_view text) override;
  void ConsoleClear() override;
  void SetTitle(std::u16string_view text) override;
  void AboutAppend(std::u16string_view text) override;
  void SendCommand(uint32_t wParam) override;
  void ShowGraphic() override;
  void CloseMainWindow() override;
  void RequestQuit(int exitCode) override;
  void StopRequested() override;
  void AppletFinished() override;
  void DestroyShellWindows() override;
  EventQueue* eventQueue() override { return &events_; }
  InputState* inputState() override { return &input_; }
  ScriptStep PerformScriptedInput(std::chrono::steady_clock::time_point* due) override;
  void WaitingForInput() override;
  int SetTimer(uint32_t id, int32_t ms) override;
  int KillTimer(uint32_t id) override;
  void BuildUserMenu() override;
  int ShowCommandBar(bool show) override;
  void OutOfMemory() override;

 private:
  // Boxes and dialogs on the UI thread. `preset` answers the dialog as the
  // user would, once it is open (a script's answer in window mode).
  int RunBox(std::u16string_view text, std::u16string_view caption, uint32_t style,
             bool showMainWindow, std::optional<std::u16string> preset);
  std::u16string RunInputLine(std::u16string_view prompt, std::optional<std::u16string> preset);
  void RunAboutDialog();
  void RunConsoleDialog();
  void ConsoleRefresh();
  void RequestConsoleRefresh();
  // A box in console mode: one line on standard error.
  void PrintBox(std::u16string_view text, std::u16string_view caption);
  // A box the shell shows itself at start-up (help, bad file).
  void StartupBox(std::u16string_view text, std::u16string_view caption, uint32_t style);
  // Ends every dialog opened for the applet (they count as closed).
  void CloseAppletDialogs();
  // A command dialog's modal loop: input is dispatched, not queued.
  void RunCommandDialog(QDialog& dialog);
  // SetTimer and KillTimer on the UI thread.
  int StartTimer(uint32_t id, int32_t ms);
  int StopTimer(uint32_t id);
  // One scripted input action on the UI thread.
  void PerformScriptAction(const ScriptAction& action);
  // Ends the message loop with `code` once: every dialog is ended first.
  void EndShell(int code);
  QPoint ScreenOrigin() const;
  bool consoleMode() const { return options_.console; }

  const Options options_;

  // ---- the application record ----
  std::thread appletThread_;                 // thread id and handle
  std::u16string title_ = u"Zendrix shell";  // the main window's first title
  std::string appletPath_;                   // the command line, whole
  QPointer<QMenuBar> menu_;                  // the command bar's menu
  SharedText aboutText_;
  WindowRecord mainWindow_;
  WindowRecord consoleWindow_;
  WindowRecord commandBar_;
  EventQueue events_;
  SharedText consoleText_;
  InputState input_;
  InputRecorder recorder_{events_};  // fills the event queue from the windows
  DebugLog log_;
  Vm vm_;  // the header, the running flag and run lock, the five heaps

  // ---- how this desktop shell runs it ----
  std::unique_ptr<Sound> sound_;
  Script script_;
  LineReader stdinLines_;
  AnswerSource answers_;
  std::mutex outputMutex_;
  ConsoleStream consoleOut_{stdout};
  std::unique_ptr<QObject> uiContext_;  // receives the requests of the applet thread
  std::unique_ptr<UiBridge> bridge_;    // posts into the context above
  std::unique_ptr<MainWindow> window_;  // owns the command bar and the drawing area
  std::unique_ptr<ScriptedUser> scriptedUser_;
  std::map<uint32_t, std::unique_ptr<QTimer>> timers_;  // by the applet's timer id
  std::atomic<int> timersRunning_{0};
  std::atomic<bool> closingIdle_{false};  // console mode: nothing could come any more
  QPointer<AboutDialog> aboutWindow_;
  std::vector<QPointer<QDialog>> appletDialogs_;  // boxes and input lines now open
  std::atomic<bool> consoleOpen_{false};
  std::atomic<bool> refreshPending_{false};
  std::atomic<bool> interrupted_{false};
  QEventLoop* loop_ = nullptr;
  bool ended_ = false;
  int quitCode_ = 0;
  std::optional<std::chrono::steady_clock::time_point> closeStarted_;
};

}  // namespace zx

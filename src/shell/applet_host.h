// AppletHost: the shell's one application record. It holds the run (the
// virtual machine and the subsystems' state), wires the subsystems to the
// presentation that shows them, and carries the run's lifecycle: start,
// the main window's procedure (commands, close, end), and the end of the
// shell within the close deadline.
//
// Two threads share it. The UI thread (the entry function's thread) runs
// the presentation's loop and everything of the window procedure. The
// applet thread runs the loader, the interpreter and every builtin, and
// asks the UI thread for window work through the presentation's UiThread.
// The UI thread never waits for the applet thread, but for the bounded
// waits of the stop protocol and of the shell's end.
//
// Lifetime: the entry function makes the record, then a presentation over
// it (Present), then calls CreateWindows, CheckAndStartApplet, RunLoop,
// Finish and DestroyWindows in that order.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "input/input.h"
#include "shell/options.h"
#include "shell/presentation.h"
#include "shell/run_reports.h"
#include "shell/script.h"
#include "shell/services.h"
#include "shell/session_recording.h"
#include "system/sound.h"
#include "ui/answers.h"
#include "ui/line_reader.h"
#include "ui/window_procedure.h"
#include "vm/debug_log.h"
#include "vm/output.h"
#include "vm/run_host.h"
#include "vm/vm.h"

namespace zx {

// The descriptors of console mode's text, boxes and answers: the process's
// own, unless a test gives others.
struct ShellIo {
  int in = 0;
  int out = 1;
  int err = 2;
};

class AppletHost final : public RunHost, public WindowProcedure, public ScriptedInput {
 public:
  explicit AppletHost(const Options& options, ShellIo io = {});
  ~AppletHost() override;
  AppletHost(const AppletHost&) = delete;
  AppletHost& operator=(const AppletHost&) = delete;

  // ---- start-up, before any window ----
  // Opens the debug log and reads the script; false with a one-line
  // message when either cannot be had (a bad command line).
  bool Prepare(std::string* error);
  // What a presentation is made with.
  ShellParts parts();
  // The presentation that shows this shell; attaches the subsystems to it.
  void Present(std::unique_ptr<Presentation> presentation);

  // ---- the entry function's steps (UI thread) ----
  // The main window; plays "OpenProg".
  void CreateWindows();
  // The command line and the applet file's header; starts the applet
  // thread. Returns the exit code when the shell ends before its loop.
  std::optional<int> CheckAndStartApplet();
  // The message loop: returns the quit code.
  int RunLoop();
  // After the loop: stops and joins the applet thread within the close
  // deadline; when it cannot be joined in time the process ends here at
  // once. Writes --screenshot. Returns the process's exit code.
  int Finish(int code);
  // The windows and then the presentation go (nothing of the run uses them
  // any more).
  void DestroyWindows();

  // ---- any thread ----
  // SIGINT, SIGTERM: the run stops at once and the shell closes as by the
  // close button; the exit code is 0. Also before the loop runs.
  void Interrupt();

  // ---- WindowProcedure (UI thread, PostClose any thread) ----
  void OnCommand(uint32_t wParam) override;
  void OnClose() override;
  void PostClose() override;
  void OnOutOfMemory() override;
  void EndShell(int code) override;
  bool ended() const override { return ended_.load(); }

  // ---- RunHost ----
  int RunBox(std::u16string_view text, std::u16string_view caption, uint32_t style,
             bool showMainWindow) override;
  void RequestQuit(int exitCode) override;
  void DestroyShellWindows() override;
  void AppletFinished() override;

  // ---- ScriptedInput (applet thread) ----
  Step Next(std::chrono::steady_clock::time_point* due) override;

  // ---- state, for the shell's own parts and its tests ----
  const Options& options() const { return options_; }
  Vm& vm() { return vm_; }
  DebugLog& log() { return log_; }
  Services& services() { return services_; }
  EventQueue& events() { return services_.input.queue; }
  InputState& input() { return services_.input.state; }
  Presentation& presentation() { return *presentation_; }
  Sound& sound() { return sound_; }
  int quitCode() const { return quitCode_; }
  bool appletThreadJoinable() const { return appletThread_.joinable(); }
  // How long a closing shell gives the applet thread before it leaves
  // without it (1.5 s). A fuzzer raises it past its own timeout, so that a
  // run no stop can reach is reported with its input instead of ending the
  // process without a word.
  void SetCloseBudget(std::chrono::milliseconds budget) { closeBudget_ = budget; }

 private:
  using Clock = std::chrono::steady_clock;

  const Options options_;

  // ---- the application record ----
  std::thread appletThread_;  // thread id and handle
  std::string appletPath_;    // the command line, whole
  Output out_;                // standard output
  Output err_;                // standard error, shared with the debug log's "-"
  LineReader stdinLines_;
  DebugLog log_;
  Script script_;
  AnswerSource answers_;
  Sound sound_;
  Services services_;
  SessionRecording recording_;  // --record
  RunReports reports_;          // --profile, --coverage
  Vm vm_;                       // the header, the running flag and run lock, the five heaps
  std::unique_ptr<Presentation> presentation_;
  // The presentation's console with the console tap beside it.
  std::unique_ptr<ConsoleUi> tappedConsole_;
  // The reports and a debugger, when both watch the run.
  std::unique_ptr<RunObserver> observers_;

  // ---- the run's lifecycle ----
  std::mutex presentMutex_;  // orders Interrupt with Present
  std::atomic<bool> interrupted_{false};
  bool closePending_ = false;       // an interrupt came before the presentation
  std::atomic<bool> ended_{false};  // written on the UI thread
  int quitCode_ = 0;
  std::optional<Clock::time_point> closeStarted_;
  std::chrono::milliseconds closeBudget_{1500};
};

}  // namespace zx

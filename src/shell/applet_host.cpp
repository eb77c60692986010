/*
 * Carries one applet run from start-up to exit code and connects the virtual machine, the services
 * and the presentation. The constructor joins the long-lived parts, Prepare opens what the options
 * ask for, Present attaches the window side, CheckAndStartApplet starts the applet thread and
 * Finish joins it. A close goes through PostClose to OnClose, which asks the machine to close the
 * applet; EndShell then records the quit code and leaves the loop. Requests from other threads are
 * posted to the UI thread, so ended_ and quitCode_ change there alone. An interrupt that comes
 * before the presentation is kept in closePending_ until Present.
 */
#include "shell/applet_host.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "graphics/png.h"
#include "shell/bindings.h"
#include "system/installation.h"
#include "ui/messages.h"
#include "vm/value.h"

namespace zx {
namespace {

constexpr std::u16string_view kOutOfMemoryCaption = u"Out of Memory";
constexpr std::u16string_view kOutOfMemoryText =
    u"There is not enough memory to go on. Zendrix shell closes now.";

// Two observers of one run, each told everything.
class ObserverPair final : public RunObserver {
 public:
  // Only references are kept, so both observers must outlive the pair.
  ObserverPair(RunObserver& first, RunObserver& second) : first_(first), second_(second) {}
  // One observer that wants every instruction is enough. BeforeInstruction does not filter, so the
  // other one then hears of them too.
  bool EveryInstruction() const override {
    return first_.EveryInstruction() || second_.EveryInstruction();
  }
  void RunStarting(Vm& vm) override {
    first_.RunStarting(vm);
    second_.RunStarting(vm);
  }
  void BeforeInstruction(Vm& vm, uint32_t pc, bool attention) override {
    first_.BeforeInstruction(vm, pc, attention);
    second_.BeforeInstruction(vm, pc, attention);
  }
  void RuntimeError(Vm& vm, std::u16string_view message) override {
    first_.RuntimeError(vm, message);
    second_.RuntimeError(vm, message);
  }
  void RunEnded(Vm& vm) override {
    first_.RunEnded(vm);
    second_.RunEnded(vm);
  }

 private:
  RunObserver& first_;
  RunObserver& second_;
};

// The presentation's console, whose text a tap hears too.
class TappedConsole final : public ConsoleUi {
 public:
  // Both arguments are kept by reference. Present passes the tap from the host's own options_,
  // which lasts as long as the host.
  TappedConsole(ConsoleUi& inner, const std::function<void(std::u16string_view)>& tap)
      : inner_(inner), tap_(tap) {}
  void Print(std::u16string_view text) override {
    inner_.Print(text);
    tap_(text);
  }
  void Clear() override { inner_.Clear(); }
  // The tap hears printed text only: boxes, questions, prompts and titles go straight to the inner
  // console.
  int Alert(std::u16string_view text, std::u16string_view caption, uint32_t style,
            bool showMainWindow) override {
    return inner_.Alert(text, caption, style, showMainWindow);
  }
  int Ask(std::u16string_view text, std::u16string_view caption, uint32_t style) override {
    return inner_.Ask(text, caption, style);
  }
  std::u16string InputLine(std::u16string_view prompt) override { return inner_.InputLine(prompt); }
  void SetTitle(std::u16string_view text) override { inner_.SetTitle(text); }
  void SendCommand(uint32_t command) override { inner_.SendCommand(command); }
  void ShowGraphic() override { inner_.ShowGraphic(); }

 private:
  ConsoleUi& inner_;
  const std::function<void(std::u16string_view)>& tap_;
};

}  // namespace

// Members are built in the order the class declares them, not in the order written here: options_,
// err_ and log_ exist before reports_ and sound_ take them. reports_ is given the host's copy of
// the options, not the caller's object.
AppletHost::AppletHost(const Options& options, ShellIo io)
    : options_(options),
      appletPath_(options.applet),
      out_(io.out),
      err_(io.err),
      stdinLines_(io.in),
      // Without a script the answers come from standard input; only console
      // mode asks for them there, a window asks a person.
      answers_(
          options.script.empty() ? AnswerSource::ScriptAnswers()
                                 : [this] { return script_.NextAnswer(); },
          &stdinLines_),
      sound_(log_),
      reports_(options_, err_),
      vm_(*this, log_) {
  // The run's reports and a debugger both watch when both are asked for.
  if (reports_.wanted() && options.observer != nullptr) {
    // The reports come first, so they see each event before the debugger does. The pair owns
    // neither of them.
    observers_ = std::make_unique<ObserverPair>(reports_, *options.observer);
    vm_.Observe(observers_.get());
  } else if (reports_.wanted()) {
    vm_.Observe(&reports_);
  } else {
    vm_.Observe(options.observer);
  }
  // Megabytes to bytes: a limit of 64 becomes 67108864.
  vm_.heaps.SetLimit(options.heapLimitMb << 20);
  vm_.trace = options.trace;
  vm_.checkedLoop = options.checkedLoop;
  vm_.transferBudget = options.transferBudget;
  vm_.countSteps = options.vmStats;
  // The builtins reach the subsystems through this pointer. services_ is declared before vm_, so
  // it is destroyed after the machine that uses it.
  vm_.BindBuiltins(BuiltinHandlers(), &services_, PlainForms());
  services_.Setup(options);
  // With a script the host itself is the input source, and the reader's calls arrive at Next.
  services_.input.script = options.script.empty() ? nullptr : this;
  services_.system.sound = &sound_;
  sound_.SetSoundFolder(InstalledSoundFolder());
  // Writes give up once the run stops rather than wait on a full pipe.
  out_.SetStopFd(vm_.stopFd());
  err_.SetStopFd(vm_.stopFd());
}

AppletHost::~AppletHost() {
  // Normally joined by Finish(); a record torn down early still must not
  // leave a running thread behind.
  if (appletThread_.joinable()) {
    // Destroying a std::thread that is still joinable terminates the process, so the join cannot
    // be left out; the stop comes first because the join has no deadline.
    vm_.StopAppletThread();
    appletThread_.join();
  }
}

// The first step that fails ends the start, and the later ones are not tried.
bool AppletHost::Prepare(std::string* error) {
  if (!options_.debugLog.empty() && !log_.Open(options_.debugLog, err_)) {
    *error = "cannot open debug log '" + options_.debugLog + "'";
    return false;
  }
  if (!options_.script.empty() && !script_.Load(options_.script, error)) return false;
  if (!options_.record.empty() && !recording_.Create(options_.record,
                                                     {.applet = appletPath_,
                                                      .screenWidth = options_.screenWidth,
                                                      .screenHeight = options_.screenHeight,
                                                      .zoom = options_.zoom},
                                                     error))
    return false;
  if (reports_.wanted() && !reports_.Create(error)) return false;
  return services_.Prepare(options_, error);
}

ShellParts AppletHost::parts() {
  return ShellParts{options_,
                    *this,
                    services_,
                    log_,
                    answers_,
                    out_,
                    err_,
                    vm_.stopToken(),
                    vm_.stopFd(),
                    vm_.heaps,
                    options_.record.empty() ? nullptr : &recording_};
}

void AppletHost::Present(std::unique_ptr<Presentation> presentation) {
  presentation_ = std::move(presentation);
  presentation_->ui().SetStop(vm_.stopToken());
  presentation_->Attach(services_);
  if (options_.consoleTap && services_.console.ui != nullptr) {
    // The wrapper takes the console's place in services_, so later users, RunBox among them, go
    // through it. It has to follow Attach, or there would be no console of this presentation to
    // wrap.
    tappedConsole_ = std::make_unique<TappedConsole>(*services_.console.ui, options_.consoleTap);
    services_.console.ui = tappedConsole_.get();
  }
  std::lock_guard lock(presentMutex_);
  if (closePending_) PostClose();
}

// ---------------------------------------------------------------- start-up

void AppletHost::CreateWindows() {
  presentation_->CreateWindows();
  sound_.PlayNamed(u"OpenProg");
}

std::optional<int> AppletHost::CheckAndStartApplet() {
  // The shell can end while one of the boxes below is up. The code given to EndShell then wins: an
  // unreadable file would return 2, but 0 after EndShell(0).
  auto code = [this](int c) { return ended_ ? quitCode_ : c; };
  if (appletPath_.empty()) {
    presentation_->ShellBox(
        u"Missing Input Parameter [applet]\nRun by Command Line: zxshell applet.app",
        u"Command Line Help", kMbIconWarning, true);
    return code(0);
  }
  std::string reason;
  // The header is checked before the applet thread exists, so a refused file leaves Finish nothing
  // to join.
  switch (Vm::CheckHeader(appletPath_, &reason)) {
    case Vm::HeaderCheck::Unreadable: {
      err_.Write("zxshell: " + appletPath_ + ": " + reason + "\n");
      presentation_->ShowFailure(FromUtf8("Cannot run " + appletPath_ + ": " + reason), u"zxshell");
      return code(2);
    }
    case Vm::HeaderCheck::WrongMagic:
      presentation_->ShellBox(u"Unknown File Format", u"Zendrix:", kMbIconError, true);
      return code(1);
    case Vm::HeaderCheck::Ok:
      break;
  }
  // Called before the thread is made, so its effect is in place at the first step of
  // AppletThreadMain.
  vm_.EnterAppletThread();
  // The thread holds a pointer into this object; the destructor joins it before appletPath_ goes.
  appletThread_ = std::thread([this] { vm_.AppletThreadMain(&appletPath_); });
  return std::nullopt;
}

int AppletHost::RunLoop() {
  // An end during start-up has already set the code, so the loop is not entered.
  if (ended_) return quitCode_;
  return presentation_->ui().Run();
}

// The applet thread is joined first: the reports, the recording, the counters and the canvas are
// read below with that thread gone.
int AppletHost::Finish(int code) {
  auto exitCode = [&] {
    // After an interrupt the loop's code stands as it is. Otherwise the presentation decides,
    // knowing whether the run showed an error.
    return interrupted_ ? code : presentation_->ExitCode(code, vm_.errorShown());
  };
  if (appletThread_.joinable()) {
    if (!closeStarted_) closeStarted_ = Clock::now();
    // Only an end that did not go through the stop protocol finds the
    // applet still running.
    if (vm_.running()) vm_.RequestStop();
    // The budget counts from the first step of the close, not from here: if that was 400 ms ago,
    // 1100 of the 1500 ms are left. A spent budget still gives a wait of 1 ms, not zero or a
    // negative number.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*closeStarted_ +
                                                                      closeBudget_ - Clock::now());
    // Stuck in a builtin that no stop can reach: leave without it, taking
    // no lock that it may hold and writing nothing that could block.
    if (!vm_.WaitOutsideInterpreter(static_cast<int>(std::max<int64_t>(left.count(), 1))))
      std::_Exit(exitCode());
    appletThread_.join();
  }
  presentation_->RunEnded();
  reports_.Finish();
  std::string failure;
  if (!recording_.Finish(&failure)) err_.Write("zxshell: " + failure + "\n");
  if (options_.vmStats) {
    const auto& steps = vm_.steps;
    // The two counters are disjoint: 900 fast and 100 checked print as 1000 instructions, 100 on
    // the checked loop.
    err_.Write("vm: " + std::to_string(steps.fast + steps.checked) + " instructions, " +
               std::to_string(steps.checked) + " on the checked loop\n");
  }
  if (!options_.screenshot.empty()) {
    Image shown = services_.graphics.canvas.WindowCopy();
    // A screenshot that cannot be written is reported but leaves the exit code alone.
    if (!WritePng(options_.screenshot, shown.width, shown.height, shown.pixels.data()))
      err_.Write("zxshell: cannot write screenshot '" + options_.screenshot + "'\n");
  }
  return exitCode();
}

void AppletHost::DestroyWindows() {
  presentation_->DestroyWindows();
  // The presentation goes with the windows, inside the toolkit's life.
  std::lock_guard lock(presentMutex_);
  // Detached before the presentation is destroyed, so that the services do not keep pointers into
  // it. Under the lock, Interrupt finds either a live presentation or none.
  services_.Detach();
  presentation_.reset();
}

// Takes a mutex, so it must be called from an ordinary thread and not from inside a signal
// handler.
void AppletHost::Interrupt() {
  // Set before the stop, so that Finish, woken by the end of the run, already sees it.
  interrupted_ = true;
  // Every wait of the applet thread ends now; the close protocol follows
  // on the UI thread.
  vm_.RequestStop();
  std::lock_guard lock(presentMutex_);
  if (presentation_)
    PostClose();
  else
    closePending_ = true;
}

// ---------------------------------------------------------------- window procedure

void AppletHost::OnCommand(uint32_t wParam) {
  // The low half is the command, the high half tells where it came from: 0x00010065 is command
  // 0x65 with source 1.
  uint32_t id = wParam & 0xFFFF;
  // Stored before the record is queued: a reader that finds the record finds this id or a later
  // one.
  services_.input.state.lastCommandId.store(id);
  switch (id) {
    case kCmdQuit:
      PostClose();
      break;
    case kCmdAbout:
    case kCmdConsole:
      if (!ended_) presentation_->RunCommandWindow(id);
      break;
    default:
      break;
  }
  // Only source 0 leaves a record, and the record does not carry the id. Two commands before the
  // reader looks leave two records but only the second id.
  if ((wParam >> 16) == 0) services_.input.queue.Enqueue(EventRecord{.message = kCommandRecord});
}

void AppletHost::OnClose() {
  if (ended_) return;
  // Repeated closes keep the first time, so they cannot extend the deadline in Finish.
  if (!closeStarted_) closeStarted_ = Clock::now();
  vm_.CloseApplet();
  sound_.PlayNamed(u"Close");
}

void AppletHost::PostClose() {
  // Posting lets any thread ask for a close while OnClose itself runs on the UI thread.
  presentation_->ui().Post(WM_CLOSE, [this] {
    OnClose();
    // Having passed through the loop, the message also reaches the queue.
    services_.input.queue.Enqueue(EventRecord{.message = WM_CLOSE});
  });
}

void AppletHost::OnOutOfMemory() {
  if (ended_) return;
  presentation_->ShellBox(kOutOfMemoryText, kOutOfMemoryCaption, kMbIconError, false);
  EndShell(0);
}

void AppletHost::EndShell(int code) {
  // The first end wins; a later call cannot change the quit code.
  if (ended_) return;
  // Set before the windows go, so a call that comes back here during their destruction returns at
  // once.
  ended_ = true;
  quitCode_ = code;
  if (!closeStarted_) closeStarted_ = Clock::now();
  presentation_->EndWindows();
  presentation_->ui().Exit(code);
}

// ---------------------------------------------------------------- RunHost

int AppletHost::RunBox(std::u16string_view text, std::u16string_view caption, uint32_t style,
                       bool showMainWindow) {
  return services_.console.ui->Alert(text, caption, style, showMainWindow);
}

void AppletHost::RequestQuit(int exitCode) {
  UiThread& ui = presentation_->ui();
  if (ui.onUiThread())
    EndShell(exitCode);
  else
    ui.Post(kShellEnd, [this, exitCode] { EndShell(exitCode); });
}

void AppletHost::DestroyShellWindows() {
  // The device refused to destroy another thread's windows; on the UI
  // thread their end is the shell's (WM_DESTROY).
  if (presentation_->ui().onUiThread()) EndShell(0);
}

void AppletHost::AppletFinished() {
  presentation_->AppletFinished();
}

// ---------------------------------------------------------------- scripted input

ScriptedInput::Step AppletHost::Next(Clock::time_point* due) {
  ScriptAction action;
  switch (script_.NextInput(Clock::now(), &action, due)) {
    case Script::Due::None:
      return Step::None;
    case Script::Due::Later:
      return Step::Later;
    case Script::Due::Now:
      break;
  }
  // Returns once the action and whatever it set off have happened: its
  // records are in the queue when the reader looks again.
  presentation_->ui().SendSettled(kShellScriptInput, [this, action] {
    // The shell may have ended before this ran on the UI thread; the action is then dropped.
    if (ended_) return;
    if (!presentation_->PerformScriptAction(action))
      log_.WriteUtf8("script line " + std::to_string(action.line) +
                     ": nothing to act on, action skipped\n");
  });
  // Also the answer for a skipped action, so one line with nothing to act on does not hold up the
  // script.
  return Step::Performed;
}

}  // namespace zx

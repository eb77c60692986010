// A run without a shell around it, for unit tests: every builtin bound, and
// the subsystems' interfaces implemented by recorders that keep what the
// builtins ask of the window system and answer as the test says.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "controls/headless_controls.h"
#include "files/files.h"
#include "input/input.h"
#include "serial/serial.h"
#include "shell/bindings.h"
#include "shell/services.h"
#include "system/system.h"
#include "ui/ui_thread.h"
#include "ui/window_procedure.h"
#include "vm/debug_log.h"
#include "vm/run_host.h"
#include "vm/value.h"
#include "vm/vm.h"

namespace zx::test {

class RecordingConsole : public ConsoleUi {
 public:
  void Print(std::u16string_view t) override { text += ToUtf8(t); }
  void Clear() override { text.clear(); }
  int Alert(std::u16string_view t, std::u16string_view caption, uint32_t, bool) override {
    boxes.push_back(ToUtf8(caption) + ": " + ToUtf8(t));
    return kIdOk;
  }
  int Ask(std::u16string_view t, std::u16string_view caption, uint32_t style) override {
    asked.push_back({std::u16string(t), std::u16string(caption), style});
    return answer;
  }
  std::u16string InputLine(std::u16string_view prompt) override {
    prompts.emplace_back(prompt);
    return typed;
  }
  void SetTitle(std::u16string_view t) override { title = t; }
  void SendCommand(uint32_t command) override { commands.push_back(command); }
  void ShowGraphic() override { ++graphics; }

  struct Box {
    std::u16string text, caption;
    uint32_t style;
  };
  std::string text;                // the console text
  std::vector<std::string> boxes;  // alerts as "CAPTION: TEXT"
  std::vector<Box> asked;          // MessageBox and confirm
  int answer = kIdOk;
  std::vector<std::u16string> prompts;
  std::u16string typed;
  std::u16string title;
  std::vector<uint32_t> commands;
  int graphics = 0;
};

class RecordingInput : public InputUi {
 public:
  void WaitingForInput() override { ++idleWaits; }  // applet thread
  int SetTimer(uint32_t id, int32_t ms) override {
    timers.push_back({id, ms});
    return 1;
  }
  int KillTimer(uint32_t id) override { return id == 5 ? 1 : 0; }
  void BuildUserMenu() override { ++builds; }
  int ShowCommandBar(bool show) override {
    barShown = show;
    return 1;
  }
  void OutOfMemory() override { ++outOfMemory; }

  std::atomic<int> idleWaits{0};
  std::vector<std::pair<uint32_t, int32_t>> timers;
  int builds = 0;
  std::optional<bool> barShown;
  int outOfMemory = 0;
};

// Scripted input as the test says.
class ScriptSteps : public ScriptedInput {
 public:
  Step Next(std::chrono::steady_clock::time_point* due) override {
    return next ? next(due) : Step::None;
  }
  std::function<Step(std::chrono::steady_clock::time_point*)> next;
};

// The host's programs and the list of recent files, recorded: nothing is
// started or written.
class RecordingSystem : public SystemUi {
 public:
  void CloseMainWindow() override { ++closes; }
  int StartProgram(const HostProgram& program, int) override {
    started.push_back(Recorded(program));
    return startError;
  }
  int RunProgram(const HostProgram& program, std::string_view input, int,
                 std::string* output) override {
    ran.push_back(Recorded(program));
    inputs.emplace_back(input);
    output->clear();
    return runCode;
  }
  std::string AddRecentFile(const std::string& list, const std::string& hostPath,
                            std::stop_token) override {
    recent.push_back(list + " " + hostPath);
    return {};
  }
  // A program as its argument vector; a program given as an open file is
  // marked "fd:" before its path.
  static std::vector<std::string> Recorded(const HostProgram& p) {
    std::vector<std::string> v = p.args;
    v.insert(v.begin(), (p.file >= 0 ? "fd:" : "") + p.path);
    return v;
  }
  int closes = 0;
  std::vector<std::vector<std::string>> started, ran;
  std::vector<std::string> inputs, recent;
  int startError = 0;  // what StartProgram answers
  int runCode = 1;     // what RunProgram answers: no scheduler takes anything
};

class RecordingSerial : public SerialUi {
 public:
  void FailureBox(std::u16string_view t, std::u16string_view caption) override {
    boxes.push_back(ToUtf8(caption) + ": " + ToUtf8(t));
  }
  std::vector<std::string> boxes;  // as "CAPTION: TEXT"
};

// The main window's procedure: the commands it was given.
class RecordingProcedure : public WindowProcedure {
 public:
  void OnCommand(uint32_t wParam) override { commands.push_back(wParam); }
  void OnClose() override {}
  void PostClose() override {}
  void OnOutOfMemory() override {}
  void EndShell(int) override {}
  bool ended() const override { return false; }
  std::vector<uint32_t> commands;  // WM_COMMAND parameters, in order
};

// The file dialogs: what they were asked to show, and the test's choice.
class RecordingFiles : public FilesUi {
 public:
  std::u16string ChooseFile(FileDialogKind kind, const std::vector<FileFilter>& filters) override {
    dialogs.push_back({kind, filters});
    return chosen;
  }
  struct Dialog {
    FileDialogKind kind;
    std::vector<FileFilter> filters;
  };
  std::vector<Dialog> dialogs;
  std::u16string chosen;
};

class TestRun : public RunHost {
 public:
  TestRun() {
    services.console.ui = &console;
    services.input.ui = &input;
    services.input.script = &script;
    services.system.ui = &system;
    services.system.sound = &sound;
    services.serial.ui = &serial;
    services.controls.ui = &controls;
    services.files.ui = &fileDialogs;
    vm.BindBuiltins(BuiltinHandlers(), &services, PlainForms());
  }

  int RunBox(std::u16string_view text, std::u16string_view caption, uint32_t style,
             bool showMainWindow) override {
    return console.Alert(text, caption, style, showMainWindow);
  }
  void RequestQuit(int code) override { quitCode = code; }
  void DestroyShellWindows() override {}
  void AppletFinished() override {}

  RecordingConsole console;
  RecordingInput input;
  ScriptSteps script;
  RecordingSystem system;
  RecordingSerial serial;
  InlineUiThread ui;
  RecordingProcedure procedure;
  HeadlessControls controls{ui, procedure, log, 640, 240, [](uint32_t, int64_t, int64_t) {}};
  RecordingFiles fileDialogs;
  Services services;
  DebugLog log;
  Sound sound{log};
  Vm vm{*this, log};
  int quitCode = -1;
};

}  // namespace zx::test

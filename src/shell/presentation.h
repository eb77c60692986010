// How the shell is shown: in a window (shell/qt/qt_presentation.h) or with
// none (console mode, shell/headless_presentation.h). The shell's record
// (AppletHost) runs the same lifecycle over either; everything that differs
// between the two is behind this interface and the subsystems' own
// interfaces, which the presentation implements and hands to the
// subsystems in Attach.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/options.h"
#include "shell/script.h"
#include "ui/answers.h"
#include "ui/session_log.h"
#include "ui/ui_thread.h"
#include "ui/window_procedure.h"
#include "vm/debug_log.h"
#include "vm/heap.h"
#include "vm/output.h"

namespace zx {

struct Services;

// What a presentation works with, all owned by the shell's record.
struct ShellParts {
  const Options& options;
  WindowProcedure& procedure;
  Services& services;
  DebugLog& log;
  AnswerSource& answers;
  Output& out;           // standard output
  Output& err;           // standard error
  std::stop_token stop;  // the run's stop
  int stopFd;
  RuntimeHeaps& heaps;  // the run's memory and its limit
  SessionLog* session;  // --record: what a person does is told here; null without
};

class Presentation {
 public:
  virtual ~Presentation() = default;

  virtual UiThread& ui() = 0;
  // Gives every subsystem its implementation of its interface.
  virtual void Attach(Services& services) = 0;

  // ---- UI thread ----
  // The main window with its command bar and drawing area.
  virtual void CreateWindows() = 0;
  // After the loop and the applet thread: the windows go.
  virtual void DestroyWindows() = 0;
  // A box the shell shows itself (start-up failures, out of memory), owned
  // by the main window; it is shown first when `showMainWindow` is set.
  virtual void ShellBox(std::u16string_view text, std::u16string_view caption, uint32_t style,
                        bool showMainWindow) = 0;
  // A failure the shell has reported on standard error already: a window
  // shows it in a box as well, for a user who does not see that stream.
  virtual void ShowFailure(std::u16string_view text, std::u16string_view caption) = 0;
  // The window a Program command opens (About, Console): returns once it
  // has closed.
  virtual void RunCommandWindow(uint32_t command) = 0;
  // The shell ends: every dialog of the applet ends as if closed, timers
  // stop, the command bar, the console window and the main window go.
  virtual void EndWindows() = 0;
  // One scripted input action performed as a person would; false when it
  // found nothing to act on.
  virtual bool PerformScriptAction(const ScriptAction& action) = 0;

  // ---- either thread ----
  // The applet thread's body has ended (applet thread).
  virtual void AppletFinished() = 0;
  // The run is over (UI thread, the applet thread joined): what is held
  // back goes out.
  virtual void RunEnded() = 0;
  // The exit code of a shell whose loop ended with `code`, given whether a
  // run-time or fatal error showed its message.
  virtual int ExitCode(int code, bool errorShown) const = 0;
};

}  // namespace zx

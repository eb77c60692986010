// The shell's entry function, after the command line has been parsed: in a
// window (shell/qt/window_shell.cpp) or in console mode.
#pragma once

#include "shell/applet_host.h"
#include "shell/options.h"
#include "shell/signals.h"

namespace zx {

// Runs the whole shell and returns the process's exit code. SIGINT and
// SIGTERM reach it through `watcher` (null: not at all); console mode's
// standard streams are `io` (tests run it in their own process so).
int RunConsoleShell(const Options& options, SignalWatcher* watcher, ShellIo io = {});
int RunWindowShell(const Options& options, const char* programName, SignalWatcher& watcher);

}  // namespace zx

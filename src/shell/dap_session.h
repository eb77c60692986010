// zxshell --dap: the shell as a debugger. The session speaks the Debug
// Adapter Protocol (src/debug) on standard input and output, or with one
// client on 127.0.0.1:PORT; the client's launch request says which applet
// to run and how (its arguments are the command line's options), and the
// shell then runs as it would from the command line, its debugger
// watching. Standard output and standard error become the protocol's
// output events, so that nothing the run writes can break the protocol's
// stream; a disconnect closes the shell through the close protocol.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/options.h"
#include "shell/signals.h"

namespace zx {

// Runs the shell with these options (console mode, or the window when the
// program has one) and returns its exit code.
using ShellRunner = std::function<int(const Options&)>;

// `args` is the command line (without the program's name); `windows` says
// whether the runner can show a window.
int RunDapSession(const std::vector<std::string>& args, const Options& commandLine,
                  SignalWatcher& watcher, const ShellRunner& run, bool windows);

}  // namespace zx

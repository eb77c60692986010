// zxshell: the command line, then the shell in console mode or, through
// the window program, in a window. This program does not link the toolkit:
// a console-mode run loads none of its libraries and starts in
// milliseconds.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shell/dap_session.h"
#include "shell/options.h"
#include "shell/shell.h"
#include "shell/signals.h"

namespace {

// SIGINT and SIGTERM are blocked before anything of the program runs, so
// that one coming at any moment waits for the shell's own handling instead
// of killing the process.
[[gnu::constructor(101)]] void BlockSignalsFirst() {
  zx::BlockStopSignals();
}

// The window program beside this one (a build folder), or where an install
// puts it.
std::string WindowProgram() {
  const char* override = std::getenv("ZXSHELL_WINDOW");
  if (override && *override) return override;
  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  std::string dir(self, static_cast<size_t>(n));
  dir.erase(dir.rfind('/'));
  for (const char* relative : {"/zxshell-window", "/../libexec/zxshell/zxshell-window"}) {
    std::string path = dir + relative;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  zx::BlockStopSignals();
  // A write past the file-size limit fails and says so (the applet's file
  // builtins report it), instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  zx::ParseResult parsed = zx::ParseOptions(args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "zxshell: %s\nTry 'zxshell --help' for more information.\n",
                 parsed.error.c_str());
    return 2;
  }
  if (parsed.options.help) {
    std::fputs(zx::UsageText(), stdout);
    return 0;
  }
  if (parsed.options.version) {
    std::fputs(zx::VersionText(), stdout);
    return 0;
  }
  if (parsed.options.dap) {
    // A session may launch a window: it runs in the window program, which
    // has both; without it, only console launches can be had.
    std::string window = WindowProgram();
    if (!window.empty()) ::execv(window.c_str(), argv);
    zx::SignalWatcher watcher;
    return zx::RunDapSession(
        args, parsed.options, watcher,
        [&watcher](const zx::Options& options) { return zx::RunConsoleShell(options, &watcher); },
        false);
  }
  if (!parsed.options.console) {
    // The same process goes on as the window program, with the same
    // arguments, blocked signals and ignored ones.
    std::string window = WindowProgram();
    if (!window.empty()) ::execv(window.c_str(), argv);
    std::fprintf(stderr, "zxshell: cannot start the window part%s%s: run with --console\n",
                 window.empty() ? " (zxshell-window is missing)" : ": ",
                 window.empty() ? "" : std::strerror(errno));
    return 2;
  }
  zx::SignalWatcher watcher;
  return zx::RunConsoleShell(parsed.options, &watcher);
}

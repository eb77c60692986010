// zxshell: the command line, then the shell in a window or in console mode.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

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
  zx::SignalWatcher watcher;
  if (parsed.options.console) return zx::RunConsoleShell(parsed.options, &watcher);
  return zx::RunWindowShell(parsed.options, argc > 0 ? argv[0] : "zxshell", watcher);
}

// zxshell-window: the shell in a window. zxshell runs it (in the same
// process, by exec) for every run without --console, once the command line
// has been found good; run alone, it checks the command line again.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/dap_session.h"
#include "shell/options.h"
#include "shell/shell.h"
#include "shell/signals.h"

namespace {

[[gnu::constructor(101)]] void BlockSignalsFirst() {
  zx::BlockStopSignals();
}

}  // namespace

int main(int argc, char** argv) {
  zx::BlockStopSignals();
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  zx::ParseResult parsed = zx::ParseOptions(args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "zxshell: %s\nTry 'zxshell --help' for more information.\n",
                 parsed.error.c_str());
    return 2;
  }
  zx::SignalWatcher watcher;
  if (parsed.options.dap)
    return zx::RunDapSession(
        args, parsed.options, watcher,
        [&](const zx::Options& options) {
          return options.console
                     ? zx::RunConsoleShell(options, &watcher)
                     : zx::RunWindowShell(options, argc > 0 ? argv[0] : "zxshell", watcher);
        },
        true);
  if (parsed.options.console) return zx::RunConsoleShell(parsed.options, &watcher);
  return zx::RunWindowShell(parsed.options, argc > 0 ? argv[0] : "zxshell", watcher);
}

/*
 * Runs an applet without a window, from preparing the host and giving it the headless presentation
 * to the exit code.
 */
#include "shell/shell.h"

#include <stdio.h>

#include <cstdio>
#include <memory>
#include <string>

#include "shell/applet_host.h"
#include "shell/headless_presentation.h"

namespace zx {

int RunConsoleShell(const Options& options, SignalWatcher* watcher, ShellIo io) {
  // The application record exists before anything else of the shell and
  // outlives it all.
  AppletHost host(options, io);
  std::string error;
  if (!host.Prepare(&error)) {
    dprintf(io.err, "zxshell: %s\nTry 'zxshell --help' for more information.\n", error.c_str());
    return 2;
  }
  host.Present(std::make_unique<HeadlessPresentation>(host.parts()));
  if (watcher) watcher->OnSignal([&host] { host.Interrupt(); });
  host.CreateWindows();
  std::optional<int> early = host.CheckAndStartApplet();
  // An early code skips only the loop; Finish and the teardown still run.
  int code = early ? *early : host.RunLoop();
  code = host.Finish(code);
  // The handler refers to `host`, so it is removed before the teardown starts.
  if (watcher) watcher->OnSignal(nullptr);
  host.DestroyWindows();
  return code;
}

}  // namespace zx

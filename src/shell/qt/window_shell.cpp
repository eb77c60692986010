// The shell in a window: the toolkit's application object around the
// shell's record and its Qt presentation.
#include <cstdio>
#include <memory>
#include <string>

#include "shell/applet_host.h"
#include "shell/qt/qt_presentation.h"
#include "shell/qt/shell_application.h"
#include "shell/shell.h"

namespace zx {

int RunWindowShell(const Options& options, const char* programName, SignalWatcher& watcher) {
  // The application record exists before any window and outlives them all.
  AppletHost host(options);
  std::string error;
  if (!host.Prepare(&error)) {
    std::fprintf(stderr, "zxshell: %s\nTry 'zxshell --help' for more information.\n",
                 error.c_str());
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, "zxshell: no display to open the window on (run with --console)\n");
    return 2;
  }
  int code = 0;
  {
    // The toolkit sees no argument of ours: an applet path must never be
    // taken for one of its options.
    int argc = 1;
    char* argv[] = {const_cast<char*>(programName), nullptr};
    ShellApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    host.Present(std::make_unique<QtPresentation>(host.parts()));
    watcher.OnSignal([&host] { host.Interrupt(); });
    host.CreateWindows();
    std::optional<int> early = host.CheckAndStartApplet();
    code = early ? *early : host.RunLoop();
    code = host.Finish(code);
    watcher.OnSignal(nullptr);
    host.DestroyWindows();
  }
  return code;
}

}  // namespace zx

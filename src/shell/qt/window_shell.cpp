// The shell in a window: the toolkit's application object around the
// shell's record and its Qt presentation.
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <cstdio>
#include <memory>
#include <string>

#include "shell/applet_host.h"
#include "shell/qt/qt_presentation.h"
#include "ui/qt/shell_application.h"
#include "shell/shell.h"

namespace zx {
namespace {

// The toolkit's own messages (a missing runtime folder, a font it cannot
// find) depend on the machine, not on the applet: they go to the debug log,
// so that standard error carries only the shell's own lines.
DebugLog* gToolkitLog = nullptr;

void ToolkitMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (gToolkitLog) gToolkitLog->WriteUtf8("Qt: " + message.toStdString() + "\n");
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "zxshell: %s\n", message.toLocal8Bit().constData());
    std::abort();
  }
}

// The window's frame and title bar, which the window manager adds and only
// tells once the window is shown: a generous guess.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 48;

}  // namespace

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
  gToolkitLog = &host.log();
  qInstallMessageHandler(&ToolkitMessage);
  {
    // The toolkit sees no argument of ours: an applet path must never be
    // taken for one of its options.
    int argc = 1;
    char* argv[] = {const_cast<char*>(programName), nullptr};
    ShellApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    // The whole window on the desktop, or its close button may be out of
    // reach: a smaller zoom, or no window at all.
    QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    QMenuBar probe;
    probe.addMenu("Program");
    int commandBar = probe.sizeHint().height();
    std::optional<int> zoom = ZoomThatFits(options, desktop.width() - kFrameWidth,
                                           desktop.height() - kFrameHeight - commandBar);
    if (!zoom) {
      std::fprintf(stderr,
                   "zxshell: a %dx%d screen does not fit the desktop (%dx%d free): use a smaller "
                   "--screen, or --console\n",
                   options.screenWidth, options.screenHeight, desktop.width(), desktop.height());
      qInstallMessageHandler(nullptr);
      gToolkitLog = nullptr;
      return 2;
    }
    if (*zoom != options.zoom)
      std::fprintf(stderr, "zxshell: --zoom %d does not fit the desktop (%dx%d free): zoom %d\n",
                   options.zoom, desktop.width(), desktop.height(), *zoom);
    host.Present(std::make_unique<QtPresentation>(host.parts(), *zoom));
    watcher.OnSignal([&host] { host.Interrupt(); });
    host.CreateWindows();
    std::optional<int> early = host.CheckAndStartApplet();
    code = early ? *early : host.RunLoop();
    code = host.Finish(code);
    watcher.OnSignal(nullptr);
    host.DestroyWindows();
  }
  qInstallMessageHandler(nullptr);
  gToolkitLog = nullptr;
  return code;
}

}  // namespace zx

#include "shell/shell.h"

#include <QApplication>
#include <cstdio>
#include <string>

#include "shell/applet_host.h"
#include "shell/shell_application.h"
#include "shell/signal_pipe.h"

namespace zx {
namespace {

// In console mode the toolkit's own chatter (the offscreen platform
// explains what it cannot do) would mix with the message-box lines on
// standard error. Its warnings depend on the machine, not on the applet, so
// they are dropped; critical messages go to the debug output.
DebugLog* gToolkitLog = nullptr;

void ToolkitMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (gToolkitLog && (type == QtCriticalMsg || type == QtFatalMsg))
    gToolkitLog->WriteUtf8("Qt: " + message.toStdString() + "\n");
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "zxshell: %s\n", message.toLocal8Bit().constData());
    std::abort();
  }
}

}  // namespace

int RunShell(const Options& options, const char* programName) {
  // The application record exists before any window and outlives them all.
  AppletHost host(options);
  std::string error;
  if (!host.Prepare(&error)) {
    std::fprintf(stderr, "zxshell: %s\nTry 'zxshell --help' for more information.\n",
                 error.c_str());
    return 2;
  }
  if (!options.console && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
      qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, "zxshell: no display to open the window on (run with --console)\n");
    return 2;
  }
  if (options.console) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    gToolkitLog = &host.log();
    qInstallMessageHandler(&ToolkitMessage);
  }
  int code = 0;
  {
    // The toolkit sees no argument of ours: an applet path must never be
    // taken for one of its options.
    int argc = 1;
    char* argv[] = {const_cast<char*>(programName), nullptr};
    ShellApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    SignalPipe signalPipe([&host] { host.Interrupt(); });
    host.CreateWindows();
    std::optional<int> early = host.CheckAndStartApplet();
    code = early ? *early : host.RunLoop();
    code = host.Finish(code);
    host.DestroyWindows();
  }
  if (options.console) {
    qInstallMessageHandler(nullptr);
    gToolkitLog = nullptr;
  }
  return code;
}

}  // namespace zx

// What the window tests share: a shell with its windows (and, once
// started, its applet), and a stand-in user who answers dialogs.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "console/qt/qt_console.h"
#include "input/qt/qt_input.h"
#include "shell/applet_host.h"
#include "shell/qt/qt_presentation.h"
#include "ui/qt/main_window.h"
#include "ui/qt/shell_application.h"

// QTEST_MAIN with the shell's own application object, so that input
// reaches the event queue as in the program.
#define ZX_SHELL_TEST_MAIN(TestObject)       \
  int main(int argc, char** argv) {          \
    zx::ShellApplication app(argc, argv);    \
    app.setAttribute(Qt::AA_Use96Dpi, true); \
    TestObject test;                         \
    return QTest::qExec(&test, argc, argv);  \
  }

namespace zx::test {

// Answers dialogs as a user would: each dialog that is shown takes the
// next step whose test accepts it, and the step's action runs from inside
// the dialog's own modal loop (the test's code is blocked under that loop
// meanwhile, so every step is set up before the dialogs come).
class Dialogs : public QObject {
 public:
  using Match = std::function<bool(QWidget*)>;
  using Action = std::function<void(QWidget*)>;
  Dialogs() { qApp->installEventFilter(this); }
  ~Dialogs() override { qApp->removeEventFilter(this); }

  Dialogs& Then(Match match, Action action) {
    steps_.push_back({std::move(match), std::move(action)});
    return *this;
  }
  bool done() const { return next_ == steps_.size(); }
  size_t performed() const { return next_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (!dialog || started_ == steps_.size() || !steps_[started_].match(dialog)) return false;
    size_t step = started_++;
    QPointer<QDialog> target = dialog;
    QTimer::singleShot(0, this, [this, step, target] {
      if (target) steps_[step].action(target);
      ++next_;
    });
    return false;
  }

 private:
  struct Step {
    Match match;
    Action action;
  };
  std::vector<Step> steps_;
  size_t started_ = 0;
  size_t next_ = 0;
};

inline bool Any(QWidget*) {
  return true;
}
inline bool IsBox(QWidget* w) {
  return qobject_cast<QMessageBox*>(w) != nullptr;
}
inline void Close(QWidget* w) {
  w->close();
}

inline bool Titled(QWidget* w, const QString& title) {
  return w->windowTitle() == title;
}

// An applet written in the assembler's source format.
inline bool WriteAssembled(const QString& path, std::string_view source) {
  assembler::AssembleResult result = assembler::Assemble(source, "test.zxs");
  if (!result.ok()) {
    for (const std::string& error : result.errors) qWarning("%s", error.c_str());
    return false;
  }
  QFile file(path);
  return file.open(QIODevice::WriteOnly) &&
         file.write(reinterpret_cast<const char*>(result.bytes.data()),
                    static_cast<qint64>(result.bytes.size())) ==
             static_cast<qint64>(result.bytes.size());
}

// One shell: the record, its windows and (once started) its applet.
class Shell {
 public:
  explicit Shell(Options options) : host(options) {
    std::string error;
    prepared = host.Prepare(&error);
    host.Present(std::make_unique<QtPresentation>(host.parts()));
    host.CreateWindows();
    // As a user meets it: shown, and its first paint done, so that a later
    // exposure is one.
    if (!QTest::qWaitForWindowExposed(&window()) ||
        !QTest::qWaitFor([this] { return !input().recorder().paintPending(); }))
      qWarning("the main window was not shown");
  }
  ~Shell() {
    if (!host.ended()) host.OnClose();
    host.Finish(host.quitCode());
    host.DestroyWindows();
  }
  QtPresentation& ui() { return static_cast<QtPresentation&>(host.presentation()); }
  MainWindow& window() { return *ui().mainWindow(); }
  QtConsole& console() { return ui().console(); }
  QtInput& input() { return ui().input(); }
  DrawingArea* area() { return ui().drawingArea(); }
  CommandBar* bar() { return ui().commandBar(); }
  QAction* command(uint32_t id) { return bar()->commandAction(id); }

  AppletHost host;
  bool prepared = false;
};

// The console text printed so far.
inline std::string ConsoleText(Shell& shell) {
  return ToUtf8(shell.console().text().Snapshot());
}

}  // namespace zx::test

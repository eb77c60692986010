// What the tests that run zxshell as a process share: applets written to a
// temporary folder, files put and read back, the shell started with its
// debug log on standard error, and a wait for a line of that log.
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "applet_builder.h"

namespace zx::test {

// The applets of one test class: applet0.app, applet1.app, ... in its folder.
class AppletFiles {
 public:
  bool isValid() const { return dir_.isValid(); }
  QString path() const { return dir_.path(); }
  QString filePath(const QString& name) const { return dir_.filePath(name); }
  QString Write(const AppletBuilder& applet) {
    return WriteAt(dir_.filePath(QString("applet%1.app").arg(next_++)), applet);
  }
  static QString WriteAt(const QString& path, const AppletBuilder& applet) {
    if (!applet.Write(path)) qFatal("cannot write %s", qPrintable(path));
    return path;
  }

 private:
  QTemporaryDir dir_;
  int next_ = 0;
};

inline bool Put(const QString& path, const QByteArray& bytes, bool executable = false) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return false;
  if (executable)
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                     QFile::ExeGroup);
  return true;
}

// A file's bytes; `missing` when it cannot be read.
inline QByteArray Slurp(const QString& path, const QByteArray& missing = {}) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : missing;
}

// This process's environment, with window mode on a display of its own.
inline QProcessEnvironment OffscreenEnvironment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  return env;
}

// zxshell --debug-log - ARGS: the debug log goes to standard error, where
// the test sees the applet's debugout lines in both modes.
inline void StartShell(QProcess& shell, const QStringList& args,
                       const QProcessEnvironment& env = OffscreenEnvironment()) {
  shell.setProcessEnvironment(env);
  shell.setProgram(ZXSHELL_PATH);
  shell.setArguments(QStringList{"--debug-log", "-"} + args);
  shell.start();
  QVERIFY(shell.waitForStarted());
}

// Waits until standard error (the debug log) holds `text`; false once the
// shell has ended without it, or after 20 seconds. What was read is added
// to `seen`.
inline bool WaitForLog(QProcess& shell, const QByteArray& text, QByteArray* seen = nullptr) {
  QByteArray read;
  QByteArray& log = seen ? *seen : read;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 20000) {
    log += shell.readAllStandardError();
    if (log.contains(text)) return true;
    if (shell.state() == QProcess::NotRunning) {
      log += shell.readAllStandardError();
      return log.contains(text);
    }
    shell.waitForReadyRead(50);
  }
  return false;
}

}  // namespace zx::test

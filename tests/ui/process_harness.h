// What the tests that run zxshell as a process share: applets written to a
// temporary folder, files put and read back, the shell started with its
// debug log on standard error, a wait for a line of that log, the close by
// a signal, and a console run as a plain child with its output in files.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <string>
#include <vector>

#include "applet_builder.h"
#include "child_exit.h"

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

// Sends `sig` and checks that the shell ends with code 0 within its close
// deadline.
inline void SignalClosesShell(QProcess& shell, int sig = SIGTERM) {
  QElapsedTimer clock;
  clock.start();
  ::kill(static_cast<pid_t>(shell.processId()), sig);
  QVERIFY(shell.waitForFinished(5000));
  QVERIFY2(clock.elapsed() < CloseBoundMs(),
           qPrintable(QString("took %1 ms").arg(clock.elapsed())));
  ZX_COMPARE_EXIT(shell, 0);
}

// This process's environment, as "NAME=value" lines.
inline std::vector<std::string> EnvironmentLines() {
  std::vector<std::string> lines;
  for (char** e = environ; *e; ++e) lines.emplace_back(*e);
  return lines;
}

// zxshell --console --debug-log - ARGS as a child of the test, for what
// QProcess cannot set up: standard input from /dev/null, standard output
// and error into the files `outPath` and `errPath`, the environment `env`,
// and `inChild`, which runs in the child just before the program replaces
// it (only what is safe after a fork there: no allocation, no lock).
template <typename InChild>
pid_t SpawnConsole(const QStringList& args, const QString& outPath, const QString& errPath,
                   std::vector<std::string> env, InChild inChild) {
  std::vector<std::string> words{ZXSHELL_PATH, "--console", "--debug-log", "-"};
  for (const QString& a : args) words.push_back(a.toStdString());
  std::vector<char*> argv, envp;
  for (std::string& w : words) argv.push_back(w.data());
  for (std::string& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
  int outFd = ::open(outPath.toLocal8Bit().constData(), flags, 0644);
  int errFd = ::open(errPath.toLocal8Bit().constData(), flags, 0644);
  int inFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(inFd, 0);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    inChild();
    ::execve(ZXSHELL_PATH, argv.data(), envp.data());
    ::_exit(127);
  }
  for (int fd : {inFd, outFd, errFd}) ::close(fd);
  return pid;
}

// A console run that has ended: its wait status and what it wrote.
struct ConsoleRun {
  int status = 0;
  QByteArray out, err;
};
inline ConsoleRun WaitForConsole(pid_t pid, const QString& outPath, const QString& errPath) {
  ConsoleRun run;
  ::waitpid(pid, &run.status, 0);
  run.out = Slurp(outPath, "<missing>");
  run.err = Slurp(errPath, "<missing>");
  return run;
}

}  // namespace zx::test

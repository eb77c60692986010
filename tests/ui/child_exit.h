// A child process's end, compared with what the test expects. On a
// mismatch the test's output shows, whole, what the child wrote to
// standard error: a crash's or a sanitizer's report is there
// (ThreadSanitizer ends a reporting process with code 66), so a failed run
// says why without being run again. The failure message itself is short:
// the test library cuts long ones. The error output is only peeked at: the
// test still reads it.
#pragma once

#include <sys/wait.h>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTest>
#include <cstdio>

namespace zx::test {

inline QString ExitMismatch(const QString& ended, const QByteArray& errors, bool matches,
                            int expected) {
  if (matches) return {};
  std::fprintf(stderr, "---- the child's standard error ----\n%s\n---- end ----\n",
               errors.constData());
  std::fflush(stderr);
  return QString("%1, expected exit code %2 (its standard error is above)")
      .arg(ended)
      .arg(expected);
}

// A QProcess that has finished.
inline QString ExitMismatch(QProcess& child, int expected) {
  QProcess::ProcessChannel channel = child.readChannel();
  child.setReadChannel(QProcess::StandardError);
  QByteArray errors = child.peek(child.bytesAvailable());
  child.setReadChannel(channel);
  bool normal = child.exitStatus() == QProcess::NormalExit;
  QString ended = normal ? QString("exit code %1").arg(child.exitCode())
                         : QString("crashed (%1)").arg(child.errorString());
  return ExitMismatch(ended, errors, normal && child.exitCode() == expected, expected);
}

// A status from waitpid, with the standard error the test collected.
inline QString ExitMismatch(int status, const QByteArray& errors, int expected) {
  bool exited = WIFEXITED(status);
  QString ended = exited ? QString("exit code %1").arg(WEXITSTATUS(status))
                         : QString("ended by signal %1").arg(WTERMSIG(status));
  return ExitMismatch(ended, errors, exited && WEXITSTATUS(status) == expected, expected);
}

}  // namespace zx::test

// Fails the test unless the child exited with `expected`, saying how it
// ended and what it wrote to standard error.
#define ZX_COMPARE_EXIT(...)                                   \
  do {                                                         \
    const QString zxWhy = zx::test::ExitMismatch(__VA_ARGS__); \
    QVERIFY2(zxWhy.isEmpty(), qPrintable(zxWhy));              \
  } while (false)

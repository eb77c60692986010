// zxshell as a process: signals close it through the close protocol with
// exit code 0 and in time, whatever the applet is doing, in both modes;
// `quit` ends a windowed run; a bad script is a bad command line.
#include <signal.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "applet_builder.h"

using zx::Op;
using zx::test::AppletBuilder;

class ShellProcessTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  int next_ = 0;

  QString Write(const AppletBuilder& applet) {
    QString path = dir_.filePath(QString("applet%1.app").arg(next_++));
    if (!applet.Write(path)) qFatal("cannot write %s", qPrintable(path));
    return path;
  }

  // Starts the shell; the debug log goes to standard error, so that the
  // test sees the applet's debugout lines in both modes.
  void Start(QProcess& shell, QStringList args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");  // window mode, without a display
    shell.setProcessEnvironment(env);
    shell.setProgram(ZXSHELL_PATH);
    shell.setArguments(QStringList{"--debug-log", "-"} + args);
    shell.start();
    QVERIFY(shell.waitForStarted());
  }
  // Waits for a line of standard error (the debug log).
  bool WaitForLog(QProcess& shell, const QByteArray& text) {
    QByteArray seen;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
      seen += shell.readAllStandardError();
      if (seen.contains(text)) return true;
      if (shell.state() == QProcess::NotRunning) return false;
      shell.waitForReadyRead(50);
    }
    return false;
  }
  // Sends `sig` and checks the shell ends with code 0 within 1.5 s.
  void SignalEndsShell(QProcess& shell, int sig) {
    QElapsedTimer clock;
    clock.start();
    ::kill(static_cast<pid_t>(shell.processId()), sig);
    QVERIFY(shell.waitForFinished(5000));
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QString("took %1 ms").arg(clock.elapsed())));
    QCOMPARE(shell.exitStatus(), QProcess::NormalExit);
    QCOMPARE(shell.exitCode(), 0);
  }

 private slots:
  void initTestCase() { QVERIFY(dir_.isValid()); }

  void signalsCloseTheShell_data() {
    QTest::addColumn<bool>("console");
    QTest::addColumn<QString>("waitsIn");
    QTest::addColumn<int>("sig");
    for (bool console : {false, true}) {
      const char* mode = console ? "console" : "window";
      QTest::newRow(qPrintable(QString("%1 loop INT").arg(mode))) << console << "loop" << SIGINT;
      QTest::newRow(qPrintable(QString("%1 loop TERM").arg(mode))) << console << "loop" << SIGTERM;
      QTest::newRow(qPrintable(QString("%1 gets TERM").arg(mode))) << console << "gets" << SIGTERM;
      QTest::newRow(qPrintable(QString("%1 confirm INT").arg(mode)))
          << console << "confirm" << SIGINT;
    }
    QTest::newRow("window showconsole TERM") << false << "showconsole" << SIGTERM;
  }
  void signalsCloseTheShell() {
    QFETCH(bool, console);
    QFETCH(QString, waitsIn);
    QFETCH(int, sig);
    AppletBuilder applet;
    applet.Str(u"waiting").CallAndDrop("debugout");
    if (waitsIn == "gets" || waitsIn == "confirm")
      applet.Str(u"?").CallAndDrop(waitsIn.toStdString());
    if (waitsIn == "showconsole") applet.CallAndDrop("showconsole");
    applet.Str(u"returned").CallAndDrop("debugout").Forever();
    QProcess shell;
    QStringList args;
    if (console) args << "--console";
    Start(shell, args << Write(applet));
    // Standard input stays open: a console-mode answer never comes.
    QVERIFY(WaitForLog(shell, "waiting"));
    SignalEndsShell(shell, sig);
    if (waitsIn != "loop") QVERIFY(!shell.readAllStandardError().contains("returned"));
  }

  void quitEndsWindowedRun() {
    AppletBuilder applet;
    applet.CallAndDrop("quit").Str(u"after quit").CallAndDrop("debugout").Forever();
    QProcess shell;
    Start(shell, {Write(applet)});
    QVERIFY(shell.waitForFinished(5000));
    QCOMPARE(shell.exitCode(), 0);
    QVERIFY(!shell.readAllStandardError().contains("after quit"));
  }

  void haltLeavesWindowOpen() {
    AppletBuilder applet;
    applet.Str(u"halting").CallAndDrop("debugout").Op(Op::Halt);
    QProcess shell;
    Start(shell, {Write(applet)});
    QVERIFY(WaitForLog(shell, "ZXApplet Quits"));
    QCOMPARE(shell.state(), QProcess::Running);  // the window stays until closed
    SignalEndsShell(shell, SIGTERM);
  }

  void consoleRunEndsWithApplet() {
    AppletBuilder applet;
    applet.Print(u"hello").Op(Op::Halt);
    QProcess shell;
    Start(shell, {"--console", Write(applet)});
    QVERIFY(shell.waitForFinished(5000));
    QCOMPARE(shell.exitCode(), 0);
    QCOMPARE(shell.readAllStandardOutput(), QByteArray("hello\n"));
  }

  void badScriptIsABadCommandLine() {
    QString script = dir_.filePath("bad.txt");
    {
      QFile f(script);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("answer ok\ntap 1\n");
    }
    AppletBuilder applet;
    applet.Op(Op::Halt);
    QProcess shell;
    shell.setProgram(ZXSHELL_PATH);
    shell.setArguments({"--console", "--script", script, Write(applet)});
    shell.start();
    QVERIFY(shell.waitForFinished(5000));
    QCOMPARE(shell.exitCode(), 2);
    QByteArray err = shell.readAllStandardError();
    QVERIFY2(err.contains("line 2") && err.contains("'tap'"), err.constData());
  }
};

QTEST_GUILESS_MAIN(ShellProcessTest)
#include "shell_process_test.moc"

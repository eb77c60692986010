// zxshell as a process: signals close it through the close protocol with
// exit code 0 and in time, whatever the applet is doing and from the first
// moment, in both modes; `quit` ends a windowed run; a bad script is a bad
// command line.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "applet_builder.h"
#include "child_exit.h"
#include "patience.h"
#include "process_harness.h"

using zx::Op;
using zx::test::AppletBuilder;
using zx::test::SignalClosesShell;
using zx::test::StartShell;
using zx::test::WaitForLog;

class ShellProcessTest : public QObject {
  Q_OBJECT

 private:
  zx::test::AppletFiles dir_;
  int next_ = 0;  // for other files of the folder

  // Whether the process blocks `sig` already: the shell does so before
  // anything else, and from then on a signal is its to handle.
  static bool Blocks(qint64 pid, int sig) {
    QFile status(QString("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
      if (line.startsWith("SigBlk:"))
        return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (sig - 1)) & 1;
    return false;
  }
 private slots:
  void initTestCase() { QVERIFY(dir_.isValid()); }

  void signalsCloseTheShell_data() {
    QTest::addColumn<bool>("console");
    QTest::addColumn<QString>("waitsIn");
    QTest::addColumn<int>("sig");
    const char* waits[] = {"start", "loop", "event", "waitp", "getc", "gets", "confirm"};
    // Each signal that closes the shell, in turn over the cases: a person's
    // Ctrl-C, a kill, the terminal going away.
    const std::pair<int, const char*> closers[] = {
        {SIGTERM, "TERM"}, {SIGINT, "INT"}, {SIGHUP, "HUP"}};
    int n = 0;
    for (bool console : {false, true})
      for (const char* wait : waits) {
        auto [sig, name] = closers[n++ % std::size(closers)];
        QTest::newRow(
            qPrintable(QString("%1 %2 %3").arg(console ? "console" : "window", wait, name)))
            << console << QString(wait) << sig;
      }
    QTest::newRow("window showconsole TERM") << false << "showconsole" << SIGTERM;
  }
  void signalsCloseTheShell() {
    QFETCH(bool, console);
    QFETCH(QString, waitsIn);
    QFETCH(int, sig);
    AppletBuilder applet;
    // A timer runs, so that no wait could end by itself.
    applet.Int(1).Int(100000).CallAndDrop("settimer");
    applet.Str(u"waiting").CallAndDrop("debugout");
    if (waitsIn == "gets" || waitsIn == "confirm")
      applet.Str(u"?").CallAndDrop(waitsIn.toStdString());
    if (waitsIn == "event") applet.Int(1).CallAndDrop("event");
    if (waitsIn == "waitp" || waitsIn == "getc" || waitsIn == "showconsole")
      applet.CallAndDrop(waitsIn.toStdString());
    applet.Str(u"returned").CallAndDrop("debugout").Forever();
    QProcess shell;
    QStringList args;
    if (console) args << "--console";
    StartShell(shell, args << dir_.Write(applet));
    if (waitsIn == "start") {
      // As early as the shell can take it: while it is still starting.
      while (!Blocks(shell.processId(), sig)) {
        QVERIFY(shell.state() == QProcess::Running);
        ::usleep(200);  // a poll, so as not to take a processor from the shell
      }
    } else {
      // Standard input stays open: a console-mode answer never comes.
      QVERIFY(WaitForLog(shell, "waiting"));
    }
    SignalClosesShell(shell, sig);
    if (waitsIn != "loop" && waitsIn != "start")
      QVERIFY(!shell.readAllStandardError().contains("returned"));
  }

  // An applet that prints and prints, to a pipe that nobody reads: once the
  // pipe is full the shell waits to write, and a signal still ends it.
  void signalWhileOutputWaitsOnAFullPipe() {
    AppletBuilder applet;
    uint16_t loop = applet.here();
    applet.Print(u"a line of console output").Jmp(loop);
    std::string path = dir_.Write(applet).toStdString();
    int out[2];
    QVERIFY(::pipe2(out, O_CLOEXEC) == 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const char* argv[] = {ZXSHELL_PATH, "--console", path.c_str(), nullptr};
    pid_t pid = 0;
    int spawned =
        posix_spawn(&pid, ZXSHELL_PATH, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    QCOMPARE(spawned, 0);
    // Full: most of the pipe's capacity queued, and no longer growing over
    // a few looks (the kernel calls a pipe full before its last page is).
    int capacity = ::fcntl(out[0], F_GETPIPE_SZ);
    for (int queued = 0, before = -1, same = 0; queued < capacity / 2 || same < 3;) {
      before = queued;
      ::usleep(10000);
      QVERIFY(::ioctl(out[0], FIONREAD, &queued) == 0);
      QVERIFY(::waitpid(pid, nullptr, WNOHANG) == 0);  // still running
      same = queued == before ? same + 1 : 0;
    }
    QElapsedTimer clock;
    clock.start();
    ::kill(pid, SIGTERM);
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    QVERIFY2(clock.elapsed() < zx::test::CloseBoundMs(),
             qPrintable(QString("took %1 ms").arg(clock.elapsed())));
    ZX_COMPARE_EXIT(status, QByteArray(), 0);
    ::close(out[0]);
  }

  void quitEndsWindowedRun() {
    AppletBuilder applet;
    applet.CallAndDrop("quit").Str(u"after quit").CallAndDrop("debugout").Forever();
    QProcess shell;
    StartShell(shell, {dir_.Write(applet)});
    QVERIFY(shell.waitForFinished(5000));
    ZX_COMPARE_EXIT(shell, 0);
    QVERIFY(!shell.readAllStandardError().contains("after quit"));
  }

  // A scripted window run always ends by its script: once the applet has
  // ended nobody reads events, and the rest of the script plays on; every
  // box the shell shows, start-up boxes too, takes its answer line.
  void scriptPlaysOnAfterTheAppletEnds_data() {
    QTest::addColumn<QByteArray>("applet");  // the file's bytes
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("windowExit");
    QTest::addColumn<int>("consoleExit");
    QByteArray halt = AppletBuilder().Op(Op::Halt).Bytes();
    QTest::newRow("halt") << halt << QByteArray("close\n") << 0 << 0;
    QTest::newRow("halt, then a wait and a tap")
        << halt << QByteArray("wait 50\ntap 1 1\nclose\n") << 0 << 0;
    QTest::newRow("a return to a negative address")
        << AppletBuilder().Int(-2).Asm("Ret 0").Bytes() << QByteArray("close\n") << 0 << 0;
    QTest::newRow("run-time error")
        << AppletBuilder().Int(1).Str(u"a").Op(Op::Sub).Op(Op::Halt).Bytes()
        << QByteArray("answer ok\nclose\n") << 0 << 3;
    QTest::newRow("wrong magic number")
        << QByteArray(40, '\x07') << QByteArray("answer ok\n") << 1 << 1;
    QTest::newRow("shorter than its header")
        << QByteArray("short") << QByteArray("answer ok\n") << 2 << 2;
  }
  void scriptPlaysOnAfterTheAppletEnds() {
    QFETCH(QByteArray, applet);
    QFETCH(QByteArray, script);
    QFETCH(int, windowExit);
    QFETCH(int, consoleExit);
    QString path = dir_.filePath(QString("ends%1.app").arg(next_++));
    QString scriptPath = dir_.filePath(QString("ends%1.script").arg(next_++));
    QVERIFY(!applet.isEmpty() && zx::test::Put(path, applet) && zx::test::Put(scriptPath, script));
    for (bool console : {false, true}) {
      QProcess shell;
      QStringList args{"--script", scriptPath, path};
      if (console) args.prepend("--console");
      StartShell(shell, args);
      QVERIFY2(shell.waitForFinished(ZX_PATIENCE_MS), console ? "console" : "window");
      ZX_COMPARE_EXIT(shell, console ? consoleExit : windowExit);
    }
  }

  void haltLeavesWindowOpen() {
    AppletBuilder applet;
    applet.Str(u"halting").CallAndDrop("debugout").Op(Op::Halt);
    QProcess shell;
    StartShell(shell, {dir_.Write(applet)});
    QVERIFY(WaitForLog(shell, "ZXApplet Quits"));
    QCOMPARE(shell.state(), QProcess::Running);  // the window stays until closed
    SignalClosesShell(shell, SIGTERM);
  }

  void consoleRunEndsWithApplet() {
    AppletBuilder applet;
    applet.Print(u"hello").Op(Op::Halt);
    QProcess shell;
    StartShell(shell, {"--console", dir_.Write(applet)});
    QVERIFY(shell.waitForFinished(5000));
    ZX_COMPARE_EXIT(shell, 0);
    QCOMPARE(shell.readAllStandardOutput(), QByteArray("hello\n"));
  }

  // The assembler and disassembler as commands: a source becomes an applet,
  // its listing the same applet again; a bad source is refused by name.
  void toolsRoundTrip() {
    QString source = dir_.filePath("tool.zxs"), applet = dir_.filePath("tool.app"),
            listing = dir_.filePath("listing.zxs"), again = dir_.filePath("again.app");
    {
      QFile f(source);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("  CString \"hi\"\n  CallBI putsl\n  Pop\n  Halt\n");
    }
    auto run = [](const char* program, QStringList args, QByteArray* out = nullptr) {
      QProcess p;
      p.start(program, args);
      p.waitForFinished(30000);
      if (out) *out = p.readAllStandardOutput() + p.readAllStandardError();
      return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    QCOMPARE(run(ZXASM_PATH, {source, "-o", applet}), 0);
    QByteArray text;
    QCOMPARE(run(ZXDIS_PATH, {applet}, &text), 0);
    {
      QFile f(listing);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(text);
    }
    QCOMPARE(run(ZXASM_PATH, {listing, "-o", again}), 0);
    QFile a(applet), b(again);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QCOMPARE(a.readAll(), b.readAll());
    {
      QFile f(source);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("  Jmp nowhere\n");
    }
    QByteArray refusal;
    QVERIFY(run(ZXASM_PATH, {source, "-o", applet}, &refusal) != 0);
    QVERIFY2(refusal.contains("nowhere"), refusal.constData());
  }

  // A screen that does not fit the desktop (the offscreen platform's is
  // 800x800): a zoom too large is reduced, with a line saying so; a screen
  // too large even unzoomed is refused.
  void screensThatDoNotFit() {
    AppletBuilder applet;
    applet.CallAndDrop("quit").Forever();
    QString path = dir_.Write(applet);
    QProcess shell;
    StartShell(shell, {"--screen", "400x300", "--zoom", "3", path});
    QVERIFY(shell.waitForFinished(30000));
    ZX_COMPARE_EXIT(shell, 0);
    QVERIFY2(shell.readAllStandardError().contains("--zoom 3 does not fit the desktop"),
             "no word of the smaller zoom");
    QProcess huge;
    StartShell(huge, {"--screen", "2000x1000", path});
    QVERIFY(huge.waitForFinished(30000));
    ZX_COMPARE_EXIT(huge, 2);
    QVERIFY(huge.readAllStandardError().contains("a 2000x1000 screen does not fit the desktop"));
  }

  // Under a real X server the toolkit has things to say (no runtime folder,
  // say); they go to the debug log, never to standard error.
  void toolkitMessagesGoToTheDebugLog() {
    QProcess xvfb;
    xvfb.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
    if (!xvfb.waitForStarted(10000)) QSKIP("no Xvfb here");
    QByteArray display;
    while (!display.contains('\n') && xvfb.waitForReadyRead(10000))
      display += xvfb.readAllStandardOutput();
    QVERIFY(display.contains('\n'));
    AppletBuilder applet;
    applet.CallAndDrop("quit").Forever();
    QString log = dir_.filePath("toolkit.log");
    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", ":" + QString::fromLatin1(display.trimmed()));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("XDG_RUNTIME_DIR");
    shell.setProcessEnvironment(env);
    shell.start(ZXSHELL_PATH, {"--debug-log", log, dir_.Write(applet)});
    QVERIFY(shell.waitForFinished(30000));
    ZX_COMPARE_EXIT(shell, 0);
    QCOMPARE(shell.readAllStandardError(), QByteArray());
    QFile written(log);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY2(written.readAll().contains("Qt: QStandardPaths"), "the toolkit's warning is logged");
    xvfb.terminate();
    xvfb.waitForFinished(10000);
  }

  // The reference drawing, saved by --screenshot, is the reference image
  // pixel for pixel: in console mode and in a window, at any zoom (the
  // screenshot is the device's screen, not the zoomed window).
  void screenshotsMatchTheReference() {
    QString fixtures = QString(ZX_TESTS_DIR) + "/fixtures";
    QString applet = dir_.filePath("shapes.app");
    QProcess assembler;
    assembler.start(ZXASM_PATH, {fixtures + "/screens/shapes.zxs", "-o", applet});
    QVERIFY(assembler.waitForFinished(30000));
    ZX_COMPARE_EXIT(assembler, 0);
    QImage reference(fixtures + "/screens/shapes.png");
    QVERIFY(!reference.isNull());
    reference = reference.convertToFormat(QImage::Format_RGB32);
    const QStringList modes[] = {{"--console"}, {}, {"--zoom", "3"}};
    for (const QStringList& mode : modes) {
      QString shot = dir_.filePath(QString("shot%1.png").arg(next_++));
      QProcess shell;
      StartShell(shell, mode + QStringList{"--root", fixtures + "/bmp", "--screen", "120x90",
                                           "--screenshot", shot, applet});
      QVERIFY(shell.waitForFinished(30000));
      ZX_COMPARE_EXIT(shell, 0);
      QImage image(shot);
      QVERIFY2(!image.isNull(), qPrintable(mode.join(' ')));
      QCOMPARE(image.convertToFormat(QImage::Format_RGB32), reference);
    }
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
    shell.setArguments({"--console", "--script", script, dir_.Write(applet)});
    shell.start();
    QVERIFY(shell.waitForFinished(5000));
    ZX_COMPARE_EXIT(shell, 2);
    QByteArray err = shell.readAllStandardError();
    QVERIFY2(err.contains("line 2") && err.contains("'tap'"), err.constData());
  }
};

QTEST_GUILESS_MAIN(ShellProcessTest)
#include "shell_process_test.moc"

// zxshell as a process, with files: a file-size limit (as a full disk)
// makes writes report failure through the builtins' results and never
// ends the process, whether or not SIGXFSZ was ignored for it; files an
// applet leaves open are whole on the disk when SIGTERM or SIGHUP (the
// terminal went away) closes the shell.
#include <signal.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include "applet_builder.h"
#include "child_exit.h"
#include "process_harness.h"

using zx::Op;
using zx::test::AppletBuilder;
using zx::test::Put;
using zx::test::SignalClosesShell;
using zx::test::Slurp;
using zx::test::StartShell;
using zx::test::WaitForLog;

class FilesProcessTest : public QObject {
  Q_OBJECT

 private:
  zx::test::AppletFiles dir_;
  int next_ = 0;  // for other files of the folder

  static QByteArray Get(const QString& path) { return Slurp(path, "<missing>"); }

  // zxshell --console --debug-log - ARGS, with the file-size limit
  // `limit` and SIGXFSZ ignored or left at its default.
  zx::test::ConsoleRun RunLimited(const QStringList& args, rlim_t limit, bool ignoreSigxfsz) {
    QString out = dir_.filePath("out.txt"), err = dir_.filePath("err.txt");
    pid_t pid = zx::test::SpawnConsole(args, out, err, zx::test::EnvironmentLines(), [&] {
      rlimit fsize{limit, limit};
      ::setrlimit(RLIMIT_FSIZE, &fsize);
      ::signal(SIGXFSZ, ignoreSigxfsz ? SIG_IGN : SIG_DFL);
    });
    return zx::test::WaitForConsole(pid, out, err);
  }

 private slots:
  void initTestCase() { QVERIFY(dir_.isValid()); }

  void fileSizeLimitIsAReportedFailure_data() {
    QTest::addColumn<bool>("ignored");
    QTest::newRow("SIGXFSZ ignored") << true;
    QTest::newRow("SIGXFSZ at its default") << false;
  }
  void fileSizeLimitIsAReportedFailure() {
    QFETCH(bool, ignored);
    QString device = dir_.filePath(QString("device%1").arg(next_++));
    QVERIFY(QDir().mkpath(device));
    // 4000 characters (8000 bytes) to write where only 4096 fit.
    QByteArray big;
    for (int i = 0; i < 4000; ++i) big.append("x\0", 2);
    QVERIFY(Put(device + "/big.txt", big));
    QVERIFY(Put(device + "/old.txt", "old"));
    AppletBuilder applet;
    applet.Str(u"big.txt").Int(8000).Call("ReadFile");  // the text stays on the stack
    applet.Str(u"out.txt").Op(Op::SwapTEXT).Int(2).Call("WriteFile").PrintTop();
    applet.Str(u"old.txt").Str(u"big.txt").Int(0).Call("CopyFile").PrintTop();
    applet.Str(u"handle.txt").Int(0).Call("fileopen").Op(Op::Pop);
    applet.Int(0).Str(u"y").Int(8000).CallAndDrop("filewrite");
    applet.Int(0).Call("filegetlen").PrintTop();
    applet.Print(u"done").Op(Op::Halt);
    zx::test::ConsoleRun run = RunLimited({"--root", device, dir_.Write(applet)}, 4096, ignored);
    ZX_COMPARE_EXIT(run.status, run.err, 0);
    QCOMPARE(run.out, QByteArray("0\n0\n4096\ndone\n"));
    QVERIFY2(run.err.contains("filewrite: 4096 of 8000 bytes written"), run.err.constData());
    // The copy that could not be made leaves its destination as it was.
    QCOMPARE(Get(device + "/old.txt"), QByteArray("old"));
    QStringList left = QDir(device).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    QCOMPARE(left, (QStringList{"big.txt", "handle.txt", "old.txt", "out.txt"}));
  }

  void closingSignalLeavesOpenFilesWhole_data() {
    QTest::addColumn<int>("sig");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
  }
  void closingSignalLeavesOpenFilesWhole() {
    QFETCH(int, sig);
    QString device = dir_.filePath(QString("signal%1").arg(sig));
    QVERIFY(QDir().mkpath(device));
    AppletBuilder applet;
    applet.Int(1).Int(100000).CallAndDrop("settimer");  // so that the wait never ends by itself
    applet.Str(u"left open.txt").Int(1).Call("fileopen").Op(Op::Pop);
    applet.Int(0).Str(u"written").Int(14).CallAndDrop("filewrite");
    applet.Str(u"ansi.txt").Int(0).Call("fileopen").Op(Op::Pop);
    applet.Int(1).Str(u"caf\u00E9").Int(6).CallAndDrop("filewrite");
    applet.Str(u"waiting").CallAndDrop("debugout");
    applet.Int(1).CallAndDrop("event").Forever();
    QProcess shell;
    StartShell(shell, {"--console", "--root", device, dir_.Write(applet)});
    QVERIFY(WaitForLog(shell, "waiting"));
    SignalClosesShell(shell, sig);
    QCOMPARE(Get(device + "/left open.txt"), QByteArray("\xFF\xFEw\0r\0i\0t\0t\0e\0n\0", 16));
    QCOMPARE(Get(device + "/ansi.txt"), QByteArray("caf\xE9\0\0", 6));
  }

  // A signal while the applet waits in a file dialog (console mode: for a
  // line of standard input that never comes) closes the shell in time.
  void signalWhileInAFileDialog_data() {
    QTest::addColumn<bool>("console");
    QTest::newRow("console") << true;
    QTest::newRow("window") << false;
  }
  void signalWhileInAFileDialog() {
    QFETCH(bool, console);
    AppletBuilder applet;
    applet.Str(u"waiting").CallAndDrop("debugout");
    applet.Str(u"").Call("OpenFileDlg").Op(Op::Pop);
    applet.Str(u"returned").CallAndDrop("debugout").Forever();
    QProcess shell;
    QStringList args{"--root", dir_.path(), dir_.Write(applet)};
    if (console) args.prepend("--console");
    StartShell(shell, args);
    QByteArray seen;
    QVERIFY(WaitForLog(shell, console ? "Open: " : "waiting", &seen));
    SignalClosesShell(shell);
    QVERIFY(!(seen + shell.readAllStandardError()).contains("returned"));
  }
};

QTEST_GUILESS_MAIN(FilesProcessTest)
#include "files_process_test.moc"

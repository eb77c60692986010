// --profile and --coverage as their readers take them: zxshell runs an
// applet of two functions, a loop and a builtin that waits for an answer,
// in console mode; callgrind_annotate (valgrind's) lists its functions with
// their call counts, genhtml (lcov's) makes a report of its coverage with
// the exact counts of lines, functions and branches, one branch never
// taken, and `lcov -a` merges two runs that took the branch each its way.
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "child_exit.h"
#include "patience.h"
#include "process_harness.h"

namespace {

// The source's line numbers are part of what the tests expect.
constexpr char kSource[] = R"(; a loop, two functions, a branch taken one way
  .global int i
  Jmp main
square:
  Link 1
  GetL 0
  GetL 0
  Mult
  SetRet
  UnLink
  Ret 1
twice:
  Link 1
  GetL 0
  Call square
  CInt 2
  Mult
  SetRet
  UnLink
  Ret 1
main:
  IncGA i
  Call square
  ToString
  CallBI putsl
  Pop
  GetG i
  CInt 3
  LT
  JmpNZ main
  CInt 5
  Call twice
  Pop
  CString "Negative?"
  CallBI confirm
  JmpZ done
  CString "said so"
  CallBI putsl
  Pop
done:
  Halt
)";

// The run's counts by line when the box is cancelled: the loop three
// times, square four times, twice once, the branch on line 36 taken.
constexpr char kCancelledLines[] =
    "DA:3,1\nDA:5,4\nDA:6,4\nDA:7,4\nDA:8,4\nDA:9,4\nDA:10,4\nDA:11,4\n"
    "DA:13,1\nDA:14,1\nDA:15,1\nDA:16,1\nDA:17,1\nDA:18,1\nDA:19,1\nDA:20,1\n"
    "DA:22,3\nDA:23,3\nDA:24,3\nDA:25,3\nDA:26,3\nDA:27,3\nDA:28,3\nDA:29,3\nDA:30,3\n"
    "DA:31,1\nDA:32,1\nDA:33,1\nDA:34,1\nDA:35,1\nDA:36,1\nDA:37,0\nDA:38,0\nDA:39,0\n"
    "DA:41,1\nLF:35\nLH:32\n";

QByteArray Run(const QString& program, const QStringList& args, const QString& in = {}) {
  QProcess p;
  p.setProgram(program);
  p.setArguments(args);
  p.setWorkingDirectory(in);
  p.start();
  if (!p.waitForFinished(zx::test::PatienceMs() * 6) || p.exitStatus() != QProcess::NormalExit ||
      p.exitCode() != 0)
    qWarning("%s %s: exit %d\n%s", qPrintable(program), qPrintable(args.join(' ')), p.exitCode(),
             p.readAllStandardError().constData());
  return p.readAllStandardOutput();
}

}  // namespace

class ReportsTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QString Path(const QString& name) const { return dir_.filePath(name); }

  // zxshell --console --script (answer ANSWER) ARGS applet.app
  void Shell(const QString& answer, const QStringList& args) {
    QVERIFY(zx::test::Put(Path(answer + ".script"), "answer " + answer.toUtf8() + "\n"));
    QProcess shell;
    shell.setProgram(ZXSHELL_PATH);
    shell.setArguments(QStringList{"--console", "--script", Path(answer + ".script")} + args +
                       QStringList{Path("applet.app")});
    shell.start();
    QVERIFY(shell.waitForFinished(zx::test::PatienceMs()));
    ZX_COMPARE_EXIT(shell, 0);
    QCOMPARE(shell.readAllStandardOutput(),
             QByteArray(answer == "ok" ? "1\n4\n9\nsaid so\n" : "1\n4\n9\n"));
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(zx::test::Put(Path("applet.zxs"), kSource));
    // zxasm leaves its line map beside the applet: the reports count the
    // lines of this source.
    Run(ZXASM_PATH, {Path("applet.zxs"), "-o", Path("applet.app")});
    QVERIFY(QFile::exists(Path("applet.zxmap")));
  }

  void callgrindAnnotateListsTheFunctionsAndTheirCalls() {
    Shell("cancel", {"--profile", Path("applet.callgrind")});
    const QString listing = QString::fromUtf8(
        Run("callgrind_annotate", {"--tree=caller", "--inclusive=yes", "--threshold=100",
                                   "--auto=no", Path("applet.callgrind")}));
    // Each function with who called it how often.
    auto calledBy = [&](const QString& callee, const QString& caller, int times) {
      QRegularExpression line("< [^\\n]*:" + QRegularExpression::escape(caller) + " \\(" +
                              QString::number(times) +
                              "x\\)[^\\n]*\\n([^\\n]*< [^\\n]*\\n)*[^\\n]*\\* +[^\\n]*" +
                              QRegularExpression::escape(callee) + "\\n");
      return line.match(listing).hasMatch();
    };
    QVERIFY2(calledBy("L0003", "(outermost)", 3), qPrintable(listing));
    QVERIFY2(calledBy("L0003", "L0016", 1), qPrintable(listing));
    QVERIFY2(calledBy("L0016", "(outermost)", 1), qPrintable(listing));
    QVERIFY2(calledBy("(builtins):putsl", "(outermost)", 3), qPrintable(listing));
    QVERIFY2(calledBy("(builtins):confirm", "(outermost)", 1), qPrintable(listing));
    // Every instruction run, counted once: the outermost code's 35 (the
    // loop's 9 three times), square's 7 four times, twice's 8 once.
    QVERIFY2(listing.contains(
                 QRegularExpression("\\n71 \\([^)]*\\) +[0-9,]+ \\([^)]*\\)  PROGRAM TOTALS")),
             qPrintable(listing));
  }

  void genhtmlReportsTheExactCounts() {
    Shell("cancel", {"--coverage", Path("cancel.info")});
    const QByteArray trace = zx::test::Slurp(Path("cancel.info"));
    QVERIFY2(trace.startsWith("TN:applet\nSF:" + QDir(dir_.path()).canonicalPath().toUtf8() +
                              "/applet.zxs\n") ||
                 trace.startsWith("TN:applet\nSF:" + Path("applet.zxs").toUtf8() + "\n"),
             trace.constData());
    QVERIFY2(trace.contains("FN:3,(outermost)\nFN:5,L0003\nFN:13,L0016\n"
                            "FNDA:1,(outermost)\nFNDA:4,L0003\nFNDA:1,L0016\nFNF:3\nFNH:3\n"),
             trace.constData());
    QVERIFY2(trace.contains("BRDA:30,0,0,2\nBRDA:30,0,1,1\nBRDA:36,0,0,1\nBRDA:36,0,1,0\n"
                            "BRF:4\nBRH:3\n"),
             trace.constData());
    QVERIFY2(trace.contains(kCancelledLines), trace.constData());
    const QByteArray summary = Run(
        "genhtml", {"--branch-coverage", "--output-directory", Path("html"), Path("cancel.info")});
    QVERIFY2(summary.contains("lines......: 91.4% (32 of 35 lines)"), summary.constData());
    QVERIFY2(summary.contains("functions..: 100.0% (3 of 3 functions)"), summary.constData());
    QVERIFY2(summary.contains("branches...: 75.0% (3 of 4 branches)"), summary.constData());
    QVERIFY(QFile::exists(Path("html/index.html")));
  }

  void lcovMergesTwoRuns() {
    Shell("cancel", {"--coverage", Path("one.info")});
    Shell("ok", {"--coverage", Path("two.info")});
    Run("lcov", {"--rc", "lcov_branch_coverage=1", "-a", Path("one.info"), "-a", Path("two.info"),
                 "-o", Path("both.info")});
    const QByteArray merged = zx::test::Slurp(Path("both.info"));
    QVERIFY2(merged.contains("BRDA:36,0,0,1\nBRDA:36,0,1,1\n"), merged.constData());
    QVERIFY2(merged.contains("DA:37,1\nDA:38,1\nDA:39,1\n"), merged.constData());
    QVERIFY2(merged.contains("FNDA:8,L0003\n"), merged.constData());
    QVERIFY2(merged.contains("LH:35\n"), merged.constData());
  }

  // Without a line map the lines are the disassembly's, written beside
  // the report under the applet's name.
  void withoutAMapTheDisassemblyIsTheSource() {
    QDir().mkpath(Path("bare"));
    Run(ZXASM_PATH, {Path("applet.zxs"), "-o", Path("bare/applet.app"), "--no-map"});
    QVERIFY(!QFile::exists(Path("bare/applet.zxmap")));
    QVERIFY(zx::test::Put(Path("cancel.script"), "answer cancel\n"));
    QProcess shell;
    shell.setProgram(ZXSHELL_PATH);
    shell.setArguments({"--console", "--script", Path("cancel.script"), "--coverage",
                        Path("out/bare.info"), Path("bare/applet.app")});
    QDir().mkpath(Path("out"));
    shell.start();
    QVERIFY(shell.waitForFinished(zx::test::PatienceMs()));
    ZX_COMPARE_EXIT(shell, 0);
    const QByteArray disassembly = zx::test::Slurp(Path("out/applet.zxdis"));
    QVERIFY2(disassembly.contains("L0003:\n    Link 1\n"), disassembly.constData());
    const QByteArray trace = zx::test::Slurp(Path("out/bare.info"));
    QVERIFY2(trace.contains("SF:" + Path("out/applet.zxdis").toUtf8() + "\n"), trace.constData());
    QVERIFY2(trace.contains("BRF:4\nBRH:3\n"), trace.constData());
    QVERIFY2(trace.contains("LH:32\n"), trace.constData());
  }

  // A file that cannot be made is a mistake of the command line; one that
  // cannot be written at the end says so.
  void filesThatCannotBeWritten() {
    QProcess shell;
    shell.setProgram(ZXSHELL_PATH);
    shell.setArguments({"--console", "--profile", Path("none/such/p.out"), Path("applet.app")});
    shell.start();
    QVERIFY(shell.waitForFinished(zx::test::PatienceMs()));
    ZX_COMPARE_EXIT(shell, 2);
    QVERIFY(shell.readAllStandardError().contains("cannot write profile '" +
                                                  Path("none/such/p.out").toUtf8() +
                                                  "': No such file or directory"));
    QProcess full;
    full.setProgram(ZXSHELL_PATH);
    QVERIFY(zx::test::Put(Path("cancel.script"), "answer cancel\n"));
    full.setArguments({"--console", "--script", Path("cancel.script"), "--coverage", "/dev/full",
                       Path("applet.app")});
    full.start();
    QVERIFY(full.waitForFinished(zx::test::PatienceMs()));
    QVERIFY(full.readAllStandardError().contains(
        "zxshell: cannot write coverage '/dev/full': No space left on device"));
  }
};

QTEST_GUILESS_MAIN(ReportsTest)
#include "reports_test.moc"

// The system builtins with real processes: exec starts a program of the
// device folder with hostile parameters reaching it byte for byte and no
// shell, in a clean signal state and its own folder, leaving no zombie;
// exec of an applet opens a new zxshell on the same device; runapptime
// hands a runnable command to a scheduler (the schedulers are stand-ins:
// no service manager or at daemon runs here, so each records what it was
// given, and the test then runs that as the scheduler would); recentdoc
// writes a list that GLib, the desktop's own reader, reads, and shells
// adding at once lose nothing; sleep and a synchronous wave end when the
// shell closes.
#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <ctime>
#include <memory>
#include <vector>

#include "applet_builder.h"
#include "child_exit.h"
#include "patience.h"
#include "process_harness.h"

using zx::Op;
using zx::test::AppletBuilder;
using zx::test::Put;
using zx::test::Slurp;
using zx::test::StartShell;
using zx::test::WaitForLog;

namespace {

QList<QByteArray> Words(const QByteArray& nulSeparated) {
  QList<QByteArray> words = nulSeparated.split('\0');
  if (!words.isEmpty() && words.last().isEmpty()) words.removeLast();
  return words;
}

QString Utf16(const QByteArray& bytes) {
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
}

// The processes whose parent is `pid`.
QStringList ChildrenOf(qint64 pid) {
  QStringList children;
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
    QFile status("/proc/" + entry + "/status");
    if (!status.open(QIODevice::ReadOnly)) continue;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
      if (line.startsWith("PPid:") && line.mid(5).trimmed().toLongLong() == pid) children << entry;
  }
  return children;
}

}  // namespace

class SystemProcessTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  int next_ = 0;

  // A fresh folder of the test.
  QString Folder() {
    QString path = dir_.filePath(QString("case%1").arg(next_++));
    QDir().mkpath(path);
    return path;
  }
  QString Write(const QString& folder, const QString& name, const AppletBuilder& applet) {
    return zx::test::AppletFiles::WriteAt(folder + "/" + name, applet);
  }
  static QProcessEnvironment Env() {
    QProcessEnvironment env = zx::test::OffscreenEnvironment();
    env.remove("ZXSHELL");
    return env;
  }
  // An applet that stays (a timer runs, and it waits for events) after `body`.
  static AppletBuilder& Stay(AppletBuilder& applet) {
    applet.Int(1).Int(100000).CallAndDrop("settimer");
    uint16_t loop = applet.here();
    return applet.Int(1).CallAndDrop("event").Jmp(loop);
  }

 private slots:
  void initTestCase() { QVERIFY(dir_.isValid()); }

  void execPassesParametersByteForByteAndNoShell() {
    QString root = Folder();
    QVERIFY(QDir(root).mkpath("bin"));
    // The program: its arguments, each ended by a zero byte; its signal
    // state; where it ran. The last file appears whole, when all is written.
    QVERIFY(Put(root + "/bin/record",
                "#!/bin/sh\n"
                // Read by the shell's builtins: a child (grep) reading
                // the shell's status could catch it with every signal
                // blocked, as it is while it starts and waits for a child.
                "while read -r line; do case $line in SigBlk:*|SigIgn:*) "
                "printf '%s\\n' \"$line\";; esac; done < /proc/$$/status > signals.txt\n"
                "pwd > folder.txt\n"
                "printf '%s\\0' \"$@\" > args.tmp && mv args.tmp args.out\n",
                true));
    std::u16string params =
        u"plain \"two words\" $(touch pwned) ;touch\npwned2 `touch pwned3` 'single' "
        u"\"a\\\"b\" back\\slash \"\" \u00fcn\u00ef|&>x";
    AppletBuilder applet;
    applet.Str(u"open").Str(u"\\BIN\\record").Str(params).Call("exec").PrintTop();
    applet.Str(u"launched").CallAndDrop("debugout");
    Stay(applet);
    QProcess shell;
    StartShell(shell, {"--console", "--root", root, Write(root, "exec.app", applet)}, Env());
    QByteArray log;
    QVERIFY(WaitForLog(shell, "launched", &log));
    QTRY_VERIFY2(QFile::exists(root + "/bin/args.out"), log.constData());
    QList<QByteArray> expected = {
        "plain",          "two words",   "$(touch", "pwned)",
        ";touch\npwned2", "`touch",      "pwned3`", "'single'",
        "a\"b",           "back\\slash", "",        "\xC3\xBCn\xC3\xAF|&>x"};
    QCOMPARE(Words(Slurp(root + "/bin/args.out")), expected);
    for (const QString& folder : {root, root + "/bin", QDir::currentPath()})
      for (const char* name : {"pwned", "pwned2", "pwned3", "x"})
        QVERIFY2(!QFile::exists(folder + "/" + name), qPrintable(folder + "/" + name));
    QCOMPARE(Slurp(root + "/bin/folder.txt").trimmed(),
             QDir(root + "/bin").canonicalPath().toUtf8());
    QCOMPARE(Slurp(root + "/bin/signals.txt"),
             QByteArray("SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n"));
    QVERIFY(log.contains("exec: \"open\" \"\\\\BIN\\\\record\""));
    // The shell is nobody's parent: the launch left no zombie.
    QCOMPARE(ChildrenOf(shell.processId()), QStringList());
    zx::test::SignalClosesShell(shell);
    QCOMPARE(shell.readAllStandardOutput(), QByteArray("1\n"));
  }

  // Documents go to the desktop's opener (a stand-in here: no desktop runs),
  // and so does a file marked executable that is no program. The two
  // openers may run at once: each writes a file of its own.
  void execOpensDocumentsWithTheDesktopsOpener() {
    QString root = Folder(), stubs = Folder();
    QVERIFY(Put(stubs + "/xdg-open",
                "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"${0%/*}/tmp.$$\"\n"
                "mv \"${0%/*}/tmp.$$\" \"${0%/*}/open.$$\"\n",
                true));
    QVERIFY(Put(root + "/letter.txt", "Dear ..."));
    QVERIFY(Put(root + "/marked.txt", "no program, though marked as one", true));
    AppletBuilder applet;
    applet.Str(u"open").Str(u"LETTER.TXT").Str(u"ignored").Call("exec").PrintTop();
    applet.Str(u"").Str(u"marked.txt").Str(u"").Call("exec").PrintTop().Op(Op::Halt);
    QProcessEnvironment env = Env();
    env.insert("PATH", stubs + ":/usr/bin:/bin");
    QProcess shell;
    StartShell(shell, {"--console", "--root", root, Write(root, "open.app", applet)}, env);
    QVERIFY(shell.waitForFinished(20000));
    QCOMPARE(shell.readAllStandardOutput(), QByteArray("1\n1\n"));
    QStringList opened;
    QTRY_VERIFY((opened = QDir(stubs).entryList({"open.[0-9]*"}, QDir::Files)).size() >= 2);
    QSet<QByteArray> files;
    for (const QString& name : opened) files << Slurp(stubs + "/" + name);
    QByteArray canonical = QDir(root).canonicalPath().toUtf8();
    QCOMPARE(files, (QSet<QByteArray>{canonical + "/letter.txt" + '\0',
                                      canonical + "/marked.txt" + '\0'}));
  }

  void execOfAnAppletOpensAShellOnTheSameDevice_data() {
    QTest::addColumn<bool>("console");
    QTest::newRow("console") << true;
    QTest::newRow("window") << false;
  }
  void execOfAnAppletOpensAShellOnTheSameDevice() {
    QFETCH(bool, console);
    QString root = Folder();
    QString registry = root + "/../registry" + QString::number(next_) + ".db";
    // The child reads what the parent stored in the registry and writes it
    // to a file of the device folder, then quits.
    AppletBuilder child;
    child.Str(u"from.tmp").Int(1).Str(u"Software\\Zx").Str(u"Note").Call("regrstr").Int(2);
    // MoveFile takes the new name first.
    child.CallAndDrop("WriteFile").Str(u"from.txt").Str(u"from.tmp").CallAndDrop("MoveFile");
    child.CallAndDrop("quit").Forever();
    QVERIFY(QDir(root).mkpath("apps"));
    Write(root + "/apps", "child.app", child);
    AppletBuilder parent;
    parent.Int(1).Str(u"Software\\Zx").Str(u"Note").Str(u"the parent's note");
    parent.CallAndDrop("regwstr");
    parent.Str(u"").Str(u"apps\\child.app").Str(u"").Call("exec").PrintTop();
    parent.Str(u"launched").CallAndDrop("debugout");
    Stay(parent);
    QProcess shell;
    QStringList args = {"--root", root, "--registry", registry, Write(root, "parent.app", parent)};
    if (console) args.prepend("--console");
    StartShell(shell, args, Env());
    QByteArray log;
    QVERIFY(WaitForLog(shell, "launched", &log));
    QTRY_VERIFY2(QFile::exists(root + "/from.txt"), log.constData());
    QCOMPARE(Utf16(Slurp(root + "/from.txt")), QString("the parent's note"));
    zx::test::SignalClosesShell(shell);
  }

  void runAppTimeHandsARunnableCommandToAScheduler_data() {
    QTest::addColumn<int>("timerExit");
    QTest::newRow("user timer") << 0;
    QTest::newRow("at, the timer refused") << 1;
  }
  void runAppTimeHandsARunnableCommandToAScheduler() {
    QFETCH(int, timerExit);
    time_t now = std::time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    if (local.tm_mon == 11 && local.tm_mday == 31 && local.tm_hour == 23 && local.tm_min == 59)
      QSKIP("the last minute of the year has come");
    QString root = Folder(), stubs = Folder();
    QVERIFY(Put(stubs + "/systemd-run",
                "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"${0%/*}/timer.args\"\n"
                "[ " +
                    QByteArray::number(timerExit) +
                    " = 0 ] || { echo 'Failed to connect to bus' >&2; exit 1; }\n",
                true));
    QVERIFY(Put(stubs + "/at",
                "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"${0%/*}/at.args\"\n"
                "/bin/cat > \"${0%/*}/at.job\"\necho 'job 1 at somewhen' >&2\n",
                true));
    // The scheduled applet, in a folder whose name a shell would misread.
    QString odd = "it's $(x) \"q\" `y`";
    QVERIFY(QDir(root).mkpath(odd));
    AppletBuilder later;
    later.Print(u"the scheduled applet ran").Op(Op::Halt);
    Write(root + "/" + odd, "later.app", later);
    AppletBuilder applet;
    applet.Str(u"\\" + odd.toStdU16String() + u"\\later.app").Int(12).Int(31).Int(23).Int(59);
    applet.Call("runapptime").PrintTop().Op(Op::Halt);
    QProcessEnvironment env = Env();
    env.insert("PATH", stubs);
    QProcess shell;
    StartShell(shell, {"--console", "--root", root, Write(root, "schedule.app", applet)}, env);
    QVERIFY(shell.waitForFinished(20000));
    QByteArray log = shell.readAllStandardError();
    QCOMPARE(shell.readAllStandardOutput(), QByteArray("1\n"));
    ZX_COMPARE_EXIT(shell, 0);

    QList<QByteArray> timer = Words(Slurp(stubs + "/timer.args"));
    QVERIFY2(timer.size() > 8, log.constData());
    QCOMPARE(timer.mid(0, 3), (QList<QByteArray>{"--user", "--quiet", "--collect"}));
    QByteArray calendar =
        "--on-calendar=" + QByteArray::number(local.tm_year + 1900) + "-12-31 23:59:";
    QVERIFY2(timer[3].startsWith(calendar) && timer[3].size() == calendar.size() + 2,
             timer[3].constData());
    QStringList command;
    for (const QByteArray& w : timer.mid(timer.indexOf("--") + 1)) command << QString::fromUtf8(w);
    QProcess started;
    if (timerExit == 0) {
      QVERIFY(log.contains("-> 1 (systemd-run)"));
      // As the service manager would start it.
      started.start(command[0], command.mid(1));
    } else {
      QVERIFY(log.contains("-> 1 (at)"));
      QList<QByteArray> at = Words(Slurp(stubs + "/at.args"));
      QCOMPARE(at.size(), 2);
      QCOMPARE(at[0], QByteArray("-t"));
      QCOMPARE(at[1].left(12), QByteArray::number(local.tm_year + 1900) + "12312359");
      // As at would run its job: with the shell, which must find the
      // very same command in it.
      started.start("/bin/sh", {stubs + "/at.job"});
    }
    QVERIFY(started.waitForFinished(20000));
    QCOMPARE(started.readAllStandardOutput(), QByteArray("the scheduled applet ran\n"));
    ZX_COMPARE_EXIT(started, 0);

    // No scheduler at all: 0.
    env.insert("PATH", Folder());
    QProcess alone;
    StartShell(alone, {"--console", "--root", root, Write(root, "schedule.app", applet)}, env);
    QVERIFY(alone.waitForFinished(20000));
    QCOMPARE(alone.readAllStandardOutput(), QByteArray("0\n"));
  }

  void recentDocWritesAListTheDesktopReads() {
    QString root = Folder(), data = Folder() + "/data/deeper";
    QVERIFY(Put(root + "/a.txt", "a") && QDir(root).mkpath("sub") &&
            Put(root + "/sub/b b.txt", "b") && Put(root + "/c.txt", "c"));
    QString list = data + "/recently-used.xbel";
    QByteArray rootPath = QDir(root).canonicalPath().toUtf8();
    auto uri = [&](const char* relative) {
      gchar* u = g_filename_to_uri((rootPath + "/" + relative).constData(), nullptr, nullptr);
      QByteArray result(u);
      g_free(u);
      return result;
    };
    auto run = [&](std::vector<std::u16string> paths) {
      AppletBuilder applet;
      for (const std::u16string& p : paths) applet.Str(p).CallAndDrop("recentdoc");
      applet.Op(Op::Halt);
      QProcessEnvironment env = Env();
      env.insert("XDG_DATA_HOME", QDir(data).absolutePath());
      QProcess shell;
      StartShell(shell, {"--console", "--root", root, Write(root, "recent.app", applet)}, env);
      shell.waitForFinished(20000);
      return shell.readAllStandardError();
    };
    auto load = [&](GBookmarkFile* file) {
      GError* error = nullptr;
      bool ok = g_bookmark_file_load_from_file(file, list.toUtf8().constData(), &error);
      if (error) qWarning("%s", error->message), g_error_free(error);
      return ok;
    };
    auto uses = [&](GBookmarkFile* file, const QByteArray& u, const char* app) {
      guint count = 0;
      if (!g_bookmark_file_get_application_info(file, u.constData(), app, nullptr, &count, nullptr,
                                                nullptr))
        return -1;
      return static_cast<int>(count);
    };

    // A new list (its folders made), then the same file again by another
    // spelling, a file in a folder with a blank, and what is no file.
    QByteArray log = run({u"a.txt", u"\\sub\\b b.txt", u"\\A.TXT", u"missing.txt", u"..\\x"});
    QVERIFY2(log.contains("recentdoc: \"a.txt\" -> added"), log.constData());
    QVERIFY(log.contains("recentdoc: \"missing.txt\" -> no such file"));
    QVERIFY(log.contains("recentdoc: \"..\\\\x\" -> outside the device folder"));
    GBookmarkFile* file = g_bookmark_file_new();
    QVERIFY(load(file));
    QCOMPARE(g_bookmark_file_get_size(file), 2);
    QCOMPARE(uses(file, uri("a.txt"), "zxshell"), 2);
    QCOMPARE(uses(file, uri("sub/b b.txt"), "zxshell"), 1);
    gchar* mime = g_bookmark_file_get_mime_type(file, uri("a.txt").constData(), nullptr);
    QCOMPARE(QByteArray(mime), QByteArray("text/plain"));
    g_free(mime);
    g_bookmark_file_free(file);

    // A list GLib wrote, with another program's bookmarks: they stay; ours
    // joins the bookmark of the same file.
    file = g_bookmark_file_new();
    g_bookmark_file_add_application(file, uri("c.txt").constData(), "other", "other %u");
    g_bookmark_file_add_application(file, uri("c.txt").constData(), "other", "other %u");
    g_bookmark_file_add_application(file, "file:///elsewhere/d.txt", "other", "other %u");
    g_bookmark_file_set_mime_type(file, "file:///elsewhere/d.txt", "text/plain");
    g_bookmark_file_set_mime_type(file, uri("c.txt").constData(), "text/plain");
    QVERIFY(g_bookmark_file_to_file(file, list.toUtf8().constData(), nullptr));
    g_bookmark_file_free(file);
    run({u"c.txt", u"a.txt"});
    file = g_bookmark_file_new();
    QVERIFY(load(file));
    QCOMPARE(g_bookmark_file_get_size(file), 3);
    QCOMPARE(uses(file, uri("c.txt"), "other"), 2);
    QCOMPARE(uses(file, uri("c.txt"), "zxshell"), 1);
    QCOMPARE(uses(file, "file:///elsewhere/d.txt", "other"), 1);
    QCOMPARE(uses(file, uri("a.txt"), "zxshell"), 1);
    g_bookmark_file_free(file);

    // A file that is no list is left as it is.
    QVERIFY(Put(list, "<not a list"));
    log = run({u"a.txt"});
    QCOMPARE(Slurp(list), QByteArray("<not a list"));
    QVERIFY2(log.contains("no list of bookmarks; it is left as it is"), log.constData());
    QCOMPARE(QDir(data).entryList(QDir::Files | QDir::Hidden), QStringList{"recently-used.xbel"});
  }

  // Shells adding at once each wait for the lock of the list and add to
  // the list the others left: no file is lost, no use is counted twice.
  void recentDocFromShellsAtOnceLosesNothing() {
    QString root = Folder(), data = Folder();
    QString list = data + "/recently-used.xbel";
    constexpr int kShells = 4, kFiles = 6;
    QProcessEnvironment env = Env();
    env.insert("XDG_DATA_HOME", data);
    QVERIFY(Put(root + "/common.txt", "c"));
    std::vector<std::unique_ptr<QProcess>> shells;
    for (int s = 0; s < kShells; ++s) {
      AppletBuilder applet;
      for (int f = 0; f < kFiles; ++f) {
        QString name = QString("s%1-%2.txt").arg(s).arg(f);
        QVERIFY(Put(root + "/" + name, "x"));
        applet.Str(name.toStdU16String()).CallAndDrop("recentdoc");
        applet.Str(u"common.txt").CallAndDrop("recentdoc");
      }
      applet.Op(Op::Halt);
      shells.push_back(std::make_unique<QProcess>());
      StartShell(*shells.back(),
                 {"--console", "--root", root, Write(root, QString("s%1.app").arg(s), applet)},
                 env);
    }
    for (std::unique_ptr<QProcess>& shell : shells) {
      QVERIFY(shell->waitForFinished(60000));
      QByteArray log = shell->readAllStandardError();
      QVERIFY2(log.count("-> added\n") == 2 * kFiles, log.constData());
    }
    GBookmarkFile* file = g_bookmark_file_new();
    GError* error = nullptr;
    bool read = g_bookmark_file_load_from_file(file, list.toUtf8().constData(), &error);
    if (error) qWarning("%s", error->message), g_error_free(error);
    if (!read) g_bookmark_file_free(file);
    QVERIFY(read);
    QByteArray rootPath = QDir(root).canonicalPath().toUtf8();
    auto uses = [&](const QString& name) {
      gchar* uri =
          g_filename_to_uri((rootPath + "/" + name.toUtf8()).constData(), nullptr, nullptr);
      guint count = 0;
      bool held = g_bookmark_file_get_application_info(file, uri, "zxshell", nullptr, &count,
                                                       nullptr, nullptr);
      g_free(uri);
      return held ? static_cast<int>(count) : -1;
    };
    int size = g_bookmark_file_get_size(file);
    int common = uses("common.txt");
    bool every = true;
    for (int s = 0; s < kShells; ++s)
      for (int f = 0; f < kFiles; ++f)
        every = every && uses(QString("s%1-%2.txt").arg(s).arg(f)) == 1;
    g_bookmark_file_free(file);
    QCOMPARE(size, kShells * kFiles + 1);
    QCOMPARE(common, kShells * kFiles);
    QVERIFY(every);
    QCOMPARE(QDir(data).entryList(QDir::Files | QDir::Hidden), QStringList{"recently-used.xbel"});
  }

  void waitsEndWhenTheShellCloses_data() {
    QTest::addColumn<bool>("console");
    QTest::addColumn<QString>("wait");
    for (bool console : {true, false})
      for (const char* wait : {"sleep forever", "sleep long", "wave", "wave nostop"})
        QTest::newRow(qPrintable(QString(console ? "console " : "window ") + wait))
            << console << QString(wait);
  }
  void waitsEndWhenTheShellCloses() {
    QFETCH(bool, console);
    QFETCH(QString, wait);
    QString root = Folder();
    QVERIFY(QFile::copy(QString(ZX_TESTS_DIR) + "/applets/system/fixtures/long.wav",
                        root + "/long.wav"));
    AppletBuilder applet;
    applet.Str(u"waiting").CallAndDrop("debugout");
    if (wait == "sleep forever") applet.Int(-1).CallAndDrop("sleep");
    if (wait == "sleep long") applet.Int(100000000).CallAndDrop("sleep");
    if (wait.startsWith("wave"))
      applet.Str(u"long.wav").Int(wait == "wave" ? 0 : 3).CallAndDrop("wave");
    applet.Str(u"returned").CallAndDrop("debugout").Forever();
    QProcess shell;
    QStringList args = {"--root", root, Write(root, "wait.app", applet)};
    if (console) args.prepend("--console");
    StartShell(shell, args, Env());
    QByteArray log;
    QVERIFY(WaitForLog(shell, "waiting", &log));
    if (wait.startsWith("wave")) QVERIFY(WaitForLog(shell, "sound: long.wav mode", &log));
    zx::test::SignalClosesShell(shell);
    log += shell.readAllStandardError();
    QVERIFY2(!log.contains("returned"), log.constData());
  }
};

QTEST_GUILESS_MAIN(SystemProcessTest)
#include "system_process_test.moc"

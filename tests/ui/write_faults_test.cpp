// zxshell as a process against failing system calls: write(), send() and
// fsync() interposed (tests/faults/write_faults.cpp) for the device folder
// and the serial connection alone. Interrupted and short writes lose
// nothing: the results and the files are those of an undisturbed run. A
// full disk and a failing device are reported through each builtin's
// result, never as success, and leave no temporary file behind.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QTest>
#include <string>
#include <string_view>
#include <vector>

#include "applet_builder.h"
#include "child_exit.h"
#include "process_harness.h"

using zx::Op;
using zx::test::AppletBuilder;

namespace {

QByteArray Get(const QString& path) {
  return zx::test::Slurp(path, "<missing>");
}

// zxshell --console --debug-log - ARGS with the interposed calls in MODE
// ("" for none) on descriptors whose target contains `where`.
pid_t Start(const QStringList& args, const QString& mode, const QString& where,
            const QString& outPath, const QString& errPath, long long after = 0) {
  std::vector<std::string> env;
  for (std::string& line : zx::test::EnvironmentLines())
    if (mode.isEmpty() || line.rfind("ASAN_OPTIONS=", 0) != 0) env.push_back(std::move(line));
  if (!mode.isEmpty()) {
    env.push_back(std::string("LD_PRELOAD=") + ZX_WRITE_FAULTS_PATH);
    env.push_back("ZX_WRITE_FAULT=" + mode.toStdString());
    env.push_back("ZX_WRITE_FAULT_PATH=" + where.toStdString());
    env.push_back("ZX_WRITE_FAULT_AFTER=" + std::to_string(after));
    // The sanitizers' runtime would want to come first; the shim needs
    // nothing of it.
    const char* asan = getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0");
  }
  return zx::test::SpawnConsole(args, outPath, errPath, std::move(env), [] {});
}

}  // namespace

class WriteFaultsTest : public QObject {
  Q_OBJECT

 private:
  zx::test::AppletFiles dir_;
  int next_ = 0;  // for the device folders

  zx::test::ConsoleRun RunShell(const QStringList& args, const QString& mode, const QString& where,
                                long long after = 0) {
    QString out = dir_.filePath("out.txt"), err = dir_.filePath("err.txt");
    return zx::test::WaitForConsole(Start(args, mode, where, out, err, after), out, err);
  }

  // A device folder holding a source file for the copy.
  QString Device() {
    QString device = dir_.filePath(QString("device%1").arg(next_++));
    QDir().mkpath(device);
    QByteArray source;
    for (int i = 0; i < 20000; ++i) source.append(char('a' + i % 26));
    zx::test::Put(device + "/source.txt", source);
    return device;
  }

  // Writes through every way the files subsystem has: a whole file, a copy,
  // a file open by number (with a flush), each result printed.
  static AppletBuilder FileWriter() {
    std::u16string text;
    for (int i = 0; i < 1500; ++i) text += char16_t(u'A' + i % 26);
    AppletBuilder applet;
    applet.Str(u"whole.txt").Str(text).Int(2).Call("WriteFile").PrintTop();
    applet.Str(u"copy.txt").Str(u"source.txt").Int(0).Call("CopyFile").PrintTop();
    applet.Str(u"handle.txt").Int(0).Call("fileopen").PrintTop();
    applet.Int(0).Str(text).Int(3000).CallAndDrop("filewrite");
    applet.Int(0).CallAndDrop("fileflush");
    applet.Int(0).Call("filegetlen").PrintTop();
    applet.Int(0).CallAndDrop("fileclose");
    applet.Print(u"done").Op(Op::Halt);
    return applet;
  }

  static QStringList Listing(const QString& device) {
    QStringList names = QDir(device).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    return names;
  }

 private slots:
  void initTestCase() { QVERIFY(dir_.isValid()); }

  void interruptedAndShortWritesLoseNothing_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("EINTR") << "eintr";
    QTest::newRow("short writes") << "short";
  }
  void interruptedAndShortWritesLoseNothing() {
    QFETCH(QString, mode);
    QString applet = dir_.Write(FileWriter());
    QString calm = Device(), faulty = Device();
    zx::test::ConsoleRun expected = RunShell({"--root", calm, applet}, "", "");
    ZX_COMPARE_EXIT(expected.status, expected.err, 0);
    QVERIFY2(expected.out.endsWith("done\n"), expected.out.constData());
    zx::test::ConsoleRun run = RunShell({"--root", faulty, applet}, mode, faulty);
    ZX_COMPARE_EXIT(run.status, run.err, 0);
    QCOMPARE(run.out, expected.out);
    QCOMPARE(Listing(faulty), Listing(calm));
    for (const QString& name : Listing(calm))
      QVERIFY2(Get(faulty + "/" + name) == Get(calm + "/" + name), qPrintable(name));
  }

  void failingWritesAreReported_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<long long>("after");
    QTest::newRow("full disk at once") << "enospc" << 0LL;
    QTest::newRow("full disk within the first file") << "enospc" << 1000LL;
    QTest::newRow("full disk within the copy") << "enospc" << 9000LL;
    QTest::newRow("device error at once") << "eio" << 0LL;
    QTest::newRow("device error within the copy") << "eio" << 9000LL;
  }
  void failingWritesAreReported() {
    QFETCH(QString, mode);
    QFETCH(long long, after);
    QString applet = dir_.Write(FileWriter());
    QString device = Device();
    zx::test::ConsoleRun run = RunShell({"--root", device, applet}, mode, device, after);
    ZX_COMPARE_EXIT(run.status, run.err, 0);
    QList<QByteArray> lines = run.out.split('\n');
    QVERIFY2(lines.size() >= 5, run.out.constData());
    // WriteFile and CopyFile: 0 is failure; filewrite (no result) says so
    // in the debug output, and the file holds fewer bytes than asked.
    bool wholeFits = after >= 3000;
    QCOMPARE(lines[0], QByteArray(wholeFits ? "1" : "0"));
    QCOMPARE(lines[1], QByteArray("0"));
    QCOMPARE(lines[2], QByteArray("0"));  // the number of the opened file
    QVERIFY2(lines[3].toInt() < 3000, lines[3].constData());
    QVERIFY2(run.err.contains("filewrite: "), run.err.constData());
    QCOMPARE(lines[4], QByteArray("done"));
    // The failed copy left neither the copy nor its temporary file.
    QStringList left = Listing(device);
    QCOMPARE(left, (QStringList{"handle.txt", "source.txt", "whole.txt"}));
  }

  // The serial port over TCP: every byte sersend gives reaches the other
  // end although each send is interrupted once.
  void serialSendsSurviveInterruptions() {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(listener >= 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    QCOMPARE(::listen(listener, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    QString port = QString::number(ntohs(address.sin_port));

    QByteArray sent;
    AppletBuilder applet;
    applet.Int(9600).Str(u"8N1N").Int(0).CallAndDrop("seropen");
    for (int i = 0; i < 200; ++i) {
      char c = char('0' + i % 64);
      sent.append(c);
      applet.Int(c).CallAndDrop("sersend");
    }
    applet.CallAndDrop("serclose").Print(u"done").Op(Op::Halt);
    QString out = dir_.filePath("serial-out.txt"), err = dir_.filePath("serial-err.txt");
    pid_t pid = Start({"--serial", "COM1:=tcp:127.0.0.1:" + port, dir_.Write(applet)}, "eintr",
                      "socket:", out, err);
    pollfd ready{listener, POLLIN, 0};
    QVERIFY2(::poll(&ready, 1, 20000) == 1, Get(err).constData());
    int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    QVERIFY(peer >= 0);
    QByteArray received;
    char buffer[256];
    for (ssize_t n; (n = ::read(peer, buffer, sizeof buffer)) > 0;) received.append(buffer, n);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(peer);
    ::close(listener);
    ZX_COMPARE_EXIT(status, Get(err), 0);
    QCOMPARE(Get(out), QByteArray("done\n"));
    QCOMPARE(received, sent);
  }
};

QTEST_GUILESS_MAIN(WriteFaultsTest)
#include "write_faults_test.moc"

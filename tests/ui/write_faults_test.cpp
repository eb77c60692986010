// zxshell as a process against failing system calls: write(), send() and
// fsync() interposed (tests/faults/write_faults.cpp) for the device folder
// and the serial connection alone. Interrupted and short writes lose
// nothing: the results and the files are those of an undisturbed run. A
// full disk and a failing device are reported through each builtin's
// result, never as success, and leave no temporary file behind.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <string>
#include <string_view>
#include <vector>

#include "applet_builder.h"
#include "child_exit.h"

using zx::Op;
using zx::test::AppletBuilder;

namespace {

QByteArray Get(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool Put(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

struct Run {
  int status = 0;
  QByteArray out, err;
};

// zxshell --console --debug-log - ARGS with the interposed calls in MODE
// ("" for none) on descriptors whose target contains `where`.
pid_t Start(const QStringList& args, const QString& mode, const QString& where,
            const QString& outPath, const QString& errPath, long long after = 0) {
  std::vector<std::string> words{ZXSHELL_PATH, "--console", "--debug-log", "-"};
  for (const QString& a : args) words.push_back(a.toStdString());
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (mode.isEmpty() || std::string_view(*e).rfind("ASAN_OPTIONS=", 0) != 0) env.emplace_back(*e);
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
  std::vector<char*> argv, envp;
  for (std::string& w : words) argv.push_back(w.data());
  for (std::string& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  int outFd =
      ::open(outPath.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int errFd =
      ::open(errPath.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int inFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(inFd, 0);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    ::execve(ZXSHELL_PATH, argv.data(), envp.data());
    ::_exit(127);
  }
  for (int fd : {inFd, outFd, errFd}) ::close(fd);
  return pid;
}

}  // namespace

class WriteFaultsTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  int next_ = 0;

  Run RunShell(const QStringList& args, const QString& mode, const QString& where,
               long long after = 0) {
    QString out = dir_.filePath("out.txt"), err = dir_.filePath("err.txt");
    pid_t pid = Start(args, mode, where, out, err, after);
    Run run;
    ::waitpid(pid, &run.status, 0);
    run.out = Get(out);
    run.err = Get(err);
    return run;
  }

  QString Applet(const AppletBuilder& applet) {
    QString path = dir_.filePath(QString("applet%1.app").arg(next_++));
    if (!applet.Write(path)) qFatal("cannot write %s", qPrintable(path));
    return path;
  }

  // A device folder holding a source file for the copy.
  QString Device() {
    QString device = dir_.filePath(QString("device%1").arg(next_++));
    QDir().mkpath(device);
    QByteArray source;
    for (int i = 0; i < 20000; ++i) source.append(char('a' + i % 26));
    Put(device + "/source.txt", source);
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
    QString applet = Applet(FileWriter());
    QString calm = Device(), faulty = Device();
    Run expected = RunShell({"--root", calm, applet}, "", "");
    ZX_COMPARE_EXIT(expected.status, expected.err, 0);
    QVERIFY2(expected.out.endsWith("done\n"), expected.out.constData());
    Run run = RunShell({"--root", faulty, applet}, mode, faulty);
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
    QString applet = Applet(FileWriter());
    QString device = Device();
    Run run = RunShell({"--root", device, applet}, mode, device, after);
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
    pid_t pid = Start({"--serial", "COM1:=tcp:127.0.0.1:" + port, Applet(applet)}, "eintr",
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

// The serial port in the whole shell: the failure boxes in a window (no
// owner, the main window shown first, closed by the stop), the port held
// from the open to the shell's end in a window, and zxshell as a process
// that a signal ends in time whatever the applet does with its port.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "../unit/serial_peers.h"
#include "applet_builder.h"
#include "child_exit.h"
#include "patience.h"
#include "process_harness.h"
#include "shell_harness.h"

using namespace zx;
using namespace zx::test;

namespace {

// Another program can have the device to itself: nobody holds it.
bool Free(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  return fd.valid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
}

// seropenex(port, 9600, settings, 0), its result left on the stack.
AppletBuilder& OpenPort(AppletBuilder& applet, const std::u16string& port,
                        const std::u16string& settings = u"8N1N") {
  return applet.Str(port).Int(9600).Str(settings).Int(0).Call("seropenex");
}

}  // namespace

class SerialShellTest : public QObject {
  Q_OBJECT

 private:
  AppletFiles dir_;

  Options With(const QString& applet, std::vector<std::pair<std::string, std::string>> serial) {
    Options o;
    o.applet = applet.toStdString();
    o.serial = std::move(serial);
    return o;
  }

 private slots:
  void initTestCase() { QVERIFY(dir_.isValid()); }

  // The box of a failed open belongs to no window; the main window is shown
  // first. Only OK closes it, and the applet then has its 0.
  void failureBoxHasNoOwner() {
    AppletBuilder applet;
    OpenPort(applet, u"COM1:").PrintTop().Op(Op::Halt);
    Shell shell(With(dir_.Write(applet), {{"COM1:", dir_.filePath("ttyNone").toStdString()}}));
    QVERIFY(shell.prepared);
    shell.window().hide();
    QString title, text;
    QWidget* owner = &shell.window();
    bool windowShown = false;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon{};
    Dialogs dialogs;
    dialogs.Then(IsBox, [&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      title = box->windowTitle();
      text = box->text();
      owner = box->parentWidget();
      buttons = box->standardButtons();
      icon = box->icon();
      windowShown = shell.window().isVisible();
      QCOMPARE(shell.ui().serial().box(), box);
      box->button(QMessageBox::Ok)->click();
    });
    QVERIFY(!shell.host.CheckAndStartApplet());
    QTRY_VERIFY(dialogs.done());
    QTRY_COMPARE(ConsoleText(shell), std::string("0\r\n"));
    QCOMPARE(title, QString("Zendrix Error"));
    QCOMPARE(text, QString("Unable to open serial port"));
    QVERIFY(owner == nullptr);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(icon, QMessageBox::NoIcon);
    QVERIFY(windowShown);
    QVERIFY(!shell.ui().serial().box());
  }

  // A close while the box is open ends the box and the run.
  void failureBoxEndsWithTheRun() {
    AppletBuilder applet;
    OpenPort(applet, u"COM1:").PrintTop().Forever();
    Shell shell(With(dir_.Write(applet), {{"COM1:", dir_.filePath("ttyNone").toStdString()}}));
    QPointer<QWidget> box;
    Dialogs dialogs;
    dialogs.Then(IsBox, [&](QWidget* w) {
      box = w;
      shell.host.Interrupt();  // as SIGTERM does
    });
    QVERIFY(!shell.host.CheckAndStartApplet());
    QTRY_VERIFY(dialogs.done());
    QTRY_VERIFY(shell.host.ended());
    QVERIFY(!box || !box->isVisible());
    QCOMPARE(shell.host.Finish(shell.host.quitCode()), 0);
    QVERIFY(!shell.host.appletThreadJoinable());
  }

  // In a window the shell outlives the applet, and so does the port: held
  // and receiving after Halt, free once the shell has gone.
  void portStaysOpenUntilTheShellEnds() {
    Pty pty;
    QVERIFY(pty.ok());
    AppletBuilder applet;
    OpenPort(applet, u"COM2:").PrintTop();
    applet.Int('h').CallAndDrop("sersend").Int('i').CallAndDrop("sersend").Op(Op::Halt);
    {
      Shell shell(With(dir_.Write(applet), {{"COM2:", pty.path}}));
      QVERIFY(!shell.host.CheckAndStartApplet());
      QCOMPARE(QString::fromStdString(ReadBytes(pty.master.get(), 2)), QString("hi"));
      QTRY_COMPARE(ConsoleText(shell), std::string("1\r\n"));
      QTRY_VERIFY(!shell.host.vm().insideInterpreter());
      QVERIFY(!shell.host.ended());
      QVERIFY(!Free(pty.path));
      QVERIFY(WriteAll(pty.master.get(), "still listening"));
      SerialPort& port = shell.host.services().serial.port;
      QTRY_COMPARE(port.received(), uint64_t{15});
      QVERIFY(port.receiving());
    }
    QVERIFY(Free(pty.path));
  }

  // The terminal of examples/: a typed line goes out with CR, what came
  // back is shown on the next (empty) line, "~." closes and ends.
  void terminalExample() {
    QFile source(QString(__FILE__).section('/', 0, -3) + "/../examples/serial_terminal.zxs");
    QVERIFY(source.open(QIODevice::ReadOnly));
    QString applet = dir_.filePath("terminal.app");
    QVERIFY(WriteAssembled(applet, source.readAll().toStdString()));
    Pty pty;
    QVERIFY(pty.ok());
    QProcess shell;
    StartShell(shell, {"--console", "--serial", QString("COM1:=%1").arg(pty.path.c_str()), applet});
    shell.write("hello\n");
    QVERIFY(shell.waitForBytesWritten());
    QCOMPARE(QString::fromStdString(ReadBytes(pty.master.get(), 6)), QString("hello\r"));
    QVERIFY(WriteAll(pty.master.get(), "world\r\n"));
    // An empty line shows what came; until it has come, one more.
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (!out.contains("world\n")) {
      QVERIFY2(clock.elapsed() < 10000, out.constData());
      shell.write("\n");
      shell.waitForBytesWritten();
      shell.waitForReadyRead(100);
      out += shell.readAllStandardOutput();
    }
    shell.write("~.\n");
    QVERIFY(shell.waitForFinished(5000));
    out += shell.readAllStandardOutput();
    ZX_COMPARE_EXIT(shell, 0);
    QVERIFY2(out.startsWith("COM1: open at 9600 8N1."), out.constData());
    QVERIFY2(out.endsWith("world\nCOM1: closed.\n"), out.constData());
    QVERIFY(Free(pty.path));
  }

  // SIGTERM ends the shell with code 0 within 1.5 s, whatever the applet
  // does with its port, and the device is free afterwards.
  void signalsEndAShellWithAnOpenPort_data() {
    QTest::addColumn<bool>("console");
    QTest::addColumn<QString>("doing");
    for (bool console : {true, false})
      for (const char* doing : {"looping", "sending after XOFF", "waiting for an event"})
        QTest::newRow(qPrintable(QString("%1 %2").arg(console ? "console" : "window", doing)))
            << console << QString(doing);
  }
  void signalsEndAShellWithAnOpenPort() {
    QFETCH(bool, console);
    QFETCH(QString, doing);
    Pty pty;
    QVERIFY(pty.ok());
    AppletBuilder applet;
    bool sending = doing == "sending after XOFF";
    OpenPort(applet, u"COM1:", sending ? u"8N1X" : u"8N1N").CallAndDrop("debugout");
    applet.Str(u"port is open").CallAndDrop("debugout");
    if (doing == "looping") {
      applet.Forever();
    } else if (sending) {
      // Once a byte has come, the XOFF before it has stopped the line: the
      // first send waits.
      uint16_t wait = applet.here();
      applet.Call("serdata").JmpZ(wait);
      applet.Str(u"sending").CallAndDrop("debugout");
      uint16_t loop = applet.here();
      applet.Int('s').CallAndDrop("sersend").Jmp(loop);
    } else {
      applet.Int(1).Int(100000).CallAndDrop("settimer").Int(1).CallAndDrop("event").Forever();
    }
    QProcess shell;
    QStringList args{"--serial", QString("COM1:=%1").arg(QString::fromStdString(pty.path))};
    if (console) args << "--console";
    StartShell(shell, args << dir_.Write(applet));
    QVERIFY(WaitForLog(shell, "port is open"));
    // Bytes keep arriving for the receiver meanwhile; XOFF stops the line
    // of a port that obeys it.
    QVERIFY(WriteAll(pty.master.get(), "\x13" + std::string(1000, 'r')));
    if (sending) QVERIFY(WaitForLog(shell, "sending"));
    zx::test::SignalClosesShell(shell);
    QVERIFY(Free(pty.path));
  }
};

ZX_SHELL_TEST_MAIN(SerialShellTest)
#include "serial_shell_test.moc"

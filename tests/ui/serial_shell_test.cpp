// The serial port in the whole shell: the failure boxes in a window (no
// owner, the main window shown first, closed by the stop), the port held
// from the open to the shell's end in a window, and zxshell as a process
// that a signal ends in time whatever the applet does with its port.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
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

// What the far end has been sent so far, without waiting.
std::string ReadNow(int fd) {
  std::string got;
  char buffer[256];
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, 0) == 1) {
    ssize_t r = ::read(fd, buffer, sizeof buffer);
    if (r <= 0) break;
    got.append(buffer, static_cast<size_t>(r));
  }
  return got;
}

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

  // examples/serial_terminal as the build assembles it.
  static QString TerminalExample() { return QString(ZX_EXAMPLES_DIR) + "/serial_terminal.app"; }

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

  // The terminal of examples/ in console mode: a line its script types
  // goes out with CR, what comes back is printed as it comes, and the run
  // goes on (its timer runs) until a signal ends it.
  void terminalExampleInConsoleMode() {
    QString script = dir_.filePath("terminal.script");
    QVERIFY(Put(script, "edit 10 hello\nkey 13\n"));
    Pty pty;
    QVERIFY(pty.ok());
    QProcess shell;
    StartShell(shell, {"--console", "--script", script, "--serial",
                       QString("COM1:=%1").arg(pty.path.c_str()), TerminalExample()});
    QCOMPARE(QString::fromStdString(ReadBytes(pty.master.get(), 6)), QString("hello\r"));
    QVERIFY(WriteAll(pty.master.get(), "wor"));
    QVERIFY(WriteAll(pty.master.get(), "ld\r\n"));
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (!out.contains("world\n")) {
      QVERIFY2(clock.elapsed() < ZX_PATIENCE_MS, out.constData());
      shell.waitForReadyRead(100);
      out += shell.readAllStandardOutput();
    }
    SignalClosesShell(shell);
    out += shell.readAllStandardOutput();
    QCOMPARE(out, QByteArray("COM1: open at 9600 8N1. Enter or Send sends the line, ~. ends.\n"
                             "world\n"));
    QVERIFY(Free(pty.path));
  }

  // The terminal in a window: a line typed into its box goes out on Enter,
  // the far side's reply shows on the screen as it comes, and User > Quit
  // leaves. "~." first shows what arrived just before it, then closes.
  void terminalExampleInAWindow() {
    Pty pty;
    QVERIFY(pty.ok());
    Options options = With(TerminalExample(), {{"COM1:", pty.path}});
    {
      Shell shell(options);
      QVERIFY(!shell.host.CheckAndStartApplet());
      QTRY_VERIFY(shell.ui().controls().control(10));
      auto* box = qobject_cast<QLineEdit*>(shell.ui().controls().control(10));
      QVERIFY(box);
      // As a person finds it: the window in front, typing goes into the box.
      shell.window().activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&shell.window()));
      QTRY_VERIFY(box->hasFocus());
      QTest::keyClicks(box, "hello");
      QTest::keyClick(box, Qt::Key_Return);
      // Read without holding the UI thread, which the applet's requests need.
      std::string sent;
      QTRY_COMPARE((sent += ReadNow(pty.master.get()), sent), std::string("hello\r"));
      QTRY_COMPARE(box->text(), QString());
      Canvas& canvas = shell.host.services().graphics.canvas;
      auto inked = [&canvas](int row) {  // black pixels in the band of line `row`
        int count = 0;
        for (int y = 4 + 16 * row; y < 4 + 16 * (row + 1); ++y)
          for (int x = 6; x < 200; ++x) count += canvas.WindowPixel(x, y) == 0;
        return count;
      };
      QVERIFY(inked(10) > 0);  // the greeting, above the empty last line
      QCOMPARE(inked(9), 0);
      QVERIFY(WriteAll(pty.master.get(), "world\r\n"));
      QTRY_COMPARE(ConsoleText(shell),
                   std::string("COM1: open at 9600 8N1. Enter or Send sends the line, ~. "
                               "ends.\r\nworld\r\n"));
      // On the screen the greeting moved up, the reply below it.
      QTRY_VERIFY(inked(9) > 0);
      QVERIFY(inked(10) > 0);
      QCOMPARE(inked(11), 0);
      QVERIFY(shell.command(13));
      shell.command(13)->trigger();
      QTRY_VERIFY(shell.host.ended());
    }
    QVERIFY(Free(pty.path));
    {
      Shell shell(options);
      QVERIFY(!shell.host.CheckAndStartApplet());
      QTRY_VERIFY(shell.ui().controls().control(10));
      QVERIFY(WriteAll(pty.master.get(), "last words"));
      SerialPort& port = shell.host.services().serial.port;
      QTRY_COMPARE(port.received(), uint64_t{10});
      auto* box = qobject_cast<QLineEdit*>(shell.ui().controls().control(10));
      QTest::keyClicks(box, "~.");
      QTest::keyClick(box, Qt::Key_Return);
      QTRY_VERIFY(!shell.host.vm().insideInterpreter());
      QCOMPARE(ConsoleText(shell),
               std::string("COM1: open at 9600 8N1. Enter or Send sends the line, ~. ends.\r\n"
                           "last words\r\nCOM1: closed.\r\n"));
      QVERIFY(!shell.host.ended());  // the window stays until closed
    }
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

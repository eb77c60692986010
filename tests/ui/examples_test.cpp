// The example applets as the build makes them (build/examples/*.app), run
// by zxshell in console mode with their scripts (examples/NAME.script):
// what they print, their exit code, the files they write, and their
// screenshot against the checked picture beside the script, pixel for
// pixel, so that the examples never rot. The paint example's own saved
// bitmap must be the screenshot too.
//
// After a deliberate change of an example, ZX_UPDATE_EXAMPLE_SHOTS=1 writes
// the new screenshots into tests/fixtures/examples/ instead of comparing.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cctype>
#include <string>
#include <thread>

#include "../unit/serial_peers.h"
#include "child_exit.h"

namespace {

struct Example {
  const char* name;    // the fixtures' name: NAME.script, NAME.png
  const char* applet;  // build/examples/APPLET.app
  QStringList args;    // more options
  QByteArray in;       // standard input
  QByteArray out;      // the whole standard output
  int exit = 0;
};

QString Fixtures() {
  return QString(ZX_TESTS_DIR) + "/fixtures/examples";
}

QByteArray Slurp(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Put(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
    qFatal("cannot write %s", qPrintable(path));
}

}  // namespace

class ExamplesTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;

  // Runs one example in console mode in ROOT with its script (when there
  // is one) and checks what it prints and its screenshot.
  void Run(const Example& e, const QString& root) {
    QString shot = dir_.filePath(QString(e.name) + ".png");
    QStringList args{"--console", "--root", root, "--screenshot", shot};
    QString script = QString(ZX_TESTS_DIR) + "/../examples/" + e.name + ".script";
    if (QFile::exists(script)) args << "--script" << script;
    args << e.args << QString(ZX_EXAMPLES_DIR) + "/" + e.applet + ".app";
    QProcess shell;
    shell.setProgram(ZXSHELL_PATH);
    shell.setArguments(args);
    shell.start();
    QVERIFY(shell.waitForStarted());
    shell.write(e.in);
    shell.closeWriteChannel();
    QVERIFY(shell.waitForFinished(60000));
    QCOMPARE(shell.readAllStandardOutput(), e.out);
    ZX_COMPARE_EXIT(shell, e.exit);

    QImage image(shot);
    QVERIFY2(!image.isNull(), "a screenshot was written");
    QString reference = Fixtures() + "/" + e.name + ".png";
    if (qEnvironmentVariableIsSet("ZX_UPDATE_EXAMPLE_SHOTS")) {
      QFile::remove(reference);
      QVERIFY(QFile::copy(shot, reference));
      return;
    }
    QImage expected(reference);
    QVERIFY2(!expected.isNull(), qPrintable(reference));
    QCOMPARE(image.convertToFormat(QImage::Format_RGB32),
             expected.convertToFormat(QImage::Format_RGB32));
  }

  QString Folder(const char* name) {
    QString path = dir_.filePath(name);
    QDir().mkpath(path);
    return path;
  }

 private slots:
  // A greeting on the console and on the screen; without an answer it
  // greets a stranger.
  void hello() {
    Run({"hello", "hello", {}, "", "Hello, world!\nNice to meet you, Ada.\n"}, Folder("hello"));
    Run({"hello_stranger", "hello", {}, "", "Hello, world!\nNice to meet you, stranger.\n"},
        Folder("hello_stranger"));
  }

  // The order form filled in: the order under the form and on the console.
  void form() {
    Run({"form", "form", {}, "", "Order: Ann, Figs, gift wrapped, by courier\n"}, Folder("form"));
  }

  // Strokes in two colours picked from the menu, then Save: paint.bmp holds
  // exactly what the screen shows.
  void paint() {
    QString root = Folder("paint");
    Run({"paint", "paint", {"--screen", "200x120"}, "", "saved paint.bmp\n"}, root);
    QImage saved(root + "/paint.bmp");
    QVERIFY2(!saved.isNull(), "paint.bmp is a bitmap");
    QCOMPARE(saved.convertToFormat(QImage::Format_RGB32),
             QImage(dir_.filePath("paint.png")).convertToFormat(QImage::Format_RGB32));
  }

  // Three seconds counted down by the timer; the face at zero.
  void clock() { Run({"clock", "clock", {}, "", "Time is up!\n"}, Folder("clock")); }

  // A Unicode file opened and saved in Unicode, an ANSI file refused as
  // Unicode (it has no mark), then opened and saved in code page 1252. The next run reopens the
  // last file in its encoding, from the registry; once that file is gone, it starts empty.
  void notes() {
    QString root = Folder("notes");
    QString registry = dir_.filePath("notes.db");
    Put(root + "/hello.txt", QByteArray("\xFF\xFEH\0i\0!\0", 8));
    Put(root + "/ansi.txt", "Caf\xE9");
    Run({"notes",
         "notes",
         {"--registry", registry},
         "",
         "opened \\hello.txt (Unicode): Hi!\n"
         "saved \\hello.txt (Unicode): Gr\xC3\xBC\xC3\x9F"
         "e\n"
         "not opened \\ansi.txt has no Unicode mark: pick ANSI, then Open\n"
         "opened \\ansi.txt (ANSI): Caf\xC3\xA9\n"
         "saved \\ansi.txt (ANSI): Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
         "e\n"},
        root);
    QCOMPARE(Slurp(root + "/hello.txt"), QByteArray("\xFF\xFEG\0r\0\xFC\0\xDF\0e\0", 12));
    QCOMPARE(Slurp(root + "/ansi.txt"), QByteArray("Cr\xE8me br\xFBl\xE9"
                                                   "e"));
    Run({"notes_again",
         "notes",
         {"--registry", registry},
         "",
         "opened \\ansi.txt (ANSI): Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
         "e\n"},
        root);
    QVERIFY(QFile::remove(root + "/ansi.txt"));
    Run({"notes_gone", "notes", {"--registry", registry}, "", ""}, root);
  }

  // The terminal's script sends a line on its port, a pseudo-terminal
  // whose far side answers each line in upper case; the answer is on the
  // screen and the console before the port closes.
  void serialTerminal() {
    zx::test::Pty pty;
    QVERIFY(pty.ok());
    std::thread farSide([master = pty.master.get()] {
      std::string line;
      char c;
      while (zx::test::Readable(master) && ::read(master, &c, 1) == 1) {
        if (c != '\r') {
          line += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          continue;
        }
        if (!zx::test::WriteAll(master, line + "\r\n")) return;
        line.clear();
      }
    });
    Run({"serial_terminal",
         "serial_terminal",
         {"--serial", QString("COM1:=%1").arg(pty.path.c_str())},
         "",
         "COM1: open at 9600 8N1. Enter or Send sends the line, ~. ends.\nHELLO\nCOM1: closed.\n"},
        Folder("serial_terminal"));
    pty.slave.Reset();  // the far side reads to the end of the line
    farSide.join();
  }

  // The basket moved two columns right, five stars in the columns of seed 1.
  void game() {
    // The bitmaps lie beside the sources: they are the device folder.
    Run({"catch", "catch", {"--seed", "1"}, "", "Game over: caught 1 of 5\n"},
        QString(ZX_TESTS_DIR) + "/../examples");
  }

  // The guide's tutorial: each step, as the guide shows it, assembles and
  // prints what the guide says.
  void tutorial() {
    QByteArray guide = Slurp(QString(ZX_TESTS_DIR) + "/../docs/guide.md");
    QString script = dir_.filePath("step4.txt");
    Put(script, "tap 20 20\ntap 60 40\ntap 100 20\ntype q\n");
    const struct {
      int step;
      QStringList args;
      QByteArray out;
    } steps[] = {
        {1, {}, "Hello from my applet\n"},
        {2, {}, "1\n2\n3\n"},
        {3, {"--screen", "100x70"}, ""},
        {4, {"--screen", "120x60", "--script", script}, "3 rings\n"},
    };
    for (const auto& s : steps) {
      QString source = QString(ZX_TESTS_DIR) + QString("/../docs/tutorial/step%1.zxs").arg(s.step);
      QByteArray text = Slurp(source);
      QVERIFY2(!text.isEmpty() && guide.contains("```\n" + text + "```\n"),
               qPrintable(source + " is in the guide as it stands"));
      QString applet = dir_.filePath(QString("step%1.app").arg(s.step));
      QProcess assembler;
      assembler.start(ZXASM_PATH, {source, "-o", applet});
      QVERIFY(assembler.waitForFinished(30000));
      ZX_COMPARE_EXIT(assembler, 0);
      QProcess shell;
      shell.start(ZXSHELL_PATH, QStringList{"--console"} + s.args + QStringList{applet});
      QVERIFY(shell.waitForFinished(30000));
      QCOMPARE(shell.readAllStandardOutput(), s.out);
      ZX_COMPARE_EXIT(shell, 0);
    }
  }
};

QTEST_GUILESS_MAIN(ExamplesTest)
#include "examples_test.moc"

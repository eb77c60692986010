// The shell's window under the offscreen platform: the command bar, the
// Program commands with their windows and command records, the dialogs of
// the applet and their answers, and closing while the applet runs or waits.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>
#include <thread>

#include "applet_builder.h"
#include "console/qt/dialogs.h"
#include "patience.h"
#include "shell/applet_host.h"
#include "shell_harness.h"
#include "ui/messages.h"
#include "ui/qt/main_window.h"

using namespace zx;
using namespace zx::test;

// The records queued so far, once a pending repaint has made its own: a
// command dialog that closes over the main window uncovers it.
struct Queued {
  // Counts by kind of record: commands for kCommandRecord, paints for WM_PAINT, others for
  // whatever else was queued. A test that expects others to be 0 so notices a stray record.
  int commands = 0, paints = 0, others = 0;
};
// Runs the event loop until the recorder has no paint pending, then empties the queue. The wait's
// result is dropped, so after a timeout it counts what is there. The records are consumed: a
// second call sees only those that came since, and a test that cares about their order must call
// Dequeue itself.
Queued Drain(Shell& shell) {
  (void)QTest::qWaitFor([&] { return !shell.input().recorder().paintPending(); });
  Queued q;
  EventRecord r;
  // The nested conditional picks one counter and the increment applies to it, so a record is
  // counted exactly once.
  while (shell.host.events().Dequeue(&r))
    ++(r.message == kCommandRecord ? q.commands : r.message == WM_PAINT ? q.paints : q.others);
  return q;
}

// Each test builds its own Shell in this process. The test function runs on the UI thread while
// the applet runs on a thread of its own, so effects of the applet are awaited with QTRY macros.
// Answers to dialogs are queued in a Dialogs object before the step that opens the dialog.
class ShellWindowTest : public QObject {
  Q_OBJECT

 private:
  // One folder serves all the tests and is removed with the test object, so files of one test are
  // still there when the next one runs.
  QTemporaryDir dir_;

  // The default name is the same for all tests, so a test that needs two applets side by side must
  // pass a name for one of them. Failure ends the run through qFatal, because QVERIFY returns
  // without a value and cannot stand in a function that returns a QString.
  QString Write(const AppletBuilder& applet, const QString& name = "applet.app") {
    QString path = dir_.filePath(name);
    if (!applet.Write(path)) qFatal("cannot write %s", qPrintable(path));
    return path;
  }
  // Sets the applet path and leaves the other options at their defaults; a test changes what it
  // needs on the copy it gets.
  Options With(const QString& applet) {
    Options o;
    o.applet = applet.toStdString();
    return o;
  }

 private slots:
  // Qt Test runs this slot before the others and skips them all if it fails, so the tests may use
  // the folder without checking it.
  void initTestCase() { QVERIFY(dir_.isValid()); }

  // Looks at the state straight after construction: no applet is named and none is started.
  void menuAndWindow() {
    Shell shell(Options{});
    MainWindow& w = shell.window();
    QCOMPARE(w.windowTitle(), QString("Zendrix shell"));
    QVERIFY(w.isVisible());
    QCOMPARE(shell.area()->size(), QSize(640, 240));
    Canvas& canvas = shell.host.services().graphics.canvas;
    QCOMPARE(QSize(canvas.width(), canvas.height()), QSize(640, 240));
    QCOMPARE(canvas.WindowPixel(5, 5), kWhite);
    // The canvas being white says nothing about the window, so the widget is rendered with grab
    // and its pixel looked at as well.
    QCOMPARE(shell.area()->grab().toImage().pixelColor(5, 5), QColor(Qt::white));

    CommandBar* bar = shell.bar();
    // QCOMPARE wants both sides of one type, hence the cast to QWidget*.
    QCOMPARE(shell.input().commandBar(), static_cast<QWidget*>(bar));
    QList<QAction*> tops = bar->menuBar()->actions();
    QCOMPARE(tops.size(), 2);
    QCOMPARE(tops[0]->text(), QString("Program"));
    QCOMPARE(tops[1]->text(), QString("User"));

    QList<QAction*> program = bar->programMenu()->actions();
    // The separator is an action too: three commands and one separator make four, and Quit is at
    // index 3.
    QCOMPARE(program.size(), 4);
    QCOMPARE(program[0]->text(), QString("About"));
    QCOMPARE(program[0]->data().toUInt(), 40002u);
    QCOMPARE(program[1]->text(), QString("&Console"));
    QCOMPARE(program[1]->data().toUInt(), 40003u);
    QVERIFY(program[2]->isSeparator());
    QCOMPARE(program[3]->text(), QString("&Quit"));
    QCOMPARE(program[3]->data().toUInt(), 40001u);
    for (QAction* a : {program[0], program[1], program[3]}) QVERIFY(a->isEnabled());

    QList<QAction*> user = bar->userMenu()->actions();
    QCOMPARE(user.size(), 1);
    QCOMPARE(user[0]->text(), QString("None"));
    QCOMPARE(user[0]->data().toUInt(), 40009u);
    QVERIFY(!user[0]->isEnabled());
    QVERIFY(bar->closeButton() && bar->closeButton()->isEnabled());

    Sound* sound = &shell.host.sound();
    QVERIFY(sound);
    // Construction alone has played the opening sound, and nothing else.
    QCOMPARE(sound->played(), std::vector<std::u16string>{u"OpenProg"});

    // The shell's own icon, from the program itself, at a window manager's
    // sizes.
    QIcon icon = w.windowIcon();
    QVERIFY(!icon.isNull());
    // QIcon::actualSize may return less than was asked for, so equality shows that the icon can
    // fill each of these sizes.
    for (int size : {16, 32, 48}) QCOMPARE(icon.actualSize(QSize(size, size)), QSize(size, size));
    // The size alone would pass with a wrong picture; the centre pixel ties the icon to the image
    // in the program's resources.
    QCOMPARE(icon.pixmap(32).toImage().pixelColor(16, 16),
             QImage(":/icons/zxshell-32.png").pixelColor(16, 16));
  }

  // The notes example has its box ready: what a person types first goes
  // into the note, not to the drawing area.
  void notesTakesTypingAtOnce() {
    // Root and registry both lie in the temporary folder, so the example works on files of the
    // test.
    Options options = With(QString(ZX_EXAMPLES_DIR) + "/notes.app");
    options.root = dir_.path().toStdString();
    options.registry = dir_.filePath("notes.db").toStdString();
    Shell shell(options);
    shell.window().activateWindow();
    // A widget has the keyboard focus only while its window is active, so without this wait the
    // hasFocus check below could not succeed.
    QVERIFY(QTest::qWaitForWindowActive(&shell.window()));
    // An empty optional means that the applet was started; a value is the exit code of a start
    // that failed, as startupFailures shows.
    QVERIFY(!shell.host.CheckAndStartApplet());
    // The control appears only once the applet has made it, so the condition is polled, and the
    // null test must come before hasFocus.
    QTRY_VERIFY(shell.ui().controls().control(1) && shell.ui().controls().control(1)->hasFocus());
    // The keys go to whatever widget has the focus, not to the box by name; typing into the box
    // directly would hide a focus that is elsewhere.
    QTest::keyClicks(QApplication::focusWidget(), "first keys");
    QCOMPARE(qobject_cast<QLineEdit*>(shell.ui().controls().control(1))->text(),
             QString("first keys"));
  }

  // The command bar is the desktop's own menu bar, its close button in the
  // corner; the windows offer only what works: the main window cannot be
  // maximised (its size is fixed), dialogs only closed.
  void commandBarAndWindowButtons() {
    Shell shell(Options{});
    CommandBar* bar = shell.bar();
    QCOMPARE(shell.window().menuBar(), static_cast<QMenuBar*>(bar));
    QMenuBar plain;  // a desktop menu bar's height, give or take the close button's pixel
    plain.addMenu("Program");
    plain.addMenu("User");
    QVERIFY2(
        qAbs(bar->height() - plain.sizeHint().height()) <= 1,
        qPrintable(QString("%1 against %2").arg(bar->height()).arg(plain.sizeHint().height())));
    QWidget* corner = bar->cornerWidget(Qt::TopRightCorner);
    QVERIFY(corner && corner->isVisible());
    Qt::WindowFlags main = shell.window().windowFlags();
    QVERIFY(!main.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(main.testFlag(Qt::WindowMinimizeButtonHint) &&
            main.testFlag(Qt::WindowCloseButtonHint));
    // Equal minimum and maximum sizes are what makes the window's size fixed.
    QCOMPARE(shell.window().minimumSize(), shell.window().maximumSize());
    QList<Qt::WindowFlags> dialogs;
    Dialogs answer;
    // One answer each for About and the console, used in the order the dialogs open. The flags are
    // copied before the close, since the widget may not outlive it.
    for (int i = 0; i < 2; ++i)
      answer.Then(Any, [&](QWidget* w) {
        dialogs << w->windowFlags();
        w->close();
      });
    shell.command(kCmdAbout)->trigger();
    // Two answers are queued, so the first dialog is awaited by count; only then is the second
    // command triggered, and the two never overlap.
    QTRY_VERIFY(answer.performed() == 1);
    shell.command(kCmdConsole)->trigger();
    QTRY_VERIFY(answer.done());
    for (Qt::WindowFlags flags : dialogs) {
      QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
      QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
      QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    }
  }

  // The main window lies in the middle of the desktop from the start, and a
  // box that the applet shows at once opens over it, not in a corner.
  void firstBoxOpensOverTheWindow() {
    AppletBuilder applet;
    applet.Str(u"at once").Call("alert").Op(Op::Halt);
    Shell shell(With(Write(applet)));
    QRect desktop = shell.window().screen()->availableGeometry();
    QRect window = shell.window().geometry();
    // The Manhattan length adds the distances across and down: a centre 3 pixels right and 4 down
    // of the desktop's gives 7 and passes.
    QVERIFY2((window.center() - desktop.center()).manhattanLength() <= 8,  // the frame
             qPrintable(QString("window at %1,%2").arg(window.x()).arg(window.y())));
    // Handlers only collect values, and the checks follow outside. A QVERIFY inside the lambda
    // would return from the lambda alone, and the test would go on.
    QRect box;
    Dialogs dialogs;
    dialogs.Then(IsBox, [&](QWidget* w) {
      box = w->geometry();
      w->close();
    });
    QVERIFY(!shell.host.CheckAndStartApplet());
    QTRY_VERIFY(dialogs.done());
    // Both geometries are in screen coordinates. Only the centre of the box has to lie in the
    // window, since its edges may reach beyond it.
    QVERIFY2(window.contains(box.center()),
             qPrintable(QString("box at %1,%2").arg(box.x()).arg(box.y())));
  }

  // The console and About windows grow with the zoom, as the drawing area
  // they lie over does.
  void commandWindowsFollowTheZoom() {
    // The device screen of 320 x 120 at zoom 2 gives a drawing area of 640 x 240, the same as the
    // default screen unzoomed.
    Options o;
    o.screenWidth = 320;
    o.screenHeight = 120;
    o.zoom = 2;
    Shell shell(o);
    QSize console;
    Dialogs dialogs;
    dialogs.Then(Any, [&](QWidget* w) {
      console = w->size();
      w->close();
    });
    shell.command(kCmdConsole)->trigger();
    QTRY_VERIFY(dialogs.done());
    // Three quarters of the zoomed area each way: 320 x 2 x 3/4 = 480 and 120 x 2 x 3/4 = 180.
    QCOMPARE(console, QSize(480, 180));
  }

  // A console of one long line and some short ones opens at the last line,
  // scrolled to the start of the lines.
  void consoleOpensAtTheStartOfTheLines() {
    Shell shell(Options{});
    // The text is printed before the window opens. Its first line of 2000 characters is far wider
    // than the window, so the horizontal bar has room to be in the wrong place.
    shell.console().Print(std::u16string(2000, u'w') + u"\r\nshort\r\n");
    // Starts at -1, which a scroll bar at the start of the lines does not report, so a value never
    // read cannot pass for 0.
    int horizontal = -1;
    bool atEnd = false;
    Dialogs dialogs;
    dialogs.Then(Any, [&](QWidget* w) {
      auto* edit = qobject_cast<QPlainTextEdit*>(DialogItem(w, kItemConsoleEdit));
      horizontal = edit->horizontalScrollBar()->value();
      atEnd = edit->verticalScrollBar()->value() == edit->verticalScrollBar()->maximum();
      w->close();
    });
    shell.command(kCmdConsole)->trigger();
    QTRY_VERIFY(dialogs.done());
    QCOMPARE(horizontal, 0);
    QVERIFY(atEnd);
  }

  // However fast the applet prints, the open console keeps up with the end
  // of the text, holds no more than it can lay out quickly, and the window
  // stays responsive: the test's own timer still fires on time.
  void consoleFloodStaysResponsive() {
    AppletBuilder applet;
    // The address is taken before the print is emitted, so the jump goes back to the print and the
    // applet never ends by itself.
    uint16_t loop = applet.here();
    applet.Print(u"a line of the flood").Jmp(loop);
    Shell shell(With(Write(applet)));
    QVERIFY(!shell.host.CheckAndStartApplet());
    // A printed line is 19 characters and a line end of two, so this waits for more than 95,000
    // lines.
    QTRY_VERIFY(shell.console().text().length() > 2'000'000);  // a backlog before it opens
    int ticks = 0, refreshes = 0;
    qsizetype largest = 0;
    Dialogs dialogs;
    dialogs.Then(Any, [&](QWidget* w) {
      auto* edit = qobject_cast<QPlainTextEdit*>(DialogItem(w, kItemConsoleEdit));
      // The edit is also the context object, so the connection ends with it.
      QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [&] { ++refreshes; });
      QTimer tick;
      QObject::connect(&tick, &QTimer::timeout, [&] {
        ++ticks;
        // The size is sampled at each tick, while the applet keeps printing. characterCount
        // includes one separator for each block, so line ends count too.
        largest = std::max<qsizetype>(largest, edit->document()->characterCount());
      });
      // The timer can fire only while the wait below runs the event loop. Twenty ticks take at
      // least 200 ms; the wait gives up after 20 seconds and drops its result, and the counts are
      // checked once the dialog is closed.
      tick.start(10);
      (void)QTest::qWaitFor([&] { return ticks >= 20 && refreshes >= 5; }, 20000);
      w->close();
    });
    shell.command(kCmdConsole)->trigger();
    QTRY_VERIFY(dialogs.done());
    QVERIFY2(ticks >= 20 && refreshes >= 5,
             qPrintable(QString("%1 ticks, %2 refreshes").arg(ticks).arg(refreshes)));
    QVERIFY(largest <= qsizetype(ConsoleDialog::kShownMost));
    // The applet loops for ever, so it has to be interrupted. Finish comes after the shell has
    // ended and returns the exit code.
    shell.host.Interrupt();
    QTRY_VERIFY(shell.host.ended());
    QCOMPARE(shell.host.Finish(0), 0);
  }

  void screenAndZoom() {
    Options o;
    o.screenWidth = 320;
    o.screenHeight = 200;
    o.zoom = 3;
    Shell shell(o);
    // The widget has the zoomed size, 320 x 3 by 200 x 3, while the canvas below keeps the
    // device's own size.
    QCOMPARE(shell.area()->size(), QSize(960, 600));
    Canvas& canvas = shell.host.services().graphics.canvas;
    QCOMPARE(QSize(canvas.width(), canvas.height()), QSize(320, 200));
    // One device pixel is a 3 x 3 square of whole pixels, nothing blended.
    Graphics& graphics = shell.host.services().graphics;
    // Sets the single device pixel (5, 5). Drawing goes to the canvas, and the UI is told of it
    // separately, here only when Draw returns true.
    if (canvas.Draw({5, 5, 6, 6}, [](Image& image) { image.Row(5)[5] = 0xFF0000; }))
      graphics.ui->WindowChanged();
    // Takes window pixels, not device pixels. Each call renders the widget anew, and the mask
    // drops the alpha byte so that plain RGB values compare.
    auto shown = [&](int x, int y) {
      return shell.area()->grab().toImage().pixel(x, y) & 0xFFFFFF;
    };
    // Polled because the window is repainted later, from the event loop. Once this pixel is red,
    // the others can be read at once.
    QTRY_COMPARE(shown(15, 15), 0xFF0000u);
    // Device pixel 5 covers window pixels 5 x 3 = 15 up to 17. The loop checks the bottom row and
    // right column of the square, and the lines just outside it at 14 and 18, which must be pure
    // white with no blending.
    for (int i = 15; i < 18; ++i) {
      QCOMPARE(shown(i, 17), 0xFF0000u);
      QCOMPARE(shown(17, i), 0xFF0000u);
      QCOMPARE(shown(14, i), 0xFFFFFFu);
      QCOMPARE(shown(18, i), 0xFFFFFFu);
      QCOMPARE(shown(i, 14), 0xFFFFFFu);
      QCOMPARE(shown(i, 18), 0xFFFFFFu);
    }
  }

  // An applet that draws as fast as it can: the window shows it, updated at
  // most once a display frame, and the applet never waits for the UI thread
  // (it draws on while the UI thread is busy elsewhere).
  void drawingFloodUpdatesOncePerFrame() {
    // Row 0 over and over, each pass n in the colour (n, n / 256, n / 65536):
    // the pixel at (0, 0) tells how far the applet has come.
    QString path = dir_.filePath("flood.app");
    // The global i counts pixels drawn: n = i / 640 is the pass and i mod 640 the column. For i =
    // 1285 that is pass 2, column 5, colour (2, 0, 0). The colour is set anew before each pixel.
    QVERIFY(WriteAssembled(path,
                           "  .global int i\n  .global int n\nloop:\n"
                           "  GetG i\n  CInt 640\n  Div\n  SetG n\n  Pop\n"
                           "  GetG n\n  GetG n\n  CInt 256\n  Div\n  GetG n\n  CInt 65536\n  Div\n"
                           "  CallBI setpixelattr\n  Pop\n"
                           "  GetG i\n  CInt 640\n  Mod\n  CInt 0\n  CallBI setpixel\n  Pop\n"
                           "  IncGA i\n  Pop\n  Jmp loop\n"));
    Shell shell(With(path));
    const Canvas& canvas = shell.host.services().graphics.canvas;
    // White is the pixel before the first pass: it must not read as pass
    // 0xFFFFFF, or the wait below could end before the applet has started.
    auto pass = [&] {
      // Puts the pass back together from the colour, whose red holds the lowest byte. Pass
      // 0x010203 is drawn as red 03, green 02, blue 01, so the pixel is 0x030201; swapping red and
      // blue gives 0x010203 again.
      uint32_t p = canvas.WindowPixel(0, 0);
      if ((p & 0xFFFFFF) == 0xFFFFFF) return 0u;
      return (p >> 16 & 0xFF) | (p & 0xFF00) | (p & 0xFF) << 16;
    };
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!shell.host.CheckAndStartApplet());
    DrawingArea* area = shell.area();
    // Two things must have happened: the canvas shows that the applet is past its second pass, and
    // the rendered widget shows that the drawing reaches the window.
    QTRY_VERIFY(pass() > 2 && (area->grab().toImage().pixel(0, 0) & 0xFFFFFF) != 0xFFFFFF);
    // The UI thread is busy, handling no events at all; the applet draws on
    // meanwhile.
    uint32_t before = pass();
    // The loop below sleeps without running the event loop. Its limit of 30 seconds turns an
    // applet that does wait for this thread into a failed check instead of a hang.
    QElapsedTimer busy;
    busy.start();
    while (pass() <= before + 10 && busy.elapsed() < 30000) QThread::msleep(1);
    QVERIFY2(pass() > before + 10, qPrintable(QString("%1 -> %2").arg(before).arg(pass())));
    // Events flow again: the drawing goes on being shown, frame by frame.
    QTRY_VERIFY(shell.ui().graphics().updates() >= 5);
    // The updates are read before the clock, so the time covers all those counted. The division
    // rounds down, and the 2 allows for the part frames at either end: with frames of 20 ms, 95 ms
    // would allow 4 + 2 = 6 updates.
    int updates = shell.ui().graphics().updates();
    qint64 frames = clock.elapsed() / QtGraphics::kFrameMs + 2;
    QVERIFY2(updates <= frames,
             qPrintable(QString("%1 updates in %2 frames").arg(updates).arg(frames)));
    QVERIFY(updates >= 5);  // and it was shown as it went
    shell.host.Interrupt();
    QTRY_VERIFY(shell.host.ended());
  }

  void aboutFromMenu() {
    Shell shell(Options{});
    // Two appends make up one text. The carriage return does not survive in the edit, whose plain
    // text has a bare line feed.
    shell.host.services().console.about.Append(u"Version 1");
    shell.host.services().console.about.Append(u"\r\nby me");
    QString shown;
    bool readOnly = false, openAfterEscape = false, iconed = false;
    QSize size;
    Dialogs dialogs;
    dialogs.Then([](QWidget* w) { return Titled(w, "About"); },
                 [&](QWidget* w) {
                   auto* edit = qobject_cast<QTextEdit*>(DialogItem(w, kItemAboutEdit));
                   shown = edit->toPlainText();
                   readOnly = edit->isReadOnly();
                   size = w->size();
                   iconed = !w->windowIcon().isNull();
                   // keyClick delivers the key before it returns, so the visibility read next
                   // already shows its effect.
                   QTest::keyClick(w, Qt::Key_Escape);  // ignored, as on the device
                   openAfterEscape = w->isVisible();
                   w->close();
                 });
    shell.command(kCmdAbout)->trigger();
    QTRY_VERIFY(dialogs.done());
    // The text was copied while the window was open; the edit may be gone by now.
    QCOMPARE(shown, QString("Version 1\nby me"));
    QVERIFY(readOnly);
    QVERIFY(openAfterEscape);
    QVERIFY(iconed);
    QCOMPARE(size, QSize(480, 180));
    // After the window closed: the last command id, one command record and
    // the repaint of what it covered.
    QCOMPARE(shell.host.input().lastCommandId.load(), 40002u);
    Queued queued = Drain(shell);
    QCOMPARE(queued.commands, 1);
    QCOMPARE(queued.paints, 1);
    QCOMPARE(queued.others, 0);
  }

  void consoleFromMenuAndRefresh() {
    Shell shell(Options{});
    shell.console().Print(u"line1\r\nline2");
    QStringList seen;
    QSize size, editSize;
    bool caretAtEnd = false, openAfterKeys = false;
    QWidget* held = nullptr;
    Dialogs dialogs;
    dialogs.Then([](QWidget* w) { return Titled(w, "Zendrix Console"); },
                 [&](QWidget* w) {
                   auto* edit = qobject_cast<QPlainTextEdit*>(DialogItem(w, kItemConsoleEdit));
                   size = w->size();
                   editSize = edit->size();
                   // Kept to show that the console knows its window while it is open; after the
                   // close the same call must return null.
                   held = shell.console().consoleWindow();
                   seen << edit->toPlainText();
                   // Prints while the window is open show up at once; a clear
                   // empties it; Enter and Escape leave it open.
                   shell.console().Print(u" more\r\n");
                   (void)QTest::qWaitFor([&] { return edit->toPlainText().endsWith("more\n"); });
                   // A print reaches the edit through the event loop, so each change is awaited
                   // before the text is noted. A wait that times out is not reported there: the
                   // list of texts compared at the end gives it away.
                   seen << edit->toPlainText();
                   caretAtEnd = edit->textCursor().position() == edit->toPlainText().size();
                   shell.console().Clear();
                   (void)QTest::qWaitFor([&] { return edit->toPlainText().isEmpty(); });
                   seen << edit->toPlainText();
                   shell.console().Print(u"again");
                   (void)QTest::qWaitFor([&] { return !edit->toPlainText().isEmpty(); });
                   seen << edit->toPlainText();
                   QTest::keyClick(edit, Qt::Key_Return);
                   QTest::keyClick(w, Qt::Key_Escape);
                   openAfterKeys = w->isVisible();
                   // Noted once more after the keys, since Enter in an edit that took typing would
                   // have added a line.
                   seen << edit->toPlainText();
                   w->close();
                 });
    shell.command(kCmdConsole)->trigger();
    QTRY_VERIFY(dialogs.done());
    QCOMPARE(seen, (QStringList{"line1\nline2", "line1\nline2 more\n", "", "again", "again"}));
    QVERIFY(caretAtEnd);
    QVERIFY(openAfterKeys);
    QVERIFY(held);
    QCOMPARE(size, QSize(480, 180));
    QCOMPARE(editSize, QSize(455, 135));
    QCOMPARE(shell.host.input().lastCommandId.load(), 40003u);
    Queued queued = Drain(shell);
    QCOMPARE(queued.commands, 1);
    QCOMPARE(queued.paints, 1);
    QVERIFY(!shell.console().consoleWindow());
    // Closed: prints are only kept.
    shell.console().Print(u"!");
    // The clear had emptied the kept text too, so what is left is the print made after it and this
    // last one.
    QCOMPARE(ConsoleText(shell), std::string("again!"));
  }

  void consoleLiveWhileAppletPrints() {
    // The applet prints forever; the console opened from the menu follows.
    AppletBuilder applet;
    uint16_t loop = applet.here();
    // puts adds no line end, so the text is one line that grows by a single character with each
    // call.
    applet.Str(u"x").CallAndDrop("puts").Jmp(loop);
    Shell shell(With(Write(applet)));
    QVERIFY(!shell.host.CheckAndStartApplet());
    qsizetype first = -1, later = -1;
    Dialogs dialogs;
    dialogs.Then([](QWidget* w) { return Titled(w, "Zendrix Console"); },
                 [&](QWidget* w) {
                   auto* edit = qobject_cast<QPlainTextEdit*>(DialogItem(w, kItemConsoleEdit));
                   first = edit->toPlainText().size();
                   (void)QTest::qWaitFor([&] { return edit->toPlainText().size() > first + 1000; });
                   later = edit->toPlainText().size();
                   w->close();
                 });
    shell.command(kCmdConsole)->trigger();
    QTRY_VERIFY(dialogs.done());
    QVERIFY2(later > first + 1000, qPrintable(QString("%1 -> %2").arg(first).arg(later)));
  }

  void showconsoleAndShowaboutFromApplet() {
    AppletBuilder applet;
    applet.Str(u"hi").CallAndDrop("puts");
    // The calls to about add up to one text, AB, and open no window; showabout does that.
    applet.Str(u"A").CallAndDrop("about").Str(u"B").CallAndDrop("about");
    applet.CallAndDrop("showconsole").Print(u"after console");
    applet.CallAndDrop("showabout").Print(u"after about");
    // graph_off opens the console window as well, and the third answer below closes it.
    applet.CallAndDrop("graph_off").Print(u"end").Op(Op::Halt);
    Shell shell(With(Write(applet)));
    QString consoleShown, aboutShown;
    std::string consoleWhileOpen;
    Dialogs dialogs;
    // The answers stand in the order in which the applet opens the windows: showconsole,
    // showabout, graph_off.
    dialogs
        .Then([](QWidget* w) { return Titled(w, "Zendrix Console"); },
              [&](QWidget* w) {
                consoleShown =
                    qobject_cast<QPlainTextEdit*>(DialogItem(w, kItemConsoleEdit))->toPlainText();
                // The applet waits in showconsole until the window closes.
                consoleWhileOpen = ConsoleText(shell);
                w->close();
              })
        .Then([](QWidget* w) { return Titled(w, "About"); },
              [&](QWidget* w) {
                aboutShown = qobject_cast<QTextEdit*>(DialogItem(w, kItemAboutEdit))->toPlainText();
                w->close();
              })
        .Then([](QWidget* w) { return Titled(w, "Zendrix Console"); }, Close);
    QVERIFY(!shell.host.CheckAndStartApplet());
    QTRY_VERIFY(dialogs.done());
    // The applet prints on after the last dialog closes, so the text is polled. It starts with hi
    // and no line end, as puts adds none.
    QTRY_COMPARE(ConsoleText(shell), std::string("hiafter console\r\nafter about\r\nend\r\n"));
    QCOMPARE(consoleShown, QString("hi"));
    QCOMPARE(consoleWhileOpen, std::string("hi"));
    QCOMPARE(aboutShown, QString("AB"));
    // The last window to close was the console that graph_off opened, so the id is the console's
    // and not About's.
    QCOMPARE(shell.host.input().lastCommandId.load(), 40003u);
    // A repaint that comes due while the next dialog runs is that dialog's.
    Queued queued = Drain(shell);
    // One command record for each of the three windows closed.
    QCOMPARE(queued.commands, 3);
    QVERIFY(queued.paints >= 1);
    QCOMPARE(queued.others, 0);
    QVERIFY(!shell.host.ended());  // Halt leaves the window open
  }

  void showgraphicClosesConsole() {
    Shell shell(Options{});
    // Declared outside the handler because the handler only starts the thread and returns. The
    // window is left open, for ShowGraphic to close from the other thread.
    std::thread applet;  // stands in for the applet thread
    Dialogs dialogs;
    dialogs.Then([](QWidget* w) { return Titled(w, "Zendrix Console"); },
                 [&](QWidget*) { applet = std::thread([&] { shell.console().ShowGraphic(); }); });
    shell.command(kCmdConsole)->trigger();
    QTRY_VERIFY(dialogs.done());
    QTRY_VERIFY(!shell.console().consoleWindow());
    // join handles no events on the UI thread, so it comes after the window is seen to be gone.
    applet.join();
    Queued queued = Drain(shell);
    QCOMPARE(queued.commands, 1);
    QCOMPARE(queued.paints, 1);
    // With no console open it only updates the window, and returns.
    std::atomic<bool> returned{false};
    // The flag is polled with the event loop running, and join is called only after the call has
    // returned.
    applet = std::thread([&] {
      shell.console().ShowGraphic();
      returned = true;
    });
    QTRY_VERIFY(returned.load());
    applet.join();
    // No window was closed this time, so neither a command nor a repaint was recorded.
    QCOMPARE(shell.host.events().count(), 0);
  }

  void messageBoxesAnsweredByUser() {
    AppletBuilder applet;
    // The arguments are the text, the title, a number for the icon and one for the buttons. Here 2
    // and 2 give the information icon with Yes and No.
    applet.Str(u"Save it?").Str(u"Question").Int(2).Int(2).Call("MessageBox").PrintTop();
    applet.Str(u"Keep?").Str(u"Three").Int(0).Int(3).Call("MessageBox").PrintTop();
    // The button number 9 gives a box with only OK.
    applet.Str(u"Stop!").Str(u"Stop").Int(3).Int(9).Call("MessageBox").PrintTop();
    applet.Str(u"Really?").Call("confirm").PrintTop();
    applet.Op(Op::Halt);
    Shell shell(With(Write(applet)));
    struct Seen {
      QString title, text;
      QMessageBox::Icon icon;
      QMessageBox::StandardButtons buttons;
    };
    std::vector<Seen> seen;
    // Notes what the box shows and hands it back, so that the answer can follow in the same
    // expression; it must be noted before the click, which ends the box.
    auto record = [&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      seen.push_back({box->windowTitle(), box->text(), box->icon(), box->standardButtons()});
      return box;
    };
    Dialogs dialogs;
    dialogs.Then(IsBox, [&](QWidget* w) { record(w)->button(QMessageBox::Yes)->click(); })
        .Then(IsBox, [&](QWidget* w) { record(w)->button(QMessageBox::Cancel)->click(); })
        .Then(IsBox, [&](QWidget* w) { record(w)->close(); })
        .Then(IsBox, [&](QWidget* w) { record(w)->close(); });
    QVERIFY(!shell.host.CheckAndStartApplet());
    QTRY_VERIFY(dialogs.done());
    // Yes gives 1 and Cancel -1. Closing a box whose only button is OK counts as OK and gives 1,
    // while closing the confirm box counts as Cancel and gives 0.
    QTRY_COMPARE(ConsoleText(shell), std::string("1\r\n-1\r\n1\r\n0\r\n"));
    QCOMPARE(seen.size(), size_t{4});
    QCOMPARE(seen[0].title, QString("Question"));
    QCOMPARE(seen[0].text, QString("Save it?"));
    QCOMPARE(seen[0].icon, QMessageBox::Information);
    QCOMPARE(seen[0].buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(seen[1].icon, QMessageBox::NoIcon);
    QCOMPARE(seen[1].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QCOMPARE(seen[2].icon, QMessageBox::Critical);
    QCOMPARE(seen[2].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(seen[3].title, QString("CONFIRM"));
    QCOMPARE(seen[3].icon, QMessageBox::NoIcon);
    QCOMPARE(seen[3].buttons, QMessageBox::Ok | QMessageBox::Cancel);
  }

  void inputLine() {
    AppletBuilder applet;
    applet.Str(u"").Call("gets").CallAndDrop("putsl");
    applet.Str(u"Your name?").Call("gets").CallAndDrop("putsl");
    applet.Op(Op::Halt);
    Shell shell(With(Write(applet)));
    QString firstTitle, secondTitle;
    int maxLength = 0;
    bool openAfterEscape = false;
    // The titles of the two input lines differ, so they are matched by object name.
    auto isInputLine = [](QWidget* w) { return w->objectName() == "dialog104"; };
    Dialogs dialogs;
    dialogs
        .Then(isInputLine,
              [&](QWidget* w) {
                firstTitle = w->windowTitle();
                auto* edit = qobject_cast<QLineEdit*>(DialogItem(w, kItemInputEdit));
                maxLength = edit->maxLength();
                QTest::keyClicks(edit, "typed");
                QTest::keyClick(edit, Qt::Key_Escape);  // no way to cancel
                openAfterEscape = w->isVisible();
                QTest::keyClick(edit, Qt::Key_Return);
              })
        .Then(isInputLine, [&](QWidget* w) {
          secondTitle = w->windowTitle();
          auto* edit = qobject_cast<QLineEdit*>(DialogItem(w, kItemInputEdit));
          // QLineEdit cuts text that is set to its maximum length, so of the 300 characters 255
          // stay, and those are what gets returns.
          edit->setText(QString(300, QChar('z')));
          w->close();  // the close button returns what was typed, too
        });
    QVERIFY(!shell.host.CheckAndStartApplet());
    QTRY_VERIFY(dialogs.done());
    QTRY_COMPARE(ConsoleText(shell), "typed\r\n" + std::string(255, 'z') + "\r\n");
    QCOMPARE(firstTitle, QString("GETS"));
    QCOMPARE(secondTitle, QString("Your name?"));
    QCOMPARE(maxLength, 255);
    QVERIFY(openAfterEscape);
  }

  void scriptAnswersRealDialogs() {
    QString script = dir_.filePath("answers.txt");
    {
      // The file lives in a block of its own so that it is closed, and its contents written out,
      // before the shell reads the script.
      QFile f(script);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("# answers for the real dialogs\nanswer yes\nanswer a typed line\nanswer cancel\n");
    }
    AppletBuilder applet;
    applet.Str(u"Sure?").Str(u"Q").Int(1).Int(3).Call("MessageBox").PrintTop();
    applet.Str(u"").Call("gets").CallAndDrop("putsl");
    applet.Str(u"Go on?").Call("confirm").PrintTop();
    applet.Op(Op::Halt);
    Options o = With(Write(applet));
    o.script = script.toStdString();
    Shell shell(o);
    QVERIFY(shell.prepared);
    // The dialogs really open; nobody but the script answers them.
    QStringList shown;
    Dialogs dialogs;
    // These handlers note the name and leave the dialog open, so it can only be the script that
    // answers it.
    for (int i = 0; i < 3; ++i) dialogs.Then(Any, [&](QWidget* w) { shown << w->objectName(); });
    QVERIFY(!shell.host.CheckAndStartApplet());
    // The answers are taken in the order of the dialogs: yes gives 1, the typed line is echoed,
    // and cancel gives 0.
    QTRY_COMPARE(ConsoleText(shell), std::string("1\r\na typed line\r\n0\r\n"));
    QTRY_VERIFY(dialogs.done());
    QCOMPARE(shown, (QStringList{"messageBox", "dialog104", "messageBox"}));
  }

  void titleFromApplet() {
    AppletBuilder applet;
    applet.Str(u"My applet").CallAndDrop("title").Print(u"set").Op(Op::Halt);
    Shell shell(With(Write(applet)));
    QVERIFY(!shell.host.CheckAndStartApplet());
    // The applet prints after it has set the title, so once this text is there the title can be
    // read without another wait.
    QTRY_COMPARE(ConsoleText(shell), std::string("set\r\n"));
    QCOMPARE(shell.window().windowTitle(), QString("My applet"));
  }

  void quitMenuWhileLooping() {
    AppletBuilder applet;
    applet.Print(u"running").Forever();
    Shell shell(With(Write(applet)));
    QVERIFY(!shell.host.CheckAndStartApplet());
    // Waits for the print before the loop, so that the command finds the applet running.
    QTRY_COMPARE(ConsoleText(shell), std::string("running\r\n"));
    shell.command(kCmdQuit)->trigger();
    QTRY_VERIFY(shell.host.ended());
    QCOMPARE(shell.host.quitCode(), 0);
    QVERIFY(!shell.host.vm().running());
    QVERIFY(!shell.window().isVisible());
    // Finish comes after the end of the shell, and afterwards there is no applet thread left to
    // join.
    QCOMPARE(shell.host.Finish(0), 0);
    QVERIFY(!shell.host.appletThreadJoinable());
    // The command record, then the posted close that passed the loop.
    EventRecord r;
    // Dequeued one by one and not with Drain, because the order of the two records is part of what
    // is tested.
    QVERIFY(shell.host.events().Dequeue(&r));
    QCOMPARE(r.message, kCommandRecord);
    QVERIFY(shell.host.events().Dequeue(&r));
    QCOMPARE(r.message, uint32_t{WM_CLOSE});
    QCOMPARE(shell.host.input().lastCommandId.load(), 40001u);
    Sound* sound = &shell.host.sound();
    QCOMPARE(sound->played(), (std::vector<std::u16string>{u"OpenProg", u"Close"}));
  }

  void closeButtonWhileLooping() {
    AppletBuilder applet;
    applet.Forever();
    Shell shell(With(Write(applet)));
    QVERIFY(!shell.host.CheckAndStartApplet());
    // Unlike the test of the Quit command, this one does not wait for the applet to reach its
    // loop, so the close may come at any point of its start.
    shell.bar()->closeButton()->trigger();
    QTRY_VERIFY(shell.host.ended());
    QCOMPARE(shell.host.quitCode(), 0);
    QCOMPARE(shell.host.Finish(0), 0);
    // The window manager's close button does the same.
    Shell other(With(Write(applet, "other.app")));
    QVERIFY(!other.host.CheckAndStartApplet());
    other.window().close();
    QTRY_VERIFY(other.host.ended());
    QCOMPARE(other.host.Finish(0), 0);
  }

  void quitBuiltin() {
    AppletBuilder applet;
    // The endless loop at the end means that the applet cannot finish by itself; only quit can
    // bring the end awaited below.
    applet.Print(u"before").CallAndDrop("quit").Print(u"after").Forever();
    Shell shell(With(Write(applet)));
    QVERIFY(!shell.host.CheckAndStartApplet());
    QTRY_VERIFY(shell.host.ended());
    QCOMPARE(shell.host.quitCode(), 0);
    QCOMPARE(shell.host.Finish(0), 0);
    QCOMPARE(ConsoleText(shell), std::string("before\r\n"));
    // A sent close does not pass through the loop: no record.
    QCOMPARE(shell.host.events().count(), 0);
  }

  void closeWhileAppletWaitsInDialog_data() {
    QTest::addColumn<QString>("builtin");
    QTest::newRow("gets") << "gets";
    QTest::newRow("confirm") << "confirm";
    QTest::newRow("alert") << "alert";
    QTest::newRow("showconsole") << "showconsole";
    QTest::newRow("showabout") << "showabout";
  }
  void closeWhileAppletWaitsInDialog() {
    QFETCH(QString, builtin);
    AppletBuilder applet;
    // The two show calls take no argument, while the other three need a text on the stack.
    if (builtin != "showconsole" && builtin != "showabout") applet.Str(u"waiting");
    applet.CallAndDrop(builtin.toStdString()).Print(u"returned").Forever();
    Shell shell(With(Write(applet)));
    // A QPointer turns null when its widget is deleted, so the check below accepts a dialog that
    // is gone as well as one that is hidden, and never touches a dead widget.
    QPointer<QWidget> dialog;
    Dialogs dialogs;
    dialogs.Then(Any, [&](QWidget* w) {
      dialog = w;
      // The handler does not close the dialog itself, so the shell must end while the applet is
      // still waiting in it.
      shell.host.Interrupt();  // as SIGTERM does
    });
    QVERIFY(!shell.host.CheckAndStartApplet());
    QTRY_VERIFY(dialogs.done());
    QTRY_VERIFY(shell.host.ended());
    QVERIFY(!dialog || !dialog->isVisible());
    QCOMPARE(shell.host.Finish(shell.host.quitCode()), 0);
    QVERIFY(!shell.host.vm().running());
    QVERIFY(!shell.host.appletThreadJoinable());
  }

  void runtimeErrorLeavesWindowOpen() {
    AppletBuilder applet;
    // Negating a text is the run-time error. The print after it must not happen, which the empty
    // console shows further down.
    applet.Str(u"s").Op(Op::Neg).Print(u"after").Op(Op::Halt);
    Shell shell(With(Write(applet)));
    QString title, text;
    QMessageBox::Icon icon{};
    Dialogs dialogs;
    dialogs.Then(IsBox, [&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      box->button(QMessageBox::Ok)->click();
    });
    QVERIFY(!shell.host.CheckAndStartApplet());
    QTRY_VERIFY(dialogs.done());
    QCOMPARE(title, QString("ALERT"));
    QCOMPARE(text, QString("Cannot negate strings"));
    QCOMPARE(icon, QMessageBox::Warning);
    // The box is answered before the interpreter has been left, so this is awaited first; only
    // then does it mean something that the shell has not ended.
    QTRY_VERIFY(!shell.host.vm().insideInterpreter());
    QVERIFY(!shell.host.ended());
    QVERIFY(shell.window().isVisible());
    QCOMPARE(ConsoleText(shell), std::string());
    // With the applet gone, the Quit command must still end the shell.
    shell.command(kCmdQuit)->trigger();
    QTRY_VERIFY(shell.host.ended());
    QCOMPARE(shell.host.Finish(0), 0);  // 3 is for console mode only
  }

  void fatalErrorEndsShell() {
    // Texts pushed until the heaps are full: the duplication fails, which
    // is fatal. Every box is acknowledged; then the shell ends by itself.
    AppletBuilder applet;
    uint16_t loop = applet.here();
    applet.Str(std::u16string(4000, u'x')).Jmp(loop);
    Options o = With(Write(applet));
    // A small limit, so that the endless pushing runs out of memory soon.
    o.heapLimitMb = 1;
    Shell shell(o);
    QStringList texts;
    Dialogs dialogs;
    for (int i = 0; i < 2; ++i)
      dialogs.Then(IsBox, [&](QWidget* w) {
        texts << qobject_cast<QMessageBox*>(w)->text();
        w->close();
      });
    QVERIFY(!shell.host.CheckAndStartApplet());
    // No command, close or interrupt is given here: the end follows from the fatal error once both
    // boxes are closed.
    QTRY_VERIFY(shell.host.ended());
    QCOMPARE(shell.host.quitCode(), 0);
    QVERIFY(shell.host.vm().fatal());
    // The order counts: the failed allocation is reported first, then the lack of memory that ends
    // the run.
    QCOMPARE(texts, (QStringList{"Failed to Allocate Memory", "Running out memory"}));
    QCOMPARE(shell.host.Finish(0), 0);
  }

  void startupFailures() {
    // One way to fail at the start: the applet path, the box expected and the code that
    // CheckAndStartApplet must return.
    struct Case {
      QString applet, title, text;
      QMessageBox::Icon icon;
      int code;
    };
    QString wrong = dir_.filePath("wrong.app");
    {
      QFile f(wrong);
      QVERIFY(f.open(QIODevice::WriteOnly));
      QByteArray header(40, '\0');
      // The number is stored with its low byte first: 1976 = 7 x 256 + 184, so the bytes are B8
      // and 07, and the other 38 stay zero.
      header[0] = char(1976 & 0xFF);
      header[1] = char(1976 >> 8);
      f.write(header);
    }
    // This file is never created; the message expected for it carries the full path and the
    // system's error text.
    QString missing = dir_.filePath("missing.app");
    const Case cases[] = {
        {"", "Command Line Help",
         "Missing Input Parameter [applet]\nRun by Command Line: zxshell applet.app",
         QMessageBox::Warning, 0},
        {wrong, "Zendrix:", "Unknown File Format", QMessageBox::Critical, 1},
        {missing, "zxshell", "Cannot run " + missing + ": No such file or directory",
         QMessageBox::Critical, 2},
    };
    for (const Case& c : cases) {
      Shell shell(With(c.applet));
      QString title, text;
      QMessageBox::Icon icon{};
      Dialogs dialogs;
      dialogs.Then(IsBox, [&](QWidget* w) {
        auto* b = qobject_cast<QMessageBox*>(w);
        title = b->windowTitle();
        text = b->text();
        icon = b->icon();
        b->close();
      });
      // The box is shown and answered within this call, so the answer must already be queued, and
      // done can be checked right after without waiting.
      std::optional<int> code = shell.host.CheckAndStartApplet();
      QVERIFY(dialogs.done());
      QCOMPARE(code, std::optional<int>(c.code));
      QCOMPARE(title, c.title);
      QCOMPARE(text, c.text);
      QCOMPARE(icon, c.icon);
      // A start that fails must leave no applet thread behind.
      QVERIFY(!shell.host.appletThreadJoinable());
    }
  }
};

// The class with Q_OBJECT is defined in a .cpp file, so the code that moc generates for it has to
// be included after the class.
ZX_SHELL_TEST_MAIN(ShellWindowTest)
#include "shell_window_test.moc"

// --record in the real window, under the offscreen platform: a session made
// of the toolkit's own events (QTest's mouse and keys on the drawing area,
// the command bar's menus, the buttons and the line of the dialogs) is
// written as a script, and that script played again (in a window, and by
// zxshell in console mode) gives the applet the same records: the paint
// example draws the same screen, an applet that prints its events and
// answers prints the same text.
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "applet_builder.h"
#include "child_exit.h"
#include "patience.h"
#include "process_harness.h"
#include "shell_harness.h"

using namespace zx;
using namespace zx::test;

namespace {

// A menu item of the command bar chosen as a person does: a click on the
// menu's title, then on the item in the menu that opened.
void ChooseFromMenu(Shell& shell, QMenu* menu, uint32_t id) {
  CommandBar* bar = shell.bar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
  QTRY_VERIFY(menu->isVisible());
  QAction* item = shell.command(id);
  QVERIFY(item);
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
  // A person's next action comes after the command has been carried out.
  QTRY_COMPARE(shell.host.input().lastCommandId.load(), id);
}

// What console mode prints for the window's console text.
QByteArray AsConsoleOutput(std::string text) {
  QByteArray bytes = QByteArray::fromStdString(text);
  return bytes.replace("\r\n", "\n");
}

}  // namespace

class RecordTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;

  QString Path(const QString& name) { return dir_.filePath(name); }

  // zxshell --console --script SCRIPT [--screenshot SHOT] APPLET: its
  // standard output.
  QByteArray ReplayInConsole(const QString& script, const QString& applet, const QString& shot) {
    QStringList args{"--script", script};
    if (!shot.isEmpty()) args << "--screenshot" << shot;
    args << applet;
    pid_t pid = SpawnConsole(args, Path("out.txt"), Path("err.txt"), EnvironmentLines(), [] {});
    ConsoleRun run = WaitForConsole(pid, Path("out.txt"), Path("err.txt"));
    if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0)
      qWarning("console replay: status %d, %s", run.status, run.err.constData());
    return run.out;
  }

  // The script played in a window until its `close`; the console text.
  std::string ReplayInWindow(const QString& script, const QString& applet, const QString& shot) {
    Options o;
    o.applet = applet.toStdString();
    o.script = script.toStdString();
    o.screenshot = shot.toStdString();
    Shell shell(o);
    if (shell.host.CheckAndStartApplet()) return "<did not start>";
    if (!QTest::qWaitFor([&] { return shell.host.ended(); }, PatienceMs()))
      return "<the script did not close the window>";
    return ConsoleText(shell);
  }

 private slots:
  void initTestCase() { QVERIFY(dir_.isValid()); }

  // Strokes and a dot in two colours chosen from the user menu, drawn at
  // zoom 2 and played at zoom 1: the same picture in all three runs.
  void paintSessionDrawsTheSameScreen() {
    const QString applet = QString(ZX_EXAMPLES_DIR) + "/paint.app";
    const QString recording = Path("paint.script");
    {
      Options o;
      o.applet = applet.toStdString();
      o.zoom = 2;
      o.record = recording.toStdString();
      o.screenshot = Path("paint-recorded.png").toStdString();
      Shell shell(o);
      QVERIFY(!shell.host.CheckAndStartApplet());
      QTRY_VERIFY(shell.command(102) != nullptr);  // the applet's menu is built
      ChooseFromMenu(shell, shell.bar()->userMenu(), 102);
      DrawingArea* area = shell.area();
      auto at = [](int x, int y) { return QPoint(2 * x + 1, 2 * y); };
      QTest::mousePress(area, Qt::LeftButton, {}, at(20, 30));
      QTest::mouseMove(area, at(60, 70));
      QTest::mouseMove(area, at(110, 40));
      QTest::mouseRelease(area, Qt::LeftButton, {}, at(110, 40));
      ChooseFromMenu(shell, shell.bar()->userMenu(), 104);
      QTest::mouseClick(area, Qt::LeftButton, {}, at(150, 90));
      QTest::mousePress(area, Qt::LeftButton, {}, at(30, 100));
      QTest::mouseMove(area, at(180, 100));
      QTest::mouseRelease(area, Qt::LeftButton, {}, at(180, 100));
      // The last stroke is drawn once the applet has read every record.
      auto pixel = [&shell](int x, int y) {
        Image shown = shell.host.services().graphics.canvas.WindowCopy();
        return shown.Row(y)[x];
      };
      QTRY_VERIFY(pixel(170, 100) != pixel(300, 200));
      shell.window().close();
      QTRY_VERIFY(shell.host.ended());
    }
    QByteArray script = Slurp(recording);
    QVERIFY2(script.contains("# Applet: " + applet.toUtf8() + "\n"), script.constData());
    QVERIFY2(script.contains("shown at zoom 2"), script.constData());
    const QByteArray actions =
        "menu 102\ndown 20 30\nmove 60 70\nmove 110 40\nup 110 40\nmenu 104\n"
        "down 150 90\nup 150 90\ndown 30 100\nmove 180 100\nup 180 100\nclose\n";
    QVERIFY2(script.endsWith(actions), script.constData());

    ReplayInWindow(recording, applet, Path("paint-window.png"));
    ReplayInConsole(recording, applet, Path("paint-console.png"));
    const QByteArray recorded = Slurp(Path("paint-recorded.png"));
    QVERIFY(!recorded.isEmpty());
    QVERIFY(Slurp(Path("paint-window.png")) == recorded);
    QVERIFY(Slurp(Path("paint-console.png")) == recorded);
  }

  // Keys, a box answered with its button, the input line typed into and a
  // pen: the applet prints every record it reads and the answers, and
  // prints the same in the replays.
  void keysAndAnswersReachTheApplet() {
    const QString applet = Path("echo.app");
    // Exposures (event 7) are the window system's, not the person's: each
    // window gets its own, when it gets them, and console mode none.
    QVERIFY(WriteAssembled(applet, R"(
  .global int e
  CString "Go on?"
  CString "Question"
  CInt 0
  CInt 3
  CallBI MessageBox
  ToString
  CallBI putsl
  Pop
  CString "Name"
  CallBI gets
  CallBI putsl
  Pop
echo:
  CInt 1
  CallBI event
  SetG e
  CInt 7
  Eq
  JmpNZ echo
  GetG e
  ToString
  CString " "
  Add
  CallBI penx
  Add
  CString " "
  Add
  CallBI peny
  Add
  CString " "
  Add
  CallBI key
  vmToInt
  Add
  CallBI putsl
  Pop
  Jmp echo
)"));
    const QString recording = Path("echo.script");
    std::string printed;
    {
      Options o;
      o.applet = applet.toStdString();
      o.record = recording.toStdString();
      Shell shell(o);
      Dialogs dialogs;
      dialogs
          .Then(IsBox,
                [](QWidget* w) {
                  auto* box = static_cast<QMessageBox*>(w);
                  QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
                })
          .Then([](QWidget* w) { return Titled(w, "Name"); },
                [](QWidget* w) {
                  QLineEdit* edit = w->findChild<QLineEdit*>();
                  QTest::keyClicks(edit, "Ann Lee");
                  QTest::keyClick(edit, Qt::Key_Return);
                });
      QVERIFY(!shell.host.CheckAndStartApplet());
      QTRY_VERIFY(dialogs.done());
      QTRY_VERIFY(ConsoleText(shell).find("Ann Lee\r\n") != std::string::npos);
      DrawingArea* area = shell.area();
      QTest::keyClicks(area, "hiA");
      QTest::keyClick(area, Qt::Key_Return);
      QTest::keyClick(area, Qt::Key_Left);
      QTest::keyClick(area, Qt::Key_Shift);
      QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(7, 9));
      QTRY_VERIFY(ConsoleText(shell).find("5 7 9") != std::string::npos);
      printed = ConsoleText(shell);
      shell.window().close();
      QTRY_VERIFY(shell.host.ended());
    }
    QByteArray script = Slurp(recording);
    const QByteArray actions =
        "answer no\nanswer Ann Lee\ntype hiA\nkey 13\nkey 37\nkey 16\ndown 7 9\nup 7 9\n"
        "close\n";
    QVERIFY2(script.endsWith(actions), script.constData());
    QCOMPARE(QByteArray::fromStdString(ReplayInWindow(recording, applet, {})),
             QByteArray::fromStdString(printed));
    QCOMPARE(ReplayInConsole(recording, applet, {}), AsConsoleOutput(printed));
  }

  // A file that cannot be made is a mistake of the command line, before
  // any window or session.
  void anUnwritableFileIsRefusedAtOnce() {
    QProcess shell;
    StartShell(shell, {"--record", Path("no/such/folder/session.script"),
                       QString(ZX_EXAMPLES_DIR) + "/paint.app"});
    QVERIFY(shell.waitForFinished(PatienceMs()));
    ZX_COMPARE_EXIT(shell, 2);
    QVERIFY(shell.readAllStandardError().contains("cannot write recording '" +
                                                  Path("no/such/folder/session.script").toUtf8() +
                                                  "': No such file or directory"));
  }
};

ZX_SHELL_TEST_MAIN(RecordTest)
#include "record_test.moc"

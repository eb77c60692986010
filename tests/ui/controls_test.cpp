// The controls in the real window, under the offscreen platform: the
// applet cases of tests/applets/controls run here too, with their scripts
// performed on the widgets, and must print what they print in console
// mode; real clicks, typing, Tab and focus changes give the device's
// records and notifications; the widgets look and sit as they should.
#include "controls/controls.h"

#include <QCheckBox>
#include <QCursor>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <functional>

#include "applet_builder.h"
#include "child_exit.h"
#include "controls/qt/control_widgets.h"
#include "controls/qt/qt_controls.h"
#include "patience.h"
#include "shell/qt/scripted_user.h"
#include "shell_harness.h"
#include "ui/messages.h"

using namespace zx;
using namespace zx::test;

namespace {

// An applet case: its source, its script and the console text it expects.
struct AppletCase {
  std::string source;
  QByteArray script;
  QString expected;
};

AppletCase ReadCase(const QString& name) {
  QFile file(QString(ZX_TESTS_DIR) + "/applets/controls/" + name + ".zxs");
  if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(name));
  AppletCase c;
  c.source = file.readAll().toStdString();
  static const QRegularExpression directive("^; (expect|script): ?(.*)$");
  for (const QString& line : QString::fromStdString(c.source).split('\n')) {
    QRegularExpressionMatch m = directive.match(line);
    if (!m.hasMatch()) continue;
    if (m.captured(1) == "expect")
      c.expected += m.captured(2) + "\r\n";
    else
      c.script += m.captured(2).toUtf8() + "\n";
  }
  return c;
}

// A small form (push button 5, check box 7, radio button 8, edit box 9,
// list box 20 with the items a to f), "ready", then every event the applet
// reads as "code penx peny key guiid guigetfocus".
std::string Form(const std::string& more = "") {
  std::string source = R"(
  CInt 10
  CInt 10
  CInt 60
  CInt 20
  CInt 5
  CString "Go"
  CallBI addbutton
  Pop
  CInt 10
  CInt 40
  CInt 80
  CInt 20
  CInt 7
  CString "Check"
  CallBI addcheckbox
  Pop
  CInt 10
  CInt 70
  CInt 80
  CInt 20
  CInt 8
  CString "Radio"
  CallBI addradio
  Pop
  CInt 100
  CInt 10
  CInt 100
  CInt 20
  CInt 9
  CallBI addeditbox
  Pop
  CInt 100
  CInt 40
  CInt 100
  CInt 66
  CInt 20
  CallBI addlistbox
  Pop
)";
  for (const char* item : {"a", "b", "c", "d", "e", "f"})
    source += std::string("  CInt 20\n  CString \"") + item + "\"\n  CallBI lbaddstr\n  Pop\n";
  return source + more + "  CString \"ready\"\n  CallBI putsl\n  Pop\n" +
         EchoEvents({"penx", "peny", "key", "guiid", "guigetfocus"});
}

// The lines the applet printed after "ready".
QStringList Printed(Shell& shell) {
  QStringList lines = QString::fromStdString(ConsoleText(shell)).split("\r\n");
  lines.removeAll(QString());
  qsizetype ready = lines.indexOf("ready");
  return ready < 0 ? QStringList() : lines.mid(ready + 1);
}

// The records queued so far, taken from the queue, collected across
// calls, in words.
QStringList Records(AppletHost& host) {
  static QStringList seen;
  static AppletHost* of = nullptr;
  if (of != &host) seen.clear();
  of = &host;
  EventRecord r;
  while (host.events().Dequeue(&r)) {
    QString at = QString(" %1,%2").arg(r.lParam & 0xFFFF).arg(r.lParam >> 16);
    switch (r.message) {
      case WM_LBUTTONDOWN:
        seen << "down" + at;
        break;
      case WM_LBUTTONUP:
        seen << "up" + at;
        break;
      case WM_MOUSEMOVE:
        seen << "move" + at;
        break;
      case WM_LBUTTONDBLCLK:
        seen << "dbl" + at;
        break;
      case WM_KEYDOWN:
        seen << QString("keydown %1").arg(r.wParam);
        break;
      case WM_KEYUP:
        seen << QString("keyup %1").arg(r.wParam);
        break;
      case WM_CHAR:
        seen << QString("char %1").arg(r.wParam);
        break;
      case kCommandRecord:
        seen << "command";
        break;
      case WM_PAINT:
        break;  // the window's exposures are not the controls'
      default:
        seen << QString::number(r.message);
    }
  }
  return seen;
}

// Closes every dialog that opens, and counts them by title.
class DialogCloser : public QObject {
 public:
  DialogCloser() { qApp->installEventFilter(this); }
  ~DialogCloser() override { qApp->removeEventFilter(this); }
  QStringList titles;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (event->type() != QEvent::Show || !dialog) return false;
    titles << dialog->windowTitle();
    QTimer::singleShot(0, dialog, [dialog] { dialog->close(); });
    return false;
  }
};

}  // namespace

class ControlsTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  int next_ = 0;

  Options With(const std::string& source, const QByteArray& script = {}, int zoom = 1) {
    QString path = dir_.filePath(QString("applet%1.app").arg(next_++));
    if (!WriteAssembled(path, source)) qFatal("cannot assemble %s", qPrintable(path));
    Options o;
    o.applet = path.toStdString();
    o.zoom = zoom;
    if (!script.isEmpty()) {
      QString scriptPath = dir_.filePath(QString("script%1.txt").arg(next_++));
      QFile f(scriptPath);
      if (!f.open(QIODevice::WriteOnly) || f.write(script) != script.size()) qFatal("script");
      o.script = scriptPath.toStdString();
    }
    return o;
  }

 private slots:
  void initTestCase() { QVERIFY(dir_.isValid()); }

  // The same applet and script in a window give what they give in console
  // mode, at any zoom.
  void appletCasesAsInConsoleMode_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("zoom");
    for (const char* name : {"clicks", "states", "table", "lists", "picks", "typing"}) {
      QTest::newRow(name) << name << 1;
      QTest::newRow(QByteArray(name) + " zoom 2") << name << 2;
    }
  }
  void appletCasesAsInConsoleMode() {
    QFETCH(QString, name);
    QFETCH(int, zoom);
    AppletCase c = ReadCase(name);
    Shell shell(With(c.source, c.script, zoom));
    QVERIFY(shell.prepared);
    QVERIFY(!shell.host.CheckAndStartApplet());
    QTRY_COMPARE(QString::fromStdString(ConsoleText(shell)).split("\r\n"),
                 c.expected.split("\r\n"));
  }

  // Controls whose ids are the shell's commands run them on every
  // notification: 40003 opens the console, 40002 the About window, each
  // for getting the focus and for the click (and a command record then
  // follows), 40001 closes the shell.
  void commandIdsRunTheShellsCommands() {
    DialogCloser closer;
    Shell shell(With(ReadCase("commands").source));
    QVERIFY(QTest::qWaitForWindowActive(&shell.window()));
    QVERIFY(!shell.host.CheckAndStartApplet());
    QtControls& controls = shell.ui().controls();
    QTRY_VERIFY(controls.control(5));
    QWindow* window = shell.window().windowHandle();
    auto click = [&](int32_t id) {
      // As a person clicks: once the windows the last click opened have
      // closed, in the main window, which the click makes active.
      QTRY_VERIFY(!QApplication::activeModalWidget());
      shell.window().activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&shell.window()));
      QWidget* control = controls.control(id);
      QTest::mouseClick(window, Qt::LeftButton, {},
                        control->mapTo(&shell.window(), control->rect().center()));
    };
    click(40003);
    QTRY_VERIFY(ConsoleText(shell).find("8 29 9 40003") != std::string::npos);
    QVERIFY(!closer.titles.isEmpty());
    QString console = closer.titles.first();
    closer.titles.clear();
    click(105538);
    QTRY_VERIFY(ConsoleText(shell).find("8 29 9 40002") != std::string::npos);
    QVERIFY(closer.titles.contains(console));  // 40003 lost the focus
    QVERIFY(closer.titles.count() > closer.titles.count(console));
    click(40001);
    QTRY_VERIFY(shell.host.ended());
  }

  // The order form of examples/, filled in by a script, in a window and in
  // console mode.
  void formExample() {
    QFile source(QString(ZX_TESTS_DIR) + "/../examples/form.zxs");
    QVERIFY(source.open(QIODevice::ReadOnly));
    QByteArray script =
        "edit 1 Ann\nselect 5 2\nclick 2\nclick 4\nclick 6\nclick 3\nclick 7\nclick 6\n";
    QString expected = "Order: Ann, Figs, gift wrapped, by courier\nOrder: , , by post\n";
    Options o = With(source.readAll().toStdString(), script);
    {
      Shell shell(o);
      QVERIFY(!shell.host.CheckAndStartApplet());
      QTRY_COMPARE(QString::fromStdString(ConsoleText(shell)),
                   QString(expected).replace("\n", "\r\n"));
    }
    QProcess console;
    console.start(ZXSHELL_PATH, {"--console", "--script", QString::fromStdString(o.script),
                                 QString::fromStdString(o.applet)});
    QVERIFY(console.waitForFinished(10000));
    ZX_COMPARE_EXIT(console, 0);
    QCOMPARE(QString::fromUtf8(console.readAllStandardOutput()), expected);
  }

  // The desktop's own widgets, where the device showed its controls, at
  // the zoom: edit and list boxes above every button.
  void widgetsAsTheDeviceShowsThem() {
    std::string under = R"(
  CInt 150
  CInt 15
  CInt 40
  CInt 10
  CInt 6
  CString "&Under"
  CallBI addbutton
  Pop
)";
    Shell shell(With(Form(under), {}, 2));
    QVERIFY(!shell.host.CheckAndStartApplet());
    QTRY_VERIFY(ConsoleText(shell).find("ready") != std::string::npos);
    QtControls& controls = shell.ui().controls();
    auto* push = qobject_cast<QPushButton*>(controls.control(5));
    auto* check = qobject_cast<QCheckBox*>(controls.control(7));
    auto* radio = qobject_cast<QRadioButton*>(controls.control(8));
    auto* edit = qobject_cast<QLineEdit*>(controls.control(9));
    auto* list = qobject_cast<QListWidget*>(controls.control(20));
    QVERIFY(push && check && radio && edit && list);
    QCOMPARE(push->text(), QString("Go"));
    QCOMPARE(push->geometry(), QRect(20, 20, 120, 40));
    QCOMPARE(list->geometry(), QRect(200, 80, 200, 132));
    QCOMPARE(push->font().pointSizeF(), QApplication::font(push).pointSizeF() * 2);
    for (QWidget* w : std::initializer_list<QWidget*>{push, check, radio, edit, list}) {
      QVERIFY(w->isVisible());
      QCOMPARE(w->parentWidget(), shell.area());
      QVERIFY(w->property(kDoubleTapsProperty).toBool());
      QCOMPARE(w->focusPolicy(), Qt::StrongFocus);
    }
    QCOMPARE(push->property(kControlIdProperty).toInt(), 5);
    QVERIFY(!radio->autoExclusive());
    QCOMPARE(check->checkState(), Qt::Unchecked);
    QVERIFY(edit->hasFrame());
    QCOMPARE(edit->text(), QString());
    // The list box: a border a device pixel wide, rows of 16, a scroll bar
    // 13 wide because six items do not fit four rows.
    QCOMPARE(list->count(), 6);
    QCOMPARE(list->frameWidth(), 2);
    QCOMPARE(list->visualItemRect(list->item(1)).height(), 32);
    QVERIFY(list->verticalScrollBar()->isVisible());
    QCOMPARE(list->verticalScrollBar()->width(), 26);
    QCOMPARE(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Made after the edit box, button 6 lies under it; its ampersand is
    // drawn, not a shortcut that would take Alt+U from the applet.
    auto* hidden = qobject_cast<QPushButton*>(controls.control(6));
    QVERIFY(hidden);
    QCOMPARE(shell.area()->childAt(QPoint(320, 40)), edit);
    QCOMPARE(hidden->shortcut(), QKeySequence());
    // A zoomed device, not small marks in large frames: the check mark's
    // box and the radio circle are twice the desktop's.
    QStyle* desktop = QApplication::style();
    QCOMPARE(check->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, check),
             2 * desktop->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, nullptr));
    QCOMPARE(radio->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, radio),
             2 * desktop->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, nullptr));
    // Where the check box draws its mark: a box as large.
    QStyleOptionButton option;
    option.initFrom(check);
    QRect mark = check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, check);
    QCOMPARE(mark.width(), 2 * desktop->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, nullptr));
  }

  // Real clicks and typing: the records and notifications of the device.
  // The applet only makes the form; the test reads the queue.
  void realClicksAndTyping() {
    Shell shell(With(Form("  Halt\n")));
    QVERIFY(QTest::qWaitForWindowActive(&shell.window()));
    QVERIFY(!shell.host.CheckAndStartApplet());
    QtControls& controls = shell.ui().controls();
    QTRY_VERIFY(controls.control(20));
    QWindow* window = shell.window().windowHandle();
    auto at = [&](int id, QPoint p) { return controls.control(id)->mapTo(&shell.window(), p); };
    std::atomic<uint32_t>& last = shell.host.input().lastCommandId;
    QStringList expected;
    auto then = [&](std::function<void()> act, QStringList records, uint32_t id) {
      act();
      expected << records;
      QTRY_COMPARE(Records(shell.host), expected);
      QCOMPARE(last.load(), id);
    };
    then(
        [&] {
          QTest::mouseClick(window, Qt::LeftButton, {}, at(5, {5, 6}));
        },
        {"down 5,6", "command", "up 5,6"}, 5);
    then(
        [&] {
          QTest::mouseClick(window, Qt::LeftButton, {}, at(7, {3, 4}));
        },
        {"down 3,4", "command", "up 3,4"}, 7);
    QCOMPARE(controls.SendMessage(7, BM_GETCHECK, 0, {}), int32_t{BST_CHECKED});
    // A double click on the push button: one command, then the double tap.
    then(
        [&] {
          QTest::mouseDClick(window, Qt::LeftButton, {}, at(5, {5, 6}));
        },
        {"down 5,6", "command", "up 5,6", "dbl 5,6", "up 5,6"}, 5);
    // ... on the check box: two.
    then(
        [&] {
          QTest::mouseDClick(window, Qt::LeftButton, {}, at(7, {3, 4}));
        },
        {"down 3,4", "command", "up 3,4", "dbl 3,4", "command", "up 3,4"}, 7);
    QCOMPARE(controls.SendMessage(7, BM_GETCHECK, 0, {}), int32_t{BST_CHECKED});
    // The edit box: the keys go to it, and to the applet.
    then(
        [&] {
          QTest::mouseClick(window, Qt::LeftButton, {}, at(9, {2, 2}));
        },
        {"down 2,2", "up 2,2"}, 9);
    last = 0;
    then(
        [&] {
          QTest::keyClick(window, 'a');
          QTest::keyClick(window, 'b');
        },
        {"keydown 65", "char 97", "keyup 65", "keydown 66", "char 98", "keyup 66"}, 9);
    QCOMPARE(qobject_cast<QLineEdit*>(controls.control(9))->text(), QString("ab"));
    // The space bar clicks a button that has the focus, at its release.
    controls.SetFocus(8);
    then([&] { QTest::keyClick(window, Qt::Key_Space); },
         {"keydown 32", "char 32", "command", "keyup 32"}, 8);
    QCOMPARE(controls.SendMessage(8, BM_GETCHECK, 0, {}), int32_t{BST_CHECKED});
    // An item of the list box, then the pen dragged to another.
    QListWidget* list = qobject_cast<QListWidget*>(controls.control(20));
    QPoint a = list->visualItemRect(list->item(0)).center();
    QPoint d = list->visualItemRect(list->item(3)).center();
    auto onList = [&](QPoint p) { return list->viewport()->mapTo(&shell.window(), p); };
    then(
        [&] {
          QTest::mousePress(window, Qt::LeftButton, {}, onList(a));
          QTest::mouseMove(window, onList(d));
          QTest::mouseRelease(window, Qt::LeftButton, {}, onList(d));
        },
        {QString("down %1,%2").arg(a.x()).arg(a.y()), QString("move %1,%2").arg(d.x()).arg(d.y()),
         QString("up %1,%2").arg(d.x()).arg(d.y())},
        20);
    QCOMPARE(controls.SendMessage(20, LB_GETCURSEL, 0, {}), 3);
  }

  // Tab and Shift+Tab move the focus among the controls, in the order they
  // were made, round; the applet still gets the keys. The arrows move
  // nothing in a button, and Tab on the drawing area keeps the focus.
  void tabMovesAmongTheControls() {
    Shell shell(With(Form()));
    QVERIFY(QTest::qWaitForWindowActive(&shell.window()));
    QVERIFY(!shell.host.CheckAndStartApplet());
    QTRY_VERIFY(ConsoleText(shell).find("ready") != std::string::npos);
    QtControls& controls = shell.ui().controls();
    QWindow* window = shell.window().windowHandle();
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = {}) {
      QTest::keyClick(window, k, mods);
      return QApplication::focusWidget();
    };
    controls.SetFocus(5);
    QCOMPARE(key(Qt::Key_Tab), controls.control(7));
    QCOMPARE(key(Qt::Key_Tab), controls.control(8));
    QCOMPARE(key(Qt::Key_Tab, Qt::ShiftModifier), controls.control(7));
    QCOMPARE(key(Qt::Key_Down), controls.control(7));
    QCOMPARE(key(Qt::Key_Right), controls.control(7));
    for (int id : {8, 9, 20, 5}) QCOMPARE(key(Qt::Key_Tab), controls.control(id));
    QCOMPARE(key(Qt::Key_Left), controls.control(5));
    controls.SetFocus(-99);
    QCOMPARE(key(Qt::Key_Tab), shell.area());
    QCOMPARE(controls.GetFocus(), -1);
    QTRY_VERIFY(Printed(shell).contains("10 0 0 9 5 -1"));
  }

  // The focus as the device reported it, also while another window is in
  // front, when the toolkit tells the widgets nothing: getting and losing
  // it set the last command id (push buttons, edit and list boxes do, check
  // boxes do not). The window has it back, unreported, when it is active
  // again.
  void focusReportsWhileInactive() {
    Shell shell(With(Form()));
    QVERIFY(!shell.host.CheckAndStartApplet());
    QTRY_VERIFY(ConsoleText(shell).find("ready") != std::string::npos);
    QtControls& controls = shell.ui().controls();
    std::atomic<uint32_t>& last = shell.host.input().lastCommandId;
    QWidget other;
    other.setGeometry(0, 0, 50, 50);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(!shell.window().isActiveWindow());
    controls.SetFocus(9);
    QCOMPARE(last.load(), 9u);
    // The keyboard is in another window of the shell: no control has it.
    QCOMPARE(controls.GetFocus(), -1);
    controls.SetFocus(5);
    QCOMPARE(last.load(), 5u);
    controls.SetFocus(7);
    QCOMPARE(last.load(), 5u);  // the push button lost it; the check box says nothing
    controls.SetFocus(20);
    QCOMPARE(last.load(), 20u);
    last = 0;
    shell.window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&shell.window()));
    // The list box has the focus again, which moved only between windows.
    QTRY_COMPARE(QApplication::focusWidget(), controls.control(20));
    QCOMPARE(last.load(), 0u);
    QCOMPARE(controls.GetFocus(), 20);
    // Deleting the control that has the focus gives it to the main window.
    QPointer<QWidget> gone = controls.control(20);
    last = 0;
    controls.Delete(20, 20);
    QCOMPARE(last.load(), 20u);
    QCOMPARE(QApplication::focusWidget(), shell.area());
    QCOMPARE(controls.GetFocus(), -1);
    QVERIFY(!controls.control(20));
    QTRY_VERIFY(gone.isNull());
  }

  // The keys pick items in a focused list box, which reports each change.
  void listBoxKeys() {
    Shell shell(With(Form()));
    QVERIFY(QTest::qWaitForWindowActive(&shell.window()));
    QVERIFY(!shell.host.CheckAndStartApplet());
    QTRY_VERIFY(ConsoleText(shell).find("ready") != std::string::npos);
    QtControls& controls = shell.ui().controls();
    QWindow* window = shell.window().windowHandle();
    QCOMPARE(controls.SendMessage(20, LB_SETCURSEL, 0, {}), 0);
    controls.SetFocus(9);
    controls.SetFocus(20);
    std::atomic<uint32_t>& last = shell.host.input().lastCommandId;
    auto pick = [&](Qt::Key k) {
      last = 0;
      QTest::keyClick(window, k);
      return std::pair{controls.SendMessage(20, LB_GETCURSEL, 0, {}), int(last.load())};
    };
    QCOMPARE(pick(Qt::Key_Down), std::pair(1, 20));
    QCOMPARE(pick(Qt::Key_End), std::pair(5, 20));
    QCOMPARE(pick(Qt::Key_Home), std::pair(0, 20));
    QCOMPARE(pick(Qt::Key_Up), std::pair(0, 0));  // no change, no report
    QCOMPARE(pick(Qt::Key_D), std::pair(3, 20));
    auto* list = dynamic_cast<ListBox*>(controls.control(20));
    QCOMPARE(list->model().top(), list->verticalScrollBar()->value());
  }

  // The wait cursor: on and off as often as asked, and gone when the
  // applet ends.
  void waitCursorUntilTheRunEnds() {
    Shell shell(With(R"(
  CInt 1
  CallBI cursorwait
  Pop
  CInt 1
  CallBI cursorwait
  Pop
  CString "on"
  CallBI putsl
  Pop
  CallBI waitp
  Pop
  CInt 0
  CallBI cursorwait
  Pop
  CString "off"
  CallBI putsl
  Pop
  CInt 7
  CallBI cursorwait
  Pop
  CString "on again"
  CallBI putsl
  Pop
  CallBI waitp
  Pop
  Halt
)"));
    QVERIFY(!shell.host.CheckAndStartApplet());
    QWidget* area = shell.area();
    QTRY_VERIFY(ConsoleText(shell).find("on") != std::string::npos);
    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QTest::mouseClick(area, Qt::LeftButton, {}, {5, 5});
    QTRY_VERIFY(ConsoleText(shell).find("on again") != std::string::npos);
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QTest::mouseClick(area, Qt::LeftButton, {}, {5, 5});
    QTRY_VERIFY(!shell.host.appletThreadJoinable() || !QApplication::overrideCursor());
    QTRY_VERIFY(!QApplication::overrideCursor());
  }

  // The 101st control is refused, with a line in the debug log, and no
  // widget is made for it; a hundred demonstration list boxes at most.
  void aHundredControls() {
    QString logPath = dir_.filePath("controls.log");
    Options o = With("Halt\n");
    o.debugLog = logPath.toStdString();
    Shell shell(o);
    QtControls& controls = shell.ui().controls();
    for (int32_t id = 1; id <= 101; ++id)
      controls.Add(UM_ADDBUTTON, ControlRecord{.x = id,
                                               .y = 5,
                                               .id = id,
                                               .width = 20,
                                               .height = 10,
                                               .text = u"b",
                                               .style = kPushButtonStyle});
    for (int i = 0; i < 101; ++i)
      controls.Add(UM_ADDLISTBOXDEMO,
                   ControlRecord{.x = 5, .y = 50, .id = 7, .width = 20, .height = 30, .text = u""});
    int buttons = 0, lists = 0;
    for (QWidget* w : shell.area()->findChildren<QWidget*>()) {
      buttons += qobject_cast<QPushButton*>(w) != nullptr;
      lists += qobject_cast<QListWidget*>(w) != nullptr;
    }
    QCOMPARE(buttons, 100);
    QCOMPARE(lists, 100);
    QCOMPARE(controls.table().count(), 100);
    QVERIFY(controls.control(100));
    QVERIFY(!controls.control(101));
    QCOMPARE(controls.GetText(101), std::u16string());
    auto logged = [&] {
      QFile log(logPath);
      return log.open(QIODevice::ReadOnly) && log.readAll().contains("control 101 is not created");
    };
    QTRY_VERIFY(logged());
  }

  // Controls added once the shell has begun to close get no window, but
  // their entries all the same: every operation on their ids does nothing
  // and gives 0 or the empty text, and a range delete removes them.
  void controlsWithoutAWindow() {
    Shell shell(With("Halt\n"));
    QtControls& controls = shell.ui().controls();
    controls.Add(UM_ADDBUTTON, ControlRecord{.x = 5,
                                             .y = 5,
                                             .id = 5,
                                             .width = 40,
                                             .height = 20,
                                             .text = u"Early",
                                             .style = kCheckBoxStyle});
    controls.End();
    controls.Add(UM_ADDBUTTON, ControlRecord{.x = 5,
                                             .y = 30,
                                             .id = 6,
                                             .width = 40,
                                             .height = 20,
                                             .text = u"Late",
                                             .style = kCheckBoxStyle});
    controls.Add(UM_ADDLISTBOX,
                 ControlRecord{.x = 60, .y = 5, .id = 7, .width = 40, .height = 50, .text = u""});
    controls.Add(UM_ADDEDITBOX,
                 ControlRecord{.x = 60, .y = 60, .id = 8, .width = 40, .height = 20, .text = u""});
    QCOMPARE(controls.table().count(), 4);
    QVERIFY(controls.control(5));
    for (int32_t id : {6, 7, 8}) {
      QVERIFY(!controls.control(id));
      controls.SetText(id, u"text");
      QCOMPARE(controls.GetText(id), std::u16string());
      controls.SetFocus(id);
      QCOMPARE(controls.GetFocus(), -1);
      QCOMPARE(controls.SendMessage(id, BM_SETCHECK, BST_CHECKED, {}), 0);
      QCOMPARE(controls.SendMessage(id, BM_GETCHECK, 0, {}), 0);
      for (uint32_t message : {LB_ADDSTRING, LB_INSERTSTRING, LB_GETCOUNT, LB_GETTEXTLEN})
        QCOMPARE(controls.SendMessage(id, message, 0, u"item"), 0);
      QCOMPARE(controls.ItemText(id, 0), std::u16string());
    }
    QCOMPARE(controls.GetText(5), std::u16string(u"Early"));
    controls.Delete(6, 8);
    QCOMPARE(controls.table().count(), 1);
    QCOMPARE(controls.table().at(0).id, 5);
  }
};

ZX_SHELL_TEST_MAIN(ControlsTest)
#include "controls_test.moc"

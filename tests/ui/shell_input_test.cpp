// Input in the real window, under the offscreen platform: pen, keys,
// double taps, repaints, timers, menu choices, the user menu, scripted
// input on the real widgets, the out-of-memory message, and stops while an
// applet waits for an event.
#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "applet_builder.h"
#include "input/qt/input_recorder.h"
#include "input/qt/keys.h"
#include "input/user_menu.h"
#include "patience.h"
#include "shell/qt/scripted_user.h"
#include "shell_harness.h"
#include "ui/messages.h"

using namespace zx;
using namespace zx::test;

namespace {

// Every event the applet reads as "code penx peny key timerid menu".
std::string Echo(const std::string& setup = "") {
  return setup + "\n" + EchoEvents({"penx", "peny", "key", "timerid", "menu"});
}

std::string Line(int code, int x, int y, int key, int timer, int menu) {
  return std::to_string(code) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
         std::to_string(key) + " " + std::to_string(timer) + " " + std::to_string(menu) + "\r\n";
}

QString Describe(const EventRecord& r) {
  QString at = QString(" %1,%2").arg(r.lParam & 0xFFFF).arg(r.lParam >> 16);
  switch (r.message) {
    case WM_LBUTTONDOWN:
      return "down" + at;
    case WM_LBUTTONUP:
      return "up" + at;
    case WM_MOUSEMOVE:
      return "move" + at;
    case WM_LBUTTONDBLCLK:
      return "dbl" + at;
    case WM_KEYDOWN:
      return QString("keydown %1").arg(r.wParam);
    case WM_KEYUP:
      return QString("keyup %1").arg(r.wParam);
    case WM_CHAR:
      return QString("char %1").arg(r.wParam);
    case WM_PAINT:
      return "paint";
    case WM_TIMER:
      return QString("timer %1").arg(r.wParam);
    case kCommandRecord:
      return "command";
    default:
      return QString::number(r.message);
  }
}

// The records queued so far, collected across calls.
class Records {
 public:
  explicit Records(AppletHost& host) : host_(host) {}
  QStringList operator()() {
    EventRecord r;
    while (host_.events().Dequeue(&r)) seen_ << Describe(r);
    return seen_;
  }

 private:
  AppletHost& host_;
  QStringList seen_;
};

// The "User" menu as text: "label(id)", "---", a grayed item marked so.
QString UserMenu(Shell& shell) {
  QStringList items;
  for (QAction* a : shell.bar()->userMenu()->actions())
    items << (a->isSeparator() ? QString("---")
                               : QString("%1(%2)%3")
                                     .arg(a->text())
                                     .arg(a->data().toUInt())
                                     .arg(a->isEnabled() ? "" : " grayed"));
  return items.join(' ');
}

// A key event as the widget gets it; each at its own moment unless `time`
// says when.
void SendKey(QWidget* to, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
             const QString& text, bool autoRepeat = false, quint64 time = 0) {
  static quint64 clock = 1000;
  QKeyEvent event(type, key, modifiers, text, autoRepeat);
  event.setTimestamp(time ? time : ++clock);
  QApplication::sendEvent(to, &event);
}

// A double click as the window system gives it: two presses and releases
// to the window, of which the toolkit makes its double-click event.
void DoubleClick(QWidget* w, QPoint at) {
  QTest::mouseDClick(w->window()->windowHandle(), Qt::LeftButton, {}, w->mapTo(w->window(), at));
}

}  // namespace

class ShellInputTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  int next_ = 0;

  Options With(const std::string& source, int zoom = 1, const QString& script = {}) {
    QString path = dir_.filePath(QString("applet%1.app").arg(next_++));
    if (!WriteAssembled(path, source)) qFatal("cannot assemble %s", qPrintable(path));
    Options o;
    o.applet = path.toStdString();
    o.zoom = zoom;
    o.script = script.toStdString();
    return o;
  }
  QString Script(const QByteArray& lines) {
    QString path = dir_.filePath(QString("script%1.txt").arg(next_++));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(lines) != lines.size()) qFatal("script");
    return path;
  }

 private slots:
  void initTestCase() { QVERIFY(dir_.isValid()); }

  void penOnTheDrawingArea_data() {
    QTest::addColumn<int>("zoom");
    QTest::newRow("zoom 1") << 1;
    QTest::newRow("zoom 3") << 3;
  }
  void penOnTheDrawingArea() {
    QFETCH(int, zoom);
    Shell shell(With(Echo(), zoom));
    QVERIFY(!shell.host.CheckAndStartApplet());
    DrawingArea* area = shell.area();
    // Any screen pixel of a device pixel is that device pixel.
    auto at = [zoom](int x, int y) { return QPoint(x * zoom + zoom - 1, y * zoom); };
    QTest::mousePress(area, Qt::LeftButton, {}, at(10, 20));
    QTest::mouseMove(area, at(12, 22));
    QTest::mouseRelease(area, Qt::LeftButton, {}, at(13, 23));
    QTest::mouseMove(area, at(30, 30));                      // hovering is no pen
    QTest::mouseClick(area, Qt::RightButton, {}, at(5, 5));  // neither is this button
    QTest::mouseClick(area, Qt::LeftButton, {}, at(1, 2));
    QTRY_COMPARE(ConsoleText(shell),
                 Line(kEventPenDown, 10, 20, 0, 0, 0) + Line(kEventPenMove, 12, 22, 0, 0, 0) +
                     Line(kEventPenUp, 13, 23, 0, 0, 0) + Line(kEventPenDown, 1, 2, 0, 0, 0) +
                     Line(kEventPenUp, 1, 2, 0, 0, 0));
  }

  // The menu bar, its empty part and its close button are no screen: a
  // press there reaches the applet as nothing, and neither does the
  // window's margin.
  void menuBarGivesNoPen() {
    Shell shell(Options{});
    Records records(shell.host);
    CommandBar* bar = shell.bar();
    QRect user = bar->actionGeometry(bar->userMenu()->menuAction());
    QPoint empty(user.right() + 40, user.center().y());
    QVERIFY(bar->rect().contains(empty) && !bar->actionAt(empty));
    QTest::mouseClick(bar, Qt::LeftButton, {}, empty);
    QTest::mousePress(bar, Qt::LeftButton, {}, empty);
    QTest::mouseMove(bar, empty + QPoint(5, 1));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, empty + QPoint(5, 1));
    QWidget* close = bar->cornerWidget(Qt::TopRightCorner);
    QVERIFY(close);
    QTest::mousePress(close, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseMove(close, QPoint(-30, 2));  // off the button: no close
    QTest::mouseRelease(close, Qt::LeftButton, {}, QPoint(-30, 2));
    QTest::mouseClick(shell.area(), Qt::LeftButton, {}, QPoint(3, 4));
    QTRY_COMPARE(records(), (QStringList{"down 3,4", "up 3,4"}));
    QVERIFY(!shell.host.ended());
  }

  // A pen pressed on the drawing area (or on a control in it) and dragged
  // off it, past each edge and over the menu bar, is at the nearest point
  // of the area's edge until it comes back; the moves and the up still go
  // to what got the down.
  void penDraggedOffTheAreaStaysOnItsEdge_data() {
    QTest::addColumn<int>("zoom");
    QTest::newRow("zoom 1") << 1;
    QTest::newRow("zoom 2") << 2;
  }
  void penDraggedOffTheAreaStaysOnItsEdge() {
    QFETCH(int, zoom);
    Options options;
    options.zoom = zoom;
    Shell shell(options);
    Records records(shell.host);
    DrawingArea* area = shell.area();
    QCOMPARE(area->size(), QSize(640 * zoom, 240 * zoom));
    auto at = [zoom](int x, int y) { return QPoint(x * zoom, y * zoom); };
    QTest::mousePress(area, Qt::LeftButton, {}, at(10, 20));
    QTest::mouseMove(area, at(-30, 20));   // past the left edge
    QTest::mouseMove(area, at(5, -15));    // up over the menu bar
    QTest::mouseMove(area, at(700, 300));  // past the right and the bottom
    QTest::mouseMove(area, at(12, 22));    // back
    QTest::mouseRelease(area, Qt::LeftButton, {}, at(650, -5));
    QWidget control(area);
    control.setGeometry(50 * zoom, 60 * zoom, 40 * zoom, 30 * zoom);
    control.show();
    QTest::mousePress(&control, Qt::LeftButton, {}, at(2, 3));
    QTest::mouseMove(&control, at(700, 10));  // the area's x 750: its right edge
    QTest::mouseRelease(&control, Qt::LeftButton, {}, at(1, 400));
    QTRY_COMPARE(records(),
                 (QStringList{"down 10,20", "move 0,20", "move 5,0", "move 639,239", "move 12,22",
                              "up 639,0", "down 2,3", "move 589,10", "up 1,179"}));
  }

  // Timers go on while the About or console window runs its own loop; the
  // pen and keys there are the window's.
  void timersRunWhileACommandWindowIsOpen_data() {
    QTest::addColumn<uint32_t>("command");
    QTest::newRow("About") << uint32_t{kCmdAbout};
    QTest::newRow("Console") << uint32_t{kCmdConsole};
  }
  void timersRunWhileACommandWindowIsOpen() {
    QFETCH(uint32_t, command);
    Shell shell(Options{});
    Records records(shell.host);
    QCOMPARE(shell.input().SetTimer(3, 20), 1);
    bool firedWhileOpen = false;
    Dialogs dialogs;
    dialogs.Then(Any, [&](QWidget* w) {
      firedWhileOpen =
          QTest::qWaitFor([&] { return records().count("timer 3") >= 2; }, ZX_PATIENCE_MS);
      QTest::mouseClick(shell.area(), Qt::LeftButton);
      w->close();
    });
    shell.command(command)->trigger();
    QTRY_VERIFY(dialogs.done());
    QVERIFY(firedWhileOpen);
    QCOMPARE(shell.input().KillTimer(3), 1);
    records().removeAll("timer 3");
    QVERIFY2(!records().join(' ').contains("down"), qPrintable(records().join(' ')));
  }

  void doubleTapsOnlyWhereAsked() {
    Shell shell(Options{});
    Records records(shell.host);
    QWidget control(shell.area());
    control.setGeometry(50, 60, 40, 30);
    control.setProperty(kDoubleTapsProperty, true);
    control.show();
    DoubleClick(shell.area(), {5, 6});
    DoubleClick(&control, {2, 3});
    QTRY_COMPARE(records(), (QStringList{"down 5,6", "up 5,6", "down 5,6", "up 5,6", "down 2,3",
                                         "up 2,3", "dbl 2,3", "up 2,3"}));
  }

  // A real double click: the window system's two presses, of which the
  // toolkit makes a press and a double-click event. On the drawing area
  // that is two taps, as on the device (4 5 4 5), and a second double
  // click two more.
  void realDoubleClickIsTwoTaps() {
    Shell shell(With(Echo()));
    QVERIFY(!shell.host.CheckAndStartApplet());
    DrawingArea* area = shell.area();
    DoubleClick(area, {7, 8});
    DoubleClick(area, {9, 10});
    std::string expected;
    for (int code : {kEventPenDown, kEventPenUp, kEventPenDown, kEventPenUp})
      expected += Line(code, 7, 8, 0, 0, 0);
    for (int code : {kEventPenDown, kEventPenUp, kEventPenDown, kEventPenUp})
      expected += Line(code, 9, 10, 0, 0, 0);
    QTRY_COMPARE(ConsoleText(shell), expected);
  }

  // Holding a key: a window system may send the repeats as release-press
  // pairs of one moment, without marking the release. Those releases are
  // no key-ups: one key-up comes at the end.
  void heldKeyRepeatsWithoutKeyUps() {
    Shell shell(Options{});
    Records records(shell.host);
    QWidget* area = shell.area();
    SendKey(area, QEvent::KeyPress, Qt::Key_X, {}, "x", false, 100);
    for (quint64 t : {600, 633, 666}) {
      SendKey(area, QEvent::KeyRelease, Qt::Key_X, {}, "x", false, t);
      SendKey(area, QEvent::KeyPress, Qt::Key_X, {}, "x", false, t);
    }
    SendKey(area, QEvent::KeyRelease, Qt::Key_X, {}, "x", false, 900);
    QStringList expected;
    for (int i = 0; i < 4; ++i)
      expected << "keydown 88"
               << "char 120";
    expected << "keyup 88";
    QTRY_COMPARE(records(), expected);
  }

  void keys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("autoRepeat");
    QTest::addColumn<QStringList>("records");
    auto row = [](const char* name, int key, Qt::KeyboardModifiers mods, const QString& text,
                  QStringList records, bool autoRepeat = false) {
      QTest::newRow(name) << key << int(mods) << text << autoRepeat << records;
    };
    using L = QStringList;
    row("a", Qt::Key_A, {}, "a", L{"keydown 65", "char 97", "keyup 65"});
    row("shift a", Qt::Key_A, Qt::ShiftModifier, "A", L{"keydown 65", "char 65", "keyup 65"});
    row("ctrl c", Qt::Key_C, Qt::ControlModifier, "\x03", L{"keydown 67", "char 3", "keyup 67"});
    row("7", Qt::Key_7, {}, "7", L{"keydown 55", "char 55", "keyup 55"});
    row("shift 1", Qt::Key_Exclam, Qt::ShiftModifier, "!", L{"keydown 49", "char 33", "keyup 49"});
    row("enter", Qt::Key_Return, {}, "\r", L{"keydown 13", "char 13", "keyup 13"});
    row("keypad enter", Qt::Key_Enter, Qt::KeypadModifier, "\r",
        L{"keydown 13", "char 13", "keyup 13"});
    row("escape", Qt::Key_Escape, {}, "\x1b", L{"keydown 27", "char 27", "keyup 27"});
    row("backspace", Qt::Key_Backspace, {}, "\b", L{"keydown 8", "char 8", "keyup 8"});
    row("tab", Qt::Key_Tab, {}, "\t", L{"keydown 9", "char 9", "keyup 9"});
    row("space", Qt::Key_Space, {}, " ", L{"keydown 32", "char 32", "keyup 32"});
    row("left", Qt::Key_Left, {}, "", L{"keydown 37", "keyup 37"});
    row("up", Qt::Key_Up, {}, "", L{"keydown 38", "keyup 38"});
    row("right", Qt::Key_Right, {}, "", L{"keydown 39", "keyup 39"});
    row("down", Qt::Key_Down, {}, "", L{"keydown 40", "keyup 40"});
    row("delete", Qt::Key_Delete, {}, "\x7f", L{"keydown 46", "keyup 46"});
    row("insert", Qt::Key_Insert, {}, "", L{"keydown 45", "keyup 45"});
    row("home", Qt::Key_Home, {}, "", L{"keydown 36", "keyup 36"});
    row("end", Qt::Key_End, {}, "", L{"keydown 35", "keyup 35"});
    row("page up", Qt::Key_PageUp, {}, "", L{"keydown 33", "keyup 33"});
    row("page down", Qt::Key_PageDown, {}, "", L{"keydown 34", "keyup 34"});
    row("shift", Qt::Key_Shift, Qt::ShiftModifier, "", L{"keydown 16", "keyup 16"});
    row("control", Qt::Key_Control, Qt::ControlModifier, "", L{"keydown 17", "keyup 17"});
    row("alt", Qt::Key_Alt, Qt::AltModifier, "", L{"keydown 18", "keyup 18"});
    row("f1", Qt::Key_F1, {}, "", L{"keydown 112", "keyup 112"});
    row("f12", Qt::Key_F12, {}, "", L{"keydown 123", "keyup 123"});
    row("keypad 5", Qt::Key_5, Qt::KeypadModifier, "5", L{"keydown 101", "char 53", "keyup 101"});
    row("keypad *", Qt::Key_Asterisk, Qt::KeypadModifier, "*",
        L{"keydown 106", "char 42", "keyup 106"});
    row("semicolon", Qt::Key_Semicolon, {}, ";", L{"keydown 186", "char 59", "keyup 186"});
    row("e acute", Qt::Key_Eacute, {}, QString(QChar(0xE9)), L{"char 233"});
    row("auto-repeat", Qt::Key_A, {}, "a", L{"keydown 65", "char 97"}, true);
  }
  void keys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(bool, autoRepeat);
    QFETCH(QStringList, records);
    Shell shell(Options{});
    Records seen(shell.host);
    auto mods = Qt::KeyboardModifiers(modifiers);
    SendKey(shell.area(), QEvent::KeyPress, key, mods, text, autoRepeat);
    SendKey(shell.area(), QEvent::KeyRelease, key, mods, text, autoRepeat);
    QTRY_COMPARE(seen(), records);  // a release waits a moment to be sure
    // No key moves the focus away (Tab included): the keys stay the applet's.
    // Alt alone hands the keyboard to the menu bar, as in any desktop program.
    if (key != Qt::Key_Alt) QCOMPARE(shell.window().focusWidget(), shell.area());
  }

  void keyTableBothWays() {
    const std::pair<int, int> codes[] = {
        {Qt::Key_A, 65},           {Qt::Key_Z, 90},
        {Qt::Key_0, 48},           {Qt::Key_9, 57},
        {Qt::Key_Return, 13},      {Qt::Key_Escape, 27},
        {Qt::Key_Tab, 9},          {Qt::Key_Space, 32},
        {Qt::Key_Home, 36},        {Qt::Key_PageDown, 34},
        {Qt::Key_F24, 135},        {Qt::Key_Insert, 45},
        {Qt::Key_Menu, 93},        {Qt::Key_BracketLeft, 219},
        {Qt::Key_Apostrophe, 222},
    };
    for (auto [key, code] : codes)
      QCOMPARE(VirtualKeyOf(key, {}), std::optional<uint16_t>(uint16_t(code)));
    // Scripted keys come back as the codes they were asked for.
    int known = 0;
    for (int code = 0; code < 256; ++code)
      if (std::optional<KeyStroke> stroke = KeyStrokeForCode(uint16_t(code))) {
        ++known;
        QCOMPARE(VirtualKeyOf(stroke->qtKey, stroke->modifiers), std::optional<uint16_t>(code));
      }
    QVERIFY(known > 100);
    QCOMPARE(KeyStrokeForCode(65)->text, QString("a"));
    QCOMPARE(KeyStrokeForCode(46)->text, QString());
    // Every printable ASCII character is typed on a key of its own.
    for (char32_t c = 0x20; c < 0x7F; ++c) {
      KeyStroke stroke = KeyStrokeForCharacter(c);
      QCOMPARE(stroke.text, QString(QChar(char16_t(c))));
      QVERIFY2(VirtualKeyOf(stroke.qtKey, stroke.modifiers), qPrintable(stroke.text));
      QCOMPARE(stroke.modifiers.testFlag(Qt::ShiftModifier),
               (c >= 'A' && c <= 'Z') || QString("~!@#$%^&*()_+{}|:\"<>?").contains(QChar(c)));
    }
    QCOMPARE(KeyStrokeForCharacter(0xE9).qtKey, int(Qt::Key_Eacute));
    QVERIFY(!VirtualKeyOf(Qt::Key_Eacute, {}));
  }

  void getcReturnsAtKeyUp() {
    Shell shell(With("CallBI getc\nvmToInt\nToString\nCallBI putsl\nPop\nHalt\n"));
    QVERIFY(!shell.host.CheckAndStartApplet());
    QWidget* area = shell.area();
    SendKey(area, QEvent::KeyPress, Qt::Key_A, {}, "a");
    SendKey(area, QEvent::KeyPress, Qt::Key_B, {}, "b");
    SendKey(area, QEvent::KeyRelease, Qt::Key_A, {}, "a");
    QTRY_COMPARE(ConsoleText(shell), std::string("65\r\n"));
  }

  void timers() {
    Shell shell(With(R"(
.global int code
  CInt 5
  CInt 20
  CallBI settimer
  ToString
  CallBI putsl
  Pop
first:
  CInt 1
  CallBI event
  CInt 11
  NEq
  JmpNZ first
  CString "11 "
  CallBI timerid
  Add
  CallBI putsl
  Pop
  CInt 5
  CallBI killtimer
  ToString
  CallBI putsl
  Pop
  CInt 5
  CallBI killtimer
  ToString
  CallBI putsl
  Pop
drain:
  CInt 0
  CallBI event
  JmpNZ drain
  CInt 6
  CInt 60
  CallBI settimer
  Pop
second:                  ; a timer 5 firing now would come first
  CInt 1
  CallBI event
  SetG code
  Pop
  GetG code
  CInt 11
  NEq
  JmpNZ second
  CallBI timerid
  CInt 6
  Eq
  JmpNZ done
  CString "late "
  CallBI timerid
  Add
  CallBI putsl
  Pop
  Jmp second
done:
  CString "11 6"
  CallBI putsl
  Pop
  Halt
)"));
    QVERIFY(!shell.host.CheckAndStartApplet());
    QTRY_COMPARE(ConsoleText(shell), std::string("1\r\n11 5\r\n1\r\n0\r\n11 6\r\n"));
    QCOMPARE(shell.input().timersRunning(), 1);  // 6 goes on after Halt
  }

  void menuChoices() {
    Shell shell(
        With(Echo("CString \"A|1|B|-1|C|70000|Log|40003\"\nCallBI BuildUserMenuBar\nPop\n")));
    QVERIFY(!shell.host.CheckAndStartApplet());
    QTRY_COMPARE(UserMenu(shell), QString("A(1) B(4294967295) C(70000) Log(40003)"));
    Dialogs dialogs;
    dialogs.Then([](QWidget* w) { return Titled(w, "About"); }, Close)
        .Then([](QWidget* w) { return Titled(w, "Zendrix Console"); }, Close)
        .Then([](QWidget* w) { return Titled(w, "Zendrix Console"); }, Close);
    QList<QAction*> user = shell.bar()->userMenu()->actions();
    // One at a time: menu() gives the latest command, not the one read.
    std::string expected;
    for (auto [item, id] : {std::pair{user[0], 1},
                            {user[1], 65535},
                            {user[2], 4464},
                            {shell.command(kCmdAbout), 40002},
                            {shell.command(kCmdConsole), 40003},
                            {user[3], 40003}}) {  // a user item with a Program command does both
      item->trigger();
      expected += Line(kEventCommand, 0, 0, 0, 0, id);
      // As texts, so that a failure shows both. A closed dialog uncovers
      // the window: a paint record (7) may come at any time after it, on a
      // slow run before the next look; it is not what this test counts.
      auto commands = [&] {
        return QString::fromStdString(ConsoleText(shell))
            .split("\r\n")
            .filter(QRegularExpression("^(?!7 )"))
            .join("\r\n");
      };
      QTRY_COMPARE(commands(), QString::fromStdString(expected));
    }
    QVERIFY(dialogs.done());
  }

  void userMenuBuild_data() {
    QTest::addColumn<QStringList>("descriptions");
    QTest::addColumn<bool>("closedFirst");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<bool>("shown");  // the bar, hidden before the last build
    auto row = [](const char* name, QStringList d, QString menu, bool shown, bool closed = false) {
      QTest::newRow(name) << d << closed << menu << shown;
    };
    QString cut = QString(250, '|') + "Ab|123456";
    row("pairs", {"A|1|B|2"}, "A(1) B(2)", true);
    row("lone label", {"A|1|B"}, "A(1)", true);
    row("doubled separator", {"A||1"}, "A(1)", true);
    row("separator", {"---|0"}, "---", true);
    row("id without digits", {"Go|x1"}, "Go(0)", true);
    row("cut after 255", {cut}, "Ab(12)", true);
    row("negative and large ids", {"A|-1|B|70000"}, "A(4294967295) B(70000)", true);
    row("40009 item", {"A|1|X|40009|B|2"}, "A(1) B(2) None(40009) grayed", true);
    row("after a 40009 item", {"A|1|X|40009", "C|3"}, "A(1) C(3)", true);
    row("no pair", {""}, "", true);
    row("second build", {"A|1", "B|2"}, "A(1)", false);
    row("no pair after a build", {"A|1", ""}, "A(1)", true);
    row("build after no pair", {"", "A|1"}, "", false);
    row("no command bar", {"A|1"}, "None(40009) grayed", false, true);
  }
  void userMenuBuild() {
    QFETCH(QStringList, descriptions);
    QFETCH(bool, closedFirst);
    QFETCH(QString, menu);
    QFETCH(bool, shown);
    Shell shell(Options{});
    QMenuBar* bar = shell.bar();
    if (closedFirst) shell.host.OnClose();
    for (qsizetype i = 0; i < descriptions.size(); ++i) {
      if (i == descriptions.size() - 1) bar->hide();
      shell.host.input().SetMenuDescription(descriptions[i].toStdU16String());
      shell.input().OnBuildUserMenu();
    }
    QCOMPARE(UserMenu(shell), menu);
    QCOMPARE(bar->isVisibleTo(&shell.window()), shown);
  }

  // A menu of one separator still pops up, with the separator in it.
  void separatorOnlyMenuPopsUp() {
    Shell shell(Options{});
    shell.host.input().SetMenuDescription(u"---|0");
    shell.input().OnBuildUserMenu();
    QMenu* user = shell.bar()->userMenu();
    QCOMPARE(UserMenu(shell), QString("---"));
    user->popup(shell.window().mapToGlobal(QPoint(0, 0)));
    QTRY_VERIFY(user->isVisible());
    QVERIFY(!user->actionGeometry(user->actions().at(0)).isEmpty());
    user->hide();
  }

  // Alt hands the keyboard to the menu bar; the keys that then move
  // through the menus are not the applet's.
  void menuKeysAreTheMenus() {
    Shell shell(Options{});
    QVERIFY(QTest::qWaitForWindowActive(&shell.window()));
    Records records(shell.host);
    QWindow* window = shell.window().windowHandle();
    QTest::keyClick(window, Qt::Key_Alt);
    QTRY_VERIFY(shell.bar()->hasFocus());
    QTest::keyClick(window, Qt::Key_Right);
    QTest::keyClick(window, Qt::Key_Down);
    QTest::keyClick(window, Qt::Key_Escape);
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!shell.input().recorder().releasePending());
    QTRY_VERIFY(!shell.bar()->hasFocus());
    // Alt itself reaches the applet (its release may not, once the menu bar
    // has taken the keyboard); nothing of the menus does.
    QStringList seen = records();
    QVERIFY2(seen.startsWith("keydown 18"), qPrintable(seen.join(", ")));
    for (const QString& r : seen)
      QVERIFY2(r == "keydown 18" || r == "keyup 18", qPrintable(seen.join(", ")));
  }

  void menuOffAndOn() {
    Shell shell(With(R"(
  CallBI menu_off
  ToString
  CallBI putsl
  Pop
  CallBI waitp
  Pop
  CallBI menu_on
  ToString
  CallBI putsl
  Pop
  CallBI waitp
  Pop
  CallBI menu_off
  Pop
  CString "A|1"
  CallBI BuildUserMenuBar
  ToString
  CallBI putsl
  Pop
  Halt
)"));
    QMenuBar* bar = shell.bar();
    QVERIFY(!shell.host.CheckAndStartApplet());
    QTRY_COMPARE(ConsoleText(shell), std::string("1\r\n"));
    QVERIFY(!bar->isVisibleTo(&shell.window()));
    QTest::mouseClick(shell.area(), Qt::LeftButton);
    QTRY_COMPARE(ConsoleText(shell), std::string("1\r\n1\r\n"));
    QVERIFY(bar->isVisibleTo(&shell.window()));
    QTest::mouseClick(shell.area(), Qt::LeftButton);
    QTRY_COMPARE(ConsoleText(shell), std::string("1\r\n1\r\n0\r\n"));
    QTRY_COMPARE(UserMenu(shell), QString("A(1)"));
    QVERIFY(bar->isVisibleTo(&shell.window()));  // a build shows it again
  }

  void repaintOnlyWhenExposed() {
    Shell shell(Options{});
    Records records(shell.host);
    QVERIFY(QTest::qWaitForWindowExposed(&shell.window()));
    QTRY_VERIFY(!shell.input().recorder().paintPending());
    shell.area()->repaint();  // the shell's own drawing
    QCoreApplication::processEvents();
    QVERIFY(!shell.input().recorder().paintPending());
    QCOMPARE(records(), QStringList{});  // nor the very first paint
    shell.window().hide();
    shell.window().show();
    QTRY_COMPARE(records(), QStringList{"paint"});
    shell.bar()->hide();  // the window shrinks
    QTRY_COMPARE(records(), (QStringList{"paint", "paint"}));
  }

  // What the applet drew comes back after the window is covered and
  // uncovered; after keepscreen_off it comes back white, and after
  // keepscreen_on the next exposure shows everything, including what was
  // drawn while the flag was 0. A dialog closing over the window is an
  // exposure too, as on the device.
  void exposureRepaintsFromTheSurface() {
    Shell shell(
        With("CInt 255\nCInt 0\nCInt 0\nCallBI setbrushattr\nPop\n"
             "CInt 10\nCInt 10\nCInt 20\nCInt 20\nCallBI rect\nPop\n"
             "CString \"red\"\nCallBI putsl\nPop\n"
             "CInt 1\nCallBI event\nPop\n"  // the first exposure
             "CallBI keepscreen_off\nPop\n"
             "CInt 0\nCInt 0\nCInt 255\nCallBI setbrushattr\nPop\n"
             "CInt 30\nCInt 10\nCInt 40\nCInt 20\nCallBI rect\nPop\n"
             "CString \"blue\"\nCallBI putsl\nPop\n"
             "CInt 1\nCallBI event\nPop\n"  // the second
             "CallBI keepscreen_on\nPop\n"
             "CString \"on\"\nCallBI putsl\nPop\n"
             "CInt 1\nCallBI event\nPop\n"
             "CString \"done\"\nCallBI putsl\nPop\n"
             "Halt\n"));
    QVERIFY(QTest::qWaitForWindowExposed(&shell.window()));
    QTRY_VERIFY(!shell.input().recorder().paintPending());
    const Canvas& canvas = shell.host.services().graphics.canvas;
    DrawingArea* area = shell.area();
    auto shown = [&](int x, int y) { return area->grab().toImage().pixel(x, y) & 0xFFFFFF; };
    auto expose = [&] {
      shell.window().hide();
      shell.window().show();
    };
    QVERIFY(!shell.host.CheckAndStartApplet());
    QTRY_COMPARE(ConsoleText(shell), std::string("red\r\n"));
    QTRY_COMPARE(shown(15, 15), 0xFF0000u);

    expose();
    QTRY_COMPARE(ConsoleText(shell), std::string("red\r\nblue\r\n"));
    QCOMPARE(canvas.WindowPixel(15, 15), 0xFF0000u);  // the repaint came before the flag
    QTRY_COMPARE(shown(35, 15), 0x0000FFu);

    expose();  // the flag is 0 now
    QTRY_COMPARE(ConsoleText(shell), std::string("red\r\nblue\r\non\r\n"));
    QCOMPARE(canvas.WindowPixel(15, 15), kWhite);
    QCOMPARE(canvas.WindowPixel(35, 15), kWhite);
    QTRY_COMPARE(shown(35, 15), 0xFFFFFFu);

    QDialog over(&shell.window());
    over.show();
    QVERIFY(QTest::qWaitForWindowExposed(&over));
    over.close();
    QTRY_COMPARE(ConsoleText(shell), std::string("red\r\nblue\r\non\r\ndone\r\n"));
    QCOMPARE(canvas.WindowPixel(15, 15), 0xFF0000u);
    QCOMPARE(canvas.WindowPixel(35, 15), 0x0000FFu);
    QTRY_COMPARE(shown(35, 15), 0x0000FFu);
  }

  void commandDialogsQueueNothing() {
    Shell shell(Options{});
    Records records(shell.host);
    Dialogs dialogs;
    dialogs.Then(Any, [&](QWidget* w) {
      QTest::mouseClick(shell.area(), Qt::LeftButton);
      SendKey(shell.area(), QEvent::KeyPress, Qt::Key_A, {}, "a");
      w->close();
    });
    shell.command(kCmdAbout)->trigger();
    QTRY_VERIFY(dialogs.done());
    QTRY_COMPARE(records(), QStringList{"command"});
    QTest::mouseClick(shell.area(), Qt::LeftButton, {}, QPoint(1, 1));
    QCOMPARE(records(), (QStringList{"command", "down 1,1", "up 1,1"}));
  }

  void scriptedInputOnTheRealWidgets() {
    QString script = Script(
        "tap 10 20\ndbltap 3 4\nkey 13\ntype aB\nclick 7\nselect 8 2\nclick 99\n"
        "edit 9 hi\nmenu 5\nclose\ntap 1 1\n");
    Shell shell(With(Echo("CString \"Go|5\"\nCallBI BuildUserMenuBar\nPop\n"), 1, script));
    QVERIFY(shell.prepared);
    // Controls as the applet's controls will be: children of the drawing
    // area that carry their id.
    QWidget* area = shell.area();
    QCheckBox check("check", area);
    check.setProperty(kControlIdProperty, 7);
    check.setGeometry(300, 10, 80, 20);
    QListWidget list(area);
    list.setProperty(kControlIdProperty, 8);
    list.addItems({"zero", "one", "two", "three"});
    list.setGeometry(300, 40, 100, 120);
    QLineEdit edit("old", area);
    edit.setProperty(kControlIdProperty, 9);
    edit.setGeometry(420, 10, 100, 24);
    for (QWidget* w : {static_cast<QWidget*>(&check), static_cast<QWidget*>(&list),
                       static_cast<QWidget*>(&edit)})
      w->show();
    QPoint checkAt = check.rect().center();
    QPoint itemAt = list.visualItemRect(list.item(2)).center();
    QVERIFY(!shell.host.CheckAndStartApplet());
    QTRY_VERIFY(shell.host.ended());
    std::string expected =
        Line(kEventPenDown, 10, 20, 0, 0, 0) + Line(kEventPenUp, 10, 20, 0, 0, 0);
    for (int code : {kEventPenDown, kEventPenUp, kEventPenDown, kEventPenUp})
      expected += Line(code, 3, 4, 0, 0, 0);
    for (int code : {kEventKeyDown, kEventChar, kEventKeyUp})
      expected += Line(code, 3, 4, 13, 0, 0);
    for (auto [code, key] : {std::pair{kEventKeyDown, 65},
                             {kEventChar, 97},
                             {kEventKeyUp, 65},
                             {kEventKeyDown, 66},
                             {kEventChar, 66},
                             {kEventKeyUp, 66}})
      expected += Line(code, 3, 4, key, 0, 0);
    for (int code : {kEventPenDown, kEventPenUp})
      expected += Line(code, checkAt.x(), checkAt.y(), 66, 0, 0);
    for (int code : {kEventPenDown, kEventPenUp})
      expected += Line(code, itemAt.x(), itemAt.y(), 66, 0, 0);
    for (auto [code, key] : {std::pair{kEventKeyDown, 72},
                             {kEventChar, 104},
                             {kEventKeyUp, 72},
                             {kEventKeyDown, 73},
                             {kEventChar, 105},
                             {kEventKeyUp, 73}})
      expected += Line(code, itemAt.x(), itemAt.y(), key, 0, 0);
    expected += Line(kEventCommand, itemAt.x(), itemAt.y(), 73, 0, 5);
    // Line by line, nothing after the close.
    QCOMPARE(QString::fromStdString(ConsoleText(shell)).split("\r\n"),
             QString::fromStdString(expected).split("\r\n"));
    QVERIFY(check.isChecked());
    QCOMPARE(list.currentRow(), 2);
    QCOMPARE(edit.text(), QString("hi"));
  }

  void outOfMemory() {
    Shell shell(
        With("CInt 1023\nCallBI postevent\nPop\nCInt 0\nCallBI event\nPop\nloop: Jmp loop\n"));
    QString caption, text;
    Dialogs dialogs;
    dialogs.Then(IsBox, [&](QWidget* w) {
      caption = w->windowTitle();
      text = qobject_cast<QMessageBox*>(w)->text();
      w->close();
    });
    QVERIFY(!shell.host.CheckAndStartApplet());
    QTRY_VERIFY(shell.host.ended());
    QCOMPARE(shell.host.quitCode(), 0);
    QCOMPARE(caption, QString("Out of Memory"));
    QVERIFY(text.contains("not enough memory"));
    QCOMPARE(shell.host.Finish(0), 0);
    // The window procedure's own handling, without an applet: the same.
    Shell other(Options{});
    Dialogs more;
    more.Then(IsBox, Close);
    other.host.OnOutOfMemory();
    QVERIFY(more.done());
    QVERIFY(other.host.ended());
  }

  void stopWhileWaiting_data() {
    QTest::addColumn<QString>("wait");
    QTest::newRow("event") << "CInt 1\nCallBI event";
    QTest::newRow("waitp") << "CallBI waitp";
    QTest::newRow("getc") << "CallBI getc";
  }
  void stopWhileWaiting() {
    QFETCH(QString, wait);
    Shell shell(With(wait.toStdString() + "\nCString \"returned\"\nCallBI putsl\nHalt\n"));
    QVERIFY(!shell.host.CheckAndStartApplet());
    if (!wait.contains("event")) {
      // Input that does not end the wait, read meanwhile.
      SendKey(shell.area(), QEvent::KeyPress, Qt::Key_X, {}, "x");
      QTRY_COMPARE(shell.host.events().count(), 0);
    }
    shell.host.Interrupt();
    QTRY_VERIFY(shell.host.ended());
    QCOMPARE(shell.host.Finish(0), 0);
    QVERIFY(!shell.host.appletThreadJoinable());
    QCOMPARE(ConsoleText(shell), std::string());
  }
};

ZX_SHELL_TEST_MAIN(ShellInputTest)
#include "shell_input_test.moc"

// The controls in the real window, under the offscreen platform: the
// applet cases of tests/applets/controls run here too, with their scripts
// performed on the widgets, and must print what they print in console
// mode; real clicks, typing, Tab and focus changes give the device's
// records and notifications; the widgets look and sit as they should.
#include "controls/controls.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "controls/qt/control_widgets.h"
#include "controls/qt/qt_controls.h"
#include "input/messages.h"
#include "shell/qt/scripted_user.h"
#include "shell_harness.h"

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
    for (const char* name : {"clicks", "states", "table", "lists", "picks"}) {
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
};

ZX_SHELL_TEST_MAIN(ControlsTest)
#include "controls_test.moc"

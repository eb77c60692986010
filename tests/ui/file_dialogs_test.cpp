// The Open and Save dialogs in the window, under the offscreen platform:
// the toolkit's file dialog owned by the main window, with the device's
// title and list, opened at the device folder and unable to leave it;
// only a file below the root can be chosen (Save: also a new one), and it
// comes back as a device path. A script's answers choose in the real dialog; the
// run's stop ends it.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include "applet_builder.h"
#include "files/qt/device_file_dialog.h"
#include "patience.h"
#include "shell_harness.h"

using namespace zx;
using namespace zx::test;

namespace {

QFileDialog* AsFileDialog(QWidget* w) {
  return qobject_cast<QFileDialog*>(w);
}
bool IsFileDialog(QWidget* w) {
  return AsFileDialog(w) != nullptr;
}
QStringList ListShown(QWidget* dialog) {
  QStringList shown;
  if (auto* combo = dialog->findChild<QComboBox*>("fileTypeCombo"))
    for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
  return shown;
}
// Puts a name into the dialog's file name box (as pasted: the completer
// never takes part) and presses Enter.
void TypeAndEnter(QWidget* dialog, const QString& name) {
  auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
  QVERIFY(edit);
  edit->setText(name);
  QTest::keyClick(edit, Qt::Key_Return);
}
QString Canonical(const QString& path) {
  return QFileInfo(path).canonicalFilePath();
}

}  // namespace

class FileDialogsTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  int next_ = 0;
  QString device_, outside_;

  static bool Put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
  }
  // An applet that shows the dialogs with these filters, one after the
  // other, and prints each choice between brackets.
  Options With(const std::vector<std::pair<std::string, std::u16string>>& dialogs,
               const QString& script = {}) {
    AppletBuilder applet;
    for (const auto& [builtin, filter] : dialogs)
      applet.Str(u"[").Str(filter).Call(builtin).Op(Op::Add).Str(u"]").Op(Op::Add).CallAndDrop(
          "putsl");
    applet.Op(Op::Halt);
    QString path = dir_.filePath(QString("applet%1.app").arg(next_++));
    if (!applet.Write(path)) qFatal("cannot write %s", qPrintable(path));
    Options o;
    o.applet = path.toStdString();
    o.root = device_.toStdString();
    o.script = script.toStdString();
    return o;
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    device_ = dir_.filePath("device");
    outside_ = dir_.filePath("secret.txt");
    QVERIFY(Put(device_ + "/Sub/File.txt", "in a folder"));
    QVERIFY(Put(device_ + "/notes.TXT", "notes"));
    QVERIFY(Put(device_ + "/picture.bmp", "BM"));
    QVERIFY(Put(outside_, "SECRET"));
    QVERIFY(QFile::link(dir_.path(), device_ + "/out"));
    QVERIFY(QFile::link(outside_, device_ + "/secret link.txt"));
  }

  void openListsTheFiltersAndReturnsADevicePath() {
    Shell shell(With({{"OpenFileDlg", u"Text files|*.txt;*.log|Pictures|*.bmp"}}));
    QVERIFY(shell.prepared);
    QString title, name, directory;
    QStringList filters, shown;
    bool ownedByMain = false, upEnabled = true;
    QList<QUrl> sidebar;
    Dialogs dialogs;
    dialogs.Then(IsFileDialog, [&](QWidget* w) {
      QFileDialog* d = AsFileDialog(w);
      title = d->windowTitle();
      name = d->objectName();
      ownedByMain = d->parentWidget() == &shell.window();
      directory = Canonical(d->directory().path());
      filters = d->nameFilters();
      shown = ListShown(d);
      sidebar = d->sidebarUrls();
      if (auto* up = d->findChild<QToolButton*>("toParentButton")) upEnabled = up->isEnabled();
      // As a person: the file's name, with its folder.
      TypeAndEnter(d, "Sub/File.txt");
    });
    QVERIFY(!shell.host.CheckAndStartApplet());
    QTRY_VERIFY(dialogs.done());
    QTRY_COMPARE(ConsoleText(shell), std::string("[\\Sub\\File.txt]\r\n"));
    QCOMPARE(title, QString("Open"));
    QCOMPARE(name, QString("openFileDialog"));
    QVERIFY(ownedByMain);
    QCOMPARE(directory, Canonical(device_));
    QCOMPARE(shown, (QStringList{"Text files", "Pictures", "All Documents (*.*)"}));
    QCOMPARE(filters, (QStringList{"Text files (*.txt *.log)", "Pictures (*.bmp)",
                                   "All Documents (*.*) (*.*)"}));
    QCOMPARE(sidebar, (QList<QUrl>{QUrl::fromLocalFile(Canonical(device_))}));
    QVERIFY(!upEnabled);
  }

  // Going above the root, into a link that leads out, or naming a file
  // outside: the dialog stays at the root and chooses nothing there.
  void cannotLeaveTheDeviceFolder() {
    Shell shell(With({{"OpenFileDlg", u""}}));
    QString afterParent, afterLink;
    QStringList shown;
    int refusals = 0;
    Dialogs dialogs;
    dialogs
        .Then(IsFileDialog,
              [&](QWidget* w) {
                QFileDialog* d = AsFileDialog(w);
                shown = ListShown(d);
                d->setDirectory(dir_.path());
                QTRY_COMPARE(Canonical(d->directory().path()), Canonical(device_));
                afterParent = Canonical(d->directory().path());
                TypeAndEnter(d, "out");
                QTRY_COMPARE(Canonical(d->directory().path()), Canonical(device_));
                afterLink = Canonical(d->directory().path());
                TypeAndEnter(d, outside_);           // a box says it is not there
                TypeAndEnter(d, "secret link.txt");  // likewise
                TypeAndEnter(d, "../secret.txt");    // and again
                QVERIFY(d->isVisible());
                TypeAndEnter(d, "notes.TXT");
              })
        .Then(IsBox, [&](QWidget* w) { ++refusals, w->close(); })
        .Then(IsBox, [&](QWidget* w) { ++refusals, w->close(); })
        .Then(IsBox, [&](QWidget* w) { ++refusals, w->close(); });
    QVERIFY(!shell.host.CheckAndStartApplet());
    QTRY_COMPARE(ConsoleText(shell), std::string("[\\notes.TXT]\r\n"));
    QTRY_VERIFY(dialogs.done());
    QCOMPARE(shown, QStringList{"All Documents (*.*)"});
    QCOMPARE(afterParent, Canonical(device_));
    QCOMPARE(afterLink, Canonical(device_));
    QCOMPARE(refusals, 3);
  }

  // What the dialog shows of the host is the device: its one place and the
  // folder shown are device paths; the detail view's columns show whole.
  void showsTheDeviceAndWholeColumns() {
    Shell shell(With({{"OpenFileDlg", u""}}));
    QStringList paths, places;
    int columnsWidth = 0, room = 0;
    Dialogs dialogs;
    dialogs.Then(IsFileDialog, [&](QWidget* w) {
      auto* path = w->findChild<QLineEdit*>("devicePath");
      QVERIFY(path && path->isVisible());
      QVERIFY(!w->findChild<QComboBox*>("lookInCombo")->isVisible());
      auto* sidebar = w->findChild<QListView*>("sidebar");
      for (int row = 0; row < sidebar->model()->rowCount(); ++row)
        places << sidebar->model()->index(row, 0).data().toString();
      paths << path->text();
      AsFileDialog(w)->setDirectory(device_ + "/Sub");
      QTRY_COMPARE(path->text(), QString("\\Sub"));
      paths << path->text();
      auto* tree = w->findChild<QTreeView*>("treeView");
      AsFileDialog(w)->setViewMode(QFileDialog::Detail);
      QTRY_VERIFY(tree->model()->rowCount(tree->rootIndex()) > 0);
      for (int column = 0; column < tree->header()->count(); ++column)
        columnsWidth += tree->header()->sectionSize(column);
      room = tree->viewport()->width();
      AsFileDialog(w)->reject();
    });
    QVERIFY(!shell.host.CheckAndStartApplet());
    QTRY_VERIFY(dialogs.done());
    QCOMPARE(places, QStringList{"\\"});
    QCOMPARE(paths, (QStringList{"\\", "\\Sub"}));
    QVERIFY2(columnsWidth <= room, qPrintable(QString("%1 > %2").arg(columnsWidth).arg(room)));
  }

  // Save names a new file in a folder that is there (the dialog makes no
  // file), asks before it replaces one (No keeps the dialog open), and
  // refuses a name in a folder that is missing; Open takes existing files
  // only.
  void saveNamesNewFilesAndAsksBeforeReplacing() {
    Shell shell(With(
        {{"SaveFileDlg", u"Text|*.txt"}, {"SaveFileDlg", u"Bitmaps|*.bmp"}, {"OpenFileDlg", u""}}));
    QString title, question;
    bool openAfterNo = false, openAfterMissingFolder = false, openAfterNewName = false;
    Dialogs dialogs;
    dialogs
        .Then(IsFileDialog,
              [&](QWidget* w) {
                title = w->windowTitle();
                auto* save =
                    w->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Save);
                w->findChild<QLineEdit*>("fileNameEdit")->setText("shopping.txt");
                QVERIFY(save && save->isEnabled());
                TypeAndEnter(w, "Sub/shopping.txt");
              })
        .Then(IsFileDialog,
              [&](QWidget* w) {
                TypeAndEnter(w, "nowhere/picture.bmp");
                openAfterMissingFolder = w->isVisible();
                TypeAndEnter(w, "picture.bmp");
                openAfterNo = w->isVisible();
                TypeAndEnter(w, "picture.bmp");
              })
        .Then(IsBox, Close)  // the missing folder
        .Then(IsBox,
              [&](QWidget* w) {
                question = qobject_cast<QMessageBox*>(w)->text();
                qobject_cast<QMessageBox*>(w)->button(QMessageBox::No)->click();
              })
        .Then(IsBox,
              [&](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click(); })
        .Then(IsFileDialog,
              [&](QWidget* w) {
                TypeAndEnter(w, "new.txt");
                openAfterNewName = w->isVisible();
                AsFileDialog(w)->reject();
              })
        .Then(IsBox, Close);  // no such file to open
    QVERIFY(!shell.host.CheckAndStartApplet());
    QTRY_VERIFY(dialogs.done());
    QTRY_COMPARE(ConsoleText(shell),
                 std::string("[\\Sub\\shopping.txt]\r\n[\\picture.bmp]\r\n[]\r\n"));
    QCOMPARE(title, QString("Save"));
    QVERIFY(openAfterMissingFolder);
    QVERIFY(openAfterNo);
    QVERIFY(openAfterNewName);
    QCOMPARE(question, QString("picture.bmp already exists.\nDo you want to replace it?"));
    QVERIFY(!QFile::exists(device_ + "/Sub/shopping.txt"));
  }

  // With a script the dialogs really open, and its answers choose in them.
  void scriptAnswersChooseInTheRealDialog() {
    QString script = dir_.filePath("answers.txt");
    QVERIFY(Put(script,
                "answer sub/file.TXT\nanswer\nanswer missing.txt\nanswer out\\secret.txt\n"
                "answer notes.txt\nanswer sub\\new.txt\n"));
    Shell shell(With({{"OpenFileDlg", u""},
                      {"SaveFileDlg", u""},
                      {"OpenFileDlg", u""},
                      {"OpenFileDlg", u""},
                      {"SaveFileDlg", u""},
                      {"SaveFileDlg", u""}},
                     script));
    QVERIFY(shell.prepared);
    QStringList shown;
    Dialogs dialogs;
    for (int i = 0; i < 6; ++i) dialogs.Then(Any, [&](QWidget* w) { shown << w->objectName(); });
    QVERIFY(!shell.host.CheckAndStartApplet());
    // A file to replace is replaced without a question: the script chose it.
    QTRY_COMPARE(ConsoleText(shell), std::string("[\\Sub\\File.txt]\r\n[]\r\n[]\r\n[]\r\n"
                                                 "[\\notes.TXT]\r\n[\\Sub\\new.txt]\r\n"));
    QTRY_VERIFY(dialogs.done());
    QCOMPARE(shown, (QStringList{"openFileDialog", "saveFileDialog", "openFileDialog",
                                 "openFileDialog", "saveFileDialog", "saveFileDialog"}));
  }

  // SIGTERM (or any stop) while the applet waits in a dialog, or in the
  // box the dialog opened itself: both end, and so does the shell.
  void stopEndsAnOpenDialog_data() {
    QTest::addColumn<bool>("inBox");
    QTest::newRow("dialog") << false;
    QTest::newRow("the dialog's box") << true;
  }
  void stopEndsAnOpenDialog() {
    QFETCH(bool, inBox);
    Shell shell(With({{"OpenFileDlg", u""}}));
    QPointer<QWidget> dialog;
    Dialogs dialogs;
    dialogs.Then(IsFileDialog, [&](QWidget* w) {
      dialog = w;
      if (inBox)
        TypeAndEnter(w, "missing.txt");
      else
        shell.host.Interrupt();
    });
    if (inBox) dialogs.Then(IsBox, [&](QWidget*) { shell.host.Interrupt(); });
    QVERIFY(!shell.host.CheckAndStartApplet());
    QTRY_VERIFY(dialogs.done());
    QTRY_VERIFY(shell.host.ended());
    QVERIFY(!dialog || !dialog->isVisible());
    QCOMPARE(shell.host.Finish(shell.host.quitCode()), 0);
    QVERIFY(!shell.host.appletThreadJoinable());
    QCOMPARE(ConsoleText(shell), std::string());
  }
};

ZX_SHELL_TEST_MAIN(FileDialogsTest)
#include "file_dialogs_test.moc"

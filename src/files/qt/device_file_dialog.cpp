#include "files/qt/device_file_dialog.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <algorithm>

#include "vm/value.h"

namespace zx {
namespace {

QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

DeviceFileDialog::DeviceFileDialog(QWidget* owner, const DeviceFolder& folder, FileDialogKind kind,
                                   const std::vector<FileFilter>& filters)
    : QFileDialog(owner),
      folder_(folder),
      kind_(kind),
      root_(QString::fromStdString(folder.rootPath())) {
  setObjectName(kind == FileDialogKind::Save ? "saveFileDialog" : "openFileDialog");
  setOption(QFileDialog::DontUseNativeDialog);
  // The list shows the descriptions as the device's dialogs did; the
  // patterns only select.
  setOption(QFileDialog::HideNameFilterDetails);
  // The question before a file is replaced is this dialog's own (accept).
  setOption(QFileDialog::DontConfirmOverwrite);
  setWindowTitle(ToQString(DialogTitle(kind)));
  setAcceptMode(kind == FileDialogKind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  setFileMode(kind == FileDialogKind::Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  setModal(true);
  setNameFilters(NameFilters(filters));
  setDirectory(root_);
  setSidebarUrls({QUrl::fromLocalFile(root_)});
  setHistory({});
  // Every change of folder, whoever makes it (the folder list, the path
  // box, a typed name, the history), sets the root of the dialog's model.
  auto keepInside = [this](const QString& d) { KeepInside(d); };
  if (auto* model = findChild<QFileSystemModel*>())
    connect(model, &QFileSystemModel::rootPathChanged, this, keepInside);
  connect(this, &QFileDialog::directoryEntered, this, keepInside);
  Arrange();
  KeepInside(root_);
}

void DeviceFileDialog::Arrange() {
  const int em = fontMetrics().averageCharWidth();
  // Wide enough for the side bar and the four columns of the detail view
  // at the desktop's font, the name taking what is left.
  resize(std::max(width(), 112 * em), std::max(height(), 34 * fontMetrics().height()));
  if (auto* splitter = findChild<QSplitter*>("splitter")) splitter->setSizes({18 * em, 94 * em});
  if (auto* tree = findChild<QTreeView*>("treeView")) {
    QHeaderView* header = tree->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
      header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  }
  // The side bar's one place is the device's root, named as the device
  // names it; the file-system model names it again when it looks at the
  // folder anew.
  if (auto* sidebar = findChild<QListView*>("sidebar"); sidebar && sidebar->model()) {
    QAbstractItemModel* places = sidebar->model();
    auto name = [places] {
      for (int row = 0; row < places->rowCount(); ++row) {
        QModelIndex place = places->index(row, 0);
        if (place.data().toString() != "\\") places->setData(place, "\\", Qt::DisplayRole);
      }
    };
    connect(places, &QAbstractItemModel::dataChanged, this, name);
    connect(places, &QAbstractItemModel::rowsInserted, this, name);
    name();
  }
  // The folder shown, as the device names it, where the host's path was.
  if (auto* lookIn = findChild<QComboBox*>("lookInCombo")) {
    devicePath_ = new QLineEdit(this);
    devicePath_->setObjectName("devicePath");
    devicePath_->setReadOnly(true);
    devicePath_->setFocusPolicy(Qt::NoFocus);
    devicePath_->setSizePolicy(lookIn->sizePolicy());
    for (QLayout* layout : findChildren<QLayout*>())
      if (auto* box = qobject_cast<QBoxLayout*>(layout); box && box->indexOf(lookIn) >= 0) {
        box->insertWidget(box->indexOf(lookIn), devicePath_, 1);
        break;
      }
    lookIn->hide();
    if (auto* label = findChild<QLabel*>("lookInLabel")) label->setBuddy(nullptr);
    ShowDevicePath(root_);  // and then at every change of folder (KeepInside)
  }
}

void DeviceFileDialog::ShowDevicePath(const QString& directory) {
  if (!devicePath_) return;
  QString canonical = QFileInfo(directory).canonicalFilePath();
  std::optional<std::u16string> device =
      canonical.isEmpty() ? std::nullopt
                          : folder_.FromHostPath(QFile::encodeName(canonical).toStdString());
  // A folder outside is left at once (KeepInside): the root is shown.
  devicePath_->setText(ToQString(device.value_or(u"\\")));
}

QStringList DeviceFileDialog::NameFilters(const std::vector<FileFilter>& filters) {
  QStringList list;
  for (const FileFilter& filter : filters) {
    QString patterns = ToQString(filter.pattern);
    patterns.replace(QChar(';'), QChar(' '));
    list << ToQString(filter.description) + " (" + patterns.trimmed() + ")";
  }
  return list;
}

bool DeviceFileDialog::Inside(const QString& directory) const {
  QString canonical = QFileInfo(directory).canonicalFilePath();
  return !canonical.isEmpty() &&
         folder_.FromHostPath(QFile::encodeName(canonical).toStdString()).has_value();
}

void DeviceFileDialog::KeepInside(const QString& directory) {
  // After the dialog's own handling of the change, which may enable the
  // way up again.
  QTimer::singleShot(0, this, [this, directory] {
    if (!Inside(directory)) {
      setDirectory(root_);
      ForgetChoice();
      ShowDevicePath(root_);
      return;
    }
    ShowDevicePath(directory);
    bool atRoot = QFileInfo(directory).canonicalFilePath() == QFileInfo(root_).canonicalFilePath();
    if (auto* up = findChild<QToolButton*>("toParentButton")) up->setEnabled(!atRoot);
  });
}

std::optional<std::u16string> DeviceFileDialog::DevicePathOf(const QString& hostPath) const {
  // A new name (Save) is looked for in its folder, which must be there.
  QFileInfo info(hostPath);
  QString canonical =
      info.exists() ? info.canonicalFilePath() : QFileInfo(info.absolutePath()).canonicalFilePath();
  if (canonical.isEmpty()) return std::nullopt;
  if (!info.exists()) canonical += "/" + info.fileName();
  std::optional<std::u16string> device =
      folder_.FromHostPath(QFile::encodeName(canonical).toStdString());
  // The device's own resolver decides: a file (or a new name in a folder)
  // below the root.
  return device ? ChosenFile(folder_, *device, kind_) : std::nullopt;
}

std::optional<std::u16string> DeviceFileDialog::chosen() const {
  if (result() != QDialog::Accepted || accepted_.isEmpty()) return std::nullopt;
  return DevicePathOf(accepted_);
}

bool DeviceFileDialog::Choose(std::u16string_view devicePath) {
  std::optional<std::u16string> device = ChosenFile(folder_, devicePath, kind_);
  if (!device) return false;
  std::u16string relative = device->substr(1);
  for (char16_t& c : relative)
    if (c == u'\\') c = u'/';
  QString path = QDir(root_).filePath(ToQString(relative));
  // Into its folder, and its name in the name box, as typed: the box has
  // the focus, and a selection alone would not reach it.
  selectFile(path);
  if (auto* name = findChild<QLineEdit*>("fileNameEdit")) name->setText(QFileInfo(path).fileName());
  chosen_ = true;
  accept();
  chosen_ = false;
  return result() == QDialog::Accepted;
}

void DeviceFileDialog::accept() {
  // The one file meant: the one selected (typing a name selects it), else
  // the name typed, in the folder shown. A selection that a change of
  // folder left behind beside it does not count.
  auto* name = findChild<QLineEdit*>("fileNameEdit");
  QString typed = name ? name->text() : QString();
  QString target;
  if (QStringList files = selectedFiles(); files.size() == 1) {
    target = files[0];
  } else if (!typed.isEmpty() && !typed.contains(QChar('"'))) {
    target = QDir(directory().absolutePath()).absoluteFilePath(typed);
  }
  if (target.isEmpty()) return;
  QFileInfo info(target);
  if (info.isDir()) {
    // Entered, and left again at once if it lies outside.
    setDirectory(target);
    if (name) name->clear();
    return;
  }
  if (DevicePathOf(target)) {
    if (kind_ == FileDialogKind::Save && info.exists() && !chosen_ &&
        QMessageBox::question(
            this, windowTitle(), info.fileName() + " already exists.\nDo you want to replace it?",
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
      return;
    accepted_ = target;
    QDialog::accept();
    return;
  }
  // Missing, or there but not below the root: missing for the device.
  QMessageBox::warning(
      this, windowTitle(),
      info.fileName() + "\nFile not found.\nPlease verify the correct file name was given.");
  ForgetChoice();
}

void DeviceFileDialog::ForgetChoice() {
  // Selections outlive a change of folder (going up selects the folder
  // left): nothing of them may join the next name typed.
  for (const char* name : {"listView", "treeView"})
    if (auto* view = findChild<QAbstractItemView*>(name))
      if (view->selectionModel()) view->selectionModel()->clearSelection();
  if (auto* name = findChild<QLineEdit*>("fileNameEdit")) name->clear();
}

}  // namespace zx

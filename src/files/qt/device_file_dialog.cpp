#include "files/qt/device_file_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "vm/value.h"

namespace zx {
namespace {

QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

DeviceFileDialog::DeviceFileDialog(QWidget* owner, const DeviceFolder& folder, FileDialogKind kind,
                                   const std::vector<FileFilter>& filters)
    : QFileDialog(owner), folder_(folder), root_(QString::fromStdString(folder.rootPath())) {
  setObjectName(kind == FileDialogKind::Save ? "saveFileDialog" : "openFileDialog");
  setOption(QFileDialog::DontUseNativeDialog);
  // The list shows the descriptions as the device's dialogs did; the
  // patterns only select.
  setOption(QFileDialog::HideNameFilterDetails);
  setOption(QFileDialog::DontConfirmOverwrite);
  setWindowTitle(ToQString(DialogTitle(kind)));
  setAcceptMode(kind == FileDialogKind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  setFileMode(QFileDialog::ExistingFile);
  setModal(true);
  setNameFilters(NameFilters(filters));
  setDirectory(root_);
  setSidebarUrls({QUrl::fromLocalFile(root_)});
  setHistory({});
  connect(this, &QFileDialog::directoryEntered, this, [this](const QString& d) { KeepInside(d); });
  KeepInside(root_);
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
      return;
    }
    bool atRoot = QFileInfo(directory).canonicalFilePath() == QFileInfo(root_).canonicalFilePath();
    if (auto* up = findChild<QToolButton*>("toParentButton")) up->setEnabled(!atRoot);
  });
}

std::optional<std::u16string> DeviceFileDialog::DevicePathOf(const QString& hostPath) const {
  QString canonical = QFileInfo(hostPath).canonicalFilePath();
  if (canonical.isEmpty()) return std::nullopt;
  std::optional<std::u16string> device =
      folder_.FromHostPath(QFile::encodeName(canonical).toStdString());
  // The device's own resolver decides: it exists, is a file, lies below.
  return device ? ChosenFile(folder_, *device) : std::nullopt;
}

std::optional<std::u16string> DeviceFileDialog::chosen() const {
  if (result() != QDialog::Accepted) return std::nullopt;
  QStringList files = selectedFiles();
  return files.size() == 1 ? DevicePathOf(files[0]) : std::nullopt;
}

bool DeviceFileDialog::Choose(std::u16string_view devicePath) {
  std::optional<std::u16string> device = ChosenFile(folder_, devicePath);
  if (!device) return false;
  std::u16string relative = device->substr(1);
  for (char16_t& c : relative)
    if (c == u'\\') c = u'/';
  selectFile(QDir(root_).filePath(ToQString(relative)));
  accept();
  return result() == QDialog::Accepted;
}

void DeviceFileDialog::accept() {
  QStringList files = selectedFiles();
  if (files.size() != 1) return;
  // A folder is entered (and left again at once if it lies outside); a
  // file must be one below the root.
  if (QFileInfo(files[0]).isDir() || DevicePathOf(files[0])) QFileDialog::accept();
}

}  // namespace zx

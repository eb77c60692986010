// The Open and Save dialogs: the toolkit's own widget-based file dialog
// (so it also runs without a desktop's dialogs, on the offscreen
// platform), shown over the device's file system and unable to leave it:
// it opens at the root, the root is its only place, going above it or into
// a link that leads out returns to the root, and only a file below the root
// can be chosen. Open chooses an existing file; Save also a new name in a
// folder that is there, and asks a person before it replaces a file.
#pragma once

#include <QFileDialog>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "files/files.h"

namespace zx {

class DeviceFileDialog : public QFileDialog {
 public:
  DeviceFileDialog(QWidget* owner, const DeviceFolder& folder, FileDialogKind kind,
                   const std::vector<FileFilter>& filters);

  // The toolkit's name filters for the choices: each shows its
  // description and lists its patterns.
  static QStringList NameFilters(const std::vector<FileFilter>& filters);

  // The file chosen, as a device path (\dir\file), or nothing.
  std::optional<std::u16string> chosen() const;
  // Chooses the file at a device path and accepts, as a person would (a
  // chosen file to replace is replaced without a question: the choice was
  // made); false, and nothing chosen, when it names no file the dialog
  // can choose.
  bool Choose(std::u16string_view devicePath);

 protected:
  void accept() override;

 private:
  // The device path of a file the dialog shows, or nothing when it is not
  // a file below the root.
  std::optional<std::u16string> DevicePathOf(const QString& hostPath) const;
  bool Inside(const QString& directory) const;
  void KeepInside(const QString& directory);
  void ForgetChoice();
  // The look of the dialog at the desktop's font: a narrow side bar whose
  // one place is the device's root, columns that show whole, and the
  // folder shown by its device path in place of the host's.
  void Arrange();
  void ShowDevicePath(const QString& directory);

  QLineEdit* devicePath_ = nullptr;

  const DeviceFolder& folder_;
  FileDialogKind kind_;
  QString root_;
  QString accepted_;     // the file chosen, as a host path
  bool chosen_ = false;  // Choose() accepts: nobody to ask
};

}  // namespace zx

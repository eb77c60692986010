/*
 * Takes a file choice from the applet's thread to the UI thread and back: ChooseFile fetches a
 * script's answer first, then Send runs RunDialog there and hands back its string. Dialogs stay
 * listed in open_ while they run, so that the stop callback can end them through CloseDialogs.
 */
#include "files/qt/qt_files.h"

#include <QTimer>

#include "files/qt/device_file_dialog.h"

namespace zx {

QtFiles::QtFiles(const DeviceFolder& folder, UiThread& ui, WindowProcedure& procedure,
                 AnswerSource& answers, std::stop_token stop)
    : folder_(folder),
      ui_(ui),
      procedure_(procedure),
      answers_(answers),
      closeOnStop_(std::move(stop), [this] {
        // A stop callback runs on the thread that requests the stop, or inside this constructor if
        // that has already happened, hence the check.
        if (ui_.onUiThread())
          CloseDialogs();
        else
          ui_.Post(kShellFileDialog, [this] { CloseDialogs(); });
      }) {}

std::u16string QtFiles::ChooseFile(FileDialogKind kind, const std::vector<FileFilter>& filters) {
  std::optional<std::u16string> preset;
  std::u16string answer;
  if (answers_.fromScript() && answers_.Next(&answer, -1) == AnswerSource::Result::Answer)
    preset = answer;
  return ui_.Send<std::u16string>(
      kShellFileDialog, [this, kind, filters, preset] { return RunDialog(kind, filters, preset); },
      std::u16string());
}

std::u16string QtFiles::RunDialog(FileDialogKind kind, const std::vector<FileFilter>& filters,
                                  std::optional<std::u16string> preset) {
  if (procedure_.ended() || !window_) return {};
  DeviceFileDialog dialog(window_, folder_, kind, filters);
  open_.push_back(&dialog);
  // The timer fires only once exec() runs the event loop, so the answer is chosen in an open
  // dialog.
  if (preset)
    QTimer::singleShot(0, &dialog, [&dialog, path = *preset] {
      // A path that names no file below the root cancels, as an empty one.
      if (path.empty() || !dialog.Choose(path)) dialog.reject();
    });
  dialog.exec();
  std::erase_if(open_, [&](const QPointer<QDialog>& d) { return !d || d == &dialog; });
  std::u16string chosen = dialog.chosen().value_or(std::u16string());
  if (session_) session_->Answered(chosen);
  return chosen;
}

void QtFiles::CloseDialogs() {
  // A copy, so that changes to open_ while dialogs end cannot disturb the loop.
  std::vector<QPointer<QDialog>> open = open_;
  for (const QPointer<QDialog>& dialog : open) {
    if (!dialog) continue;
    // The boxes the dialog opened itself (a file not found) first: their
    // loops run inside the dialog's.
    for (QDialog* box : dialog->findChildren<QDialog*>()) box->done(QDialog::Rejected);
    dialog->done(QDialog::Rejected);
  }
}

}  // namespace zx

// The file dialogs in a window: a real Open or Save dialog owned by the
// main window, answered by a person, or by the script's answer lines (the
// dialog opens and the answer is chosen in it). The run's stop ends an
// open dialog as cancelled.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "files/files.h"
#include "ui/answers.h"
#include "ui/session_log.h"
#include "ui/ui_thread.h"
#include "ui/window_procedure.h"

namespace zx {

class QtFiles final : public FilesUi {
 public:
  QtFiles(const DeviceFolder& folder, UiThread& ui, WindowProcedure& procedure,
          AnswerSource& answers, std::stop_token stop);

  // The main window that owns the dialogs (UI thread); null: none.
  void SetWindow(QWidget* window) { window_ = window; }
  // The files chosen (or the cancels) are told to `log` (null: nobody).
  void SetSessionLog(SessionLog* log) { session_ = log; }

  // ---- FilesUi (applet thread) ----
  std::u16string ChooseFile(FileDialogKind kind, const std::vector<FileFilter>& filters) override;

  // ---- UI thread ----
  // The dialog, modal; `preset` chooses as the user would once it is open
  // (a script's answer: a device path, empty to cancel).
  std::u16string RunDialog(FileDialogKind kind, const std::vector<FileFilter>& filters,
                           std::optional<std::u16string> preset = std::nullopt);
  // Ends every dialog open for the applet, as cancelled.
  void CloseDialogs();

 private:
  const DeviceFolder& folder_;
  UiThread& ui_;
  WindowProcedure& procedure_;
  AnswerSource& answers_;
  QPointer<QWidget> window_;
  SessionLog* session_ = nullptr;
  std::vector<QPointer<QDialog>> open_;
  // The run's stop ends the dialogs. Last: it goes first.
  std::stop_callback<std::function<void()>> closeOnStop_;
};

}  // namespace zx

// The serial subsystem's boxes in a window: message boxes that no window
// owns, shown on the UI thread after the main window, answered by a person
// (the script's answers are for the applet's own dialogs).
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <functional>
#include <stop_token>

#include "serial/serial.h"
#include "ui/ui_thread.h"

namespace zx {

class QtSerial final : public SerialUi {
 public:
  // `showMainWindow` shows the main window (UI thread); the run's `stop`
  // closes a box that is open.
  QtSerial(UiThread& ui, std::stop_token stop, std::function<void()> showMainWindow);

  // Applet thread.
  void FailureBox(std::u16string_view text, std::u16string_view caption) override;

  // UI thread: the shell ends; a box that is open goes, and none opens.
  void End();
  // The box now open, or null (tests).
  QMessageBox* box() const { return box_; }

 private:
  void RunBox(const QString& text, const QString& caption);

  UiThread& ui_;
  std::stop_token stop_;
  std::function<void()> showMainWindow_;
  QPointer<QMessageBox> box_;
  bool ended_ = false;  // UI thread
  // Last: it goes first.
  std::stop_callback<std::function<void()>> closeOnStop_;
};

}  // namespace zx

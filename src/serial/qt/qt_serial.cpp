/*
 * Shows failure boxes on the UI thread: FailureBox passes its texts to RunBox there, and a stop
 * request or End closes the open box.
 */
#include "serial/qt/qt_serial.h"

#include "ui/messages.h"

namespace zx {
namespace {

QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QtSerial::QtSerial(UiThread& ui, std::stop_token stop, std::function<void()> showMainWindow)
    : ui_(ui),
      stop_(stop),
      showMainWindow_(std::move(showMainWindow)),
      closeOnStop_(std::move(stop), [this] {
        auto close = [this] {
          if (box_) box_->done(QMessageBox::Ok);
        };
        // A stop may be requested on any thread, but box_ is used on the UI thread, so other
        // threads post the close.
        if (ui_.onUiThread())
          close();
        else
          ui_.Post(kShellCloseDialogs, close);
      }) {}

void QtSerial::FailureBox(std::u16string_view text, std::u16string_view caption) {
  ui_.Send(kShellMessageBox, [this, t = ToQString(text), c = ToQString(caption)] { RunBox(t, c); });
}

void QtSerial::RunBox(const QString& text, const QString& caption) {
  // A box asked for just before the stop would open after it, with nothing
  // left to close it.
  if (ended_ || stop_.stop_requested()) return;
  if (showMainWindow_) showMainWindow_();
  QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
  box_ = &box;
  // exec runs a nested event loop, which lets End or a posted close reach the box through box_,
  // set beforehand.
  box.exec();
  box_ = nullptr;
}

void QtSerial::End() {
  ended_ = true;
  if (box_) box_->done(QMessageBox::Ok);
}

}  // namespace zx

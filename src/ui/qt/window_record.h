// One window or control of the shell. The three windows of the application
// record use only `window`; the applet's controls use every field.
//
// Holding a new window first gets rid of the one still held: a dialog held
// here is ended (its modal loop returns), any other window is hidden. The
// record never deletes: every window has an owner of its own (a parent, a
// stack frame or the entry function), so a window that ends while one of
// its nested loops still runs is never pulled from under that loop.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <string>

namespace zx {

struct WindowRecord {
  int32_t x = 0;
  int32_t y = 0;
  int32_t id = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::u16string text;  // at most 255 characters
  QPointer<QWidget> window;
  uint32_t style = 0;

  void Hold(QWidget* w) {
    if (window && window != w) Destroy();
    window = w;
  }
  // Ends the window held, if any, and forgets it.
  void Destroy() {
    QPointer<QWidget> w = window;
    window = nullptr;
    if (!w) return;
    if (auto* dialog = qobject_cast<QDialog*>(w.data()))
      dialog->done(QDialog::Accepted);
    else
      w->hide();
  }
  // Forgets `w` if it is the window held (it has ended by itself).
  void Release(QWidget* w) {
    if (window == w) window = nullptr;
  }
};

}  // namespace zx

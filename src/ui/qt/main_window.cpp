#include "ui/qt/main_window.h"

#include <QCloseEvent>
#include <QLayout>
#include <QMenuBar>

namespace zx {

MainWindow::MainWindow(const QString& title) {
  setObjectName("mainWindow");
  setWindowTitle(title);
  // Only what works: the window has a fixed size, so no maximise button.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  // The window is as large as the device's screen plus the command bar,
  // no larger; it follows when the command bar is hidden or shown.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void MainWindow::SetParts(QMenuBar* commandBar, QWidget* screen) {
  setMenuBar(commandBar);
  setCentralWidget(screen);
  // The keyboard belongs to the screen, as it did to the device's main
  // window, until a control takes it.
  screen->setFocusPolicy(Qt::StrongFocus);
  screen->setFocus(Qt::OtherFocusReason);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Closing goes through the shell's close protocol, which hides the window
  // itself once the applet has stopped.
  event->ignore();
  if (onClose) onClose();
}

}  // namespace zx

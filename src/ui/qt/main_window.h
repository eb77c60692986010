// The shell's one top-level window: a command bar above the emulated
// screen, both made by the subsystems that own them (input's command bar,
// graphics' drawing area) and handed in by the shell. The window has the
// size of those two, fixed: it can be moved, minimised and closed, not
// resized.
#pragma once

#include <QMainWindow>
#include <QString>
#include <functional>

class QMenuBar;
class QWidget;

namespace zx {

class MainWindow : public QMainWindow {
 public:
  explicit MainWindow(const QString& title);

  // The command bar and the screen, which the window takes (and owns).
  void SetParts(QMenuBar* commandBar, QWidget* screen);

  // The window manager's close button: the same as the command bar's.
  std::function<void()> onClose;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool focusNextPrevChild(bool) override { return false; }
};

}  // namespace zx

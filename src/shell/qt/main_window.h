// The shell's one top-level window: the command bar with the "Program" and
// "User" menus and its close button, and below it the drawing area, which
// shows the off-screen surface at the emulated screen's size (times the
// zoom, in whole pixels). The window has the size of those two, fixed: it
// can be moved, minimised and closed, not resized.
#pragma once

#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "graphics/canvas.h"
#include "input/user_menu.h"

class QAction;
class QMenu;
class QMenuBar;

namespace zx {

class DrawingArea : public QWidget {
 public:
  DrawingArea(int width, int height, int zoom, QWidget* parent = nullptr);

  // What the area shows: the window image (white without one).
  void SetCanvas(const Canvas* canvas);
  int zoom() const { return zoom_; }
  // These device pixels changed: shown at the next paint.
  void UpdatePixels(QRect device);
  // The device's WM_PAINT: the window image shows the surface again (or
  // white after keepscreen_off), through `onRepaint`.
  void RepaintSurface() {
    if (onRepaint) onRepaint();
    update();
  }
  std::function<void()> onRepaint;

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The device's message loop did no dialog navigation: Tab is a key for
  // the applet, here and in the main window, and never moves the focus
  // (the applet's controls move it among themselves).
  bool focusNextPrevChild(bool) override { return false; }

 private:
  const Canvas* canvas_ = nullptr;
  int zoom_;
};

// The command bar: menu 101 in the desktop's own menu bar, with the close
// button in its right corner. The menus show a model (input/user_menu.h),
// which the shell changes and the bar follows.
class CommandBar : public QMenuBar {
 public:
  CommandBar(QWidget* parent, const MenuBarModel& menus);

  QMenuBar* menuBar() { return this; }
  QMenu* programMenu() const { return programMenu_; }
  QMenu* userMenu() const { return userMenu_; }
  QAction* closeButton() const { return close_; }
  // The menu item with this command id, or null: the first one in menu
  // order, as the device searched a menu by command.
  QAction* commandAction(uint32_t id) const;
  // The "User" menu made anew from the model.
  void ShowUserMenu(const MenuBarModel& menus);

  // A menu item was chosen (its command id); the close button was pressed.
  std::function<void(uint32_t)> onCommand;
  std::function<void()> onClose;

 private:
  void Fill(QMenu* menu, const std::vector<MenuItem>& items);

  QMenu* programMenu_;
  QMenu* userMenu_;
  QAction* close_;
};

class MainWindow : public QMainWindow {
 public:
  MainWindow(const QString& title, int width, int height, int zoom, const MenuBarModel& menus);

  DrawingArea* drawingArea() const { return drawingArea_; }
  CommandBar* commandBar() const { return commandBar_; }

  // The window manager's close button: the same as the command bar's.
  std::function<void()> onClose;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool focusNextPrevChild(bool) override { return false; }

 private:
  DrawingArea* drawingArea_;
  CommandBar* commandBar_;
};

}  // namespace zx

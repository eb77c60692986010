// The scripted user: each input action of a --script file performed as a
// person would, with the toolkit's events sent to the real widgets, so that
// the shell takes the same path as for real input (the recorder then queues
// what the device would have queued, and dialogs really open):
//
//  - tap, down, move, up, dbltap: pen events at (X, Y) of the drawing area,
//    that is at (X * zoom, Y * zoom) on the screen, to the widget under the
//    point; after a down, moves and the up go to the widget that got the
//    down. A scripted move is a moving pen, so it always touches. While a
//    modal dialog is open the pen reaches nothing, as for a person.
//  - key VK, type TEXT: key presses and releases to the widget that has the
//    keyboard focus (keys.h says which key and character); a VK the key
//    table lacks is skipped.
//  - menu ID: the menu item with that command id is triggered, if a person
//    could pick it (it exists, is enabled, the command bar is shown).
//  - click ID, select ID INDEX, edit ID TEXT: the applet control whose
//    kControlIdProperty is ID is tapped, has its item INDEX tapped, or gets
//    its text selected and TEXT typed over it. Without such a control the
//    action is skipped.
//  - a press gives the keyboard focus to what it lands on, as a person's
//    click does.
//  - close: the main window is closed, as "&Quit" closes it.
// `wait` and `answer` never come here: the script's pacing and the dialogs
// take them.
#pragma once

#include <QEvent>
#include <QPointer>
#include <QString>
#include <functional>

#include "shell/script.h"
#include "ui/qt/widget_properties.h"

class QWidget;

namespace zx {

class CommandBar;
class DrawingArea;
class MainWindow;

class ScriptedUser {
 public:
  // `close` closes the main window as the user does.
  ScriptedUser(MainWindow& window, DrawingArea& area, CommandBar& bar, std::function<void()> close);

  // UI thread. False when the action was skipped (nothing to act on).
  bool Perform(const ScriptAction& action);

 private:
  // A pen event at `at` in `target`'s own pixels.
  void Pen(QEvent::Type type, QWidget* target, QPoint at);
  // A pen event at device position (x, y) of the drawing area.
  bool PenAt(QEvent::Type type, int64_t x, int64_t y);
  bool TapWidget(QWidget* target, QPoint at);
  bool Key(uint16_t code);
  void Type(const QString& text, QWidget* target);
  void Stroke(QWidget* target, int qtKey, Qt::KeyboardModifiers modifiers, const QString& text);
  QWidget* FocusTarget() const;
  QWidget* Control(int64_t id) const;
  bool Menu(int64_t id);
  bool Select(QWidget* control, int64_t index);
  bool Edit(QWidget* control, const QString& text);

  QPointer<MainWindow> window_;
  QPointer<DrawingArea> area_;
  QPointer<CommandBar> bar_;
  std::function<void()> close_;
  QPointer<QWidget> penHolder_;  // the widget that got the last down
  quint64 clock_ = 0;            // timestamps of the keys it presses
};

}  // namespace zx

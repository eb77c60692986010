// The device's message loop copied every input message, after dispatching
// it, into the event queue. The recorder does the same for the toolkit: it
// sees each input event of the main window's widgets (the window itself,
// the command bar, the drawing area and the applet's controls in it) after
// its delivery and queues the record the device would have queued:
//
//  - pen: WM_LBUTTONDOWN, WM_LBUTTONUP, and WM_MOUSEMOVE while the pen is
//    down (a pen that does not touch the screen is not seen; a hovering
//    mouse is not a pen), with the position relative to the widget that got
//    the event, in device pixels (the drawing area and what lies in it are
//    shown `zoom` times larger). Only the left button is the pen.
//  - double taps: WM_LBUTTONDBLCLK only for widgets that ask for them (the
//    dynamic property kDoubleTapsProperty); elsewhere the second tap of a
//    double click is a second down and up, as for the main window's class.
//  - keys: WM_KEYDOWN and WM_KEYUP with the virtual-key code (keys.h), then
//    WM_CHAR for each UTF-16 unit the key types. Auto-repeat repeats the
//    down and the characters, not the up.
//  - WM_PAINT when the main window is exposed again (uncovered, restored,
//    resized), never for the shell's own repaints and not for the very
//    first paint. As the device made one paint message of every
//    invalidation pending until its queue was otherwise empty, exposures
//    that come within kPaintDelay of each other make one record; so the
//    several exposures with which a window manager first shows the window
//    are all the first paint.
//
// Popups, menus and dialogs are other windows: their input is not queued.
// While a command dialog (About, console) runs its own loop nothing is
// queued at all, timers included, as the device's dialog loop dispatched
// messages without copying them.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <optional>

#include "input/event_queue.h"
#include "shell/qt/shell_application.h"

class QKeyEvent;
class QMouseEvent;
class QWidget;

namespace zx {

class MainWindow;

// A widget whose class asks for double taps carries this property, true.
inline constexpr char kDoubleTapsProperty[] = "zxDoubleTaps";

class InputRecorder : public DispatchObserver {
 public:
  explicit InputRecorder(EventQueue& queue);
  static constexpr std::chrono::milliseconds kPaintDelay{50};

  // The window whose input becomes records; null: none.
  void Watch(MainWindow* window);
  void AfterDispatch(QObject* receiver, QEvent* event) override;
  // Queues a record unless a command dialog runs (timers use it too).
  void Record(const EventRecord& record);

  // A command dialog's loop runs from Pause() to Resume().
  void Pause() { ++paused_; }
  void Resume() { --paused_; }
  bool paused() const { return paused_ > 0; }
  // An exposure waits for its record (or for being the first paint).
  bool paintPending() const { return paint_.isActive(); }

 private:
  void Mouse(QWidget* widget, QMouseEvent* event);
  void Key(QKeyEvent* event);
  void FlushPendingDown();

  EventQueue& queue_;
  QPointer<MainWindow> window_;
  int paused_ = 0;
  QTimer paint_;          // runs from an exposure until its record
  bool painted_ = false;  // the first paint has happened
  // The down of a widget that asks for double taps waits until the toolkit
  // has said whether it begins a double click (it says so at once, before
  // anything else is delivered).
  std::optional<EventRecord> pendingDown_;
  QPointer<QWidget> pendingWidget_;
  QObject context_;  // where the flush of a pending down is posted
};

}  // namespace zx

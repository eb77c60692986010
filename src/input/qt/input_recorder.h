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
//    shown `zoom` times larger). Only the left button is the pen, and only
//    the drawing area and the applet's controls in it are the screen it
//    touches: the menu bar, its close button and the window's margins give
//    no pen. A pen dragged off the drawing area (the widget that got the
//    down still gets the moves and the up) is at the nearest point of the
//    area's edge, as a touch screen reports no point off its glass.
//  - double taps: the toolkit turns the second press of a double click into
//    a double-click event. Widgets that ask for double taps (the dynamic
//    property kDoubleTapsProperty) get WM_LBUTTONDBLCLK for it; elsewhere it
//    is a second down, as for the main window's class.
//  - keys: WM_KEYDOWN and WM_KEYUP with the virtual-key code (keys.h), then
//    WM_CHAR for each UTF-16 unit the key types. Auto-repeat repeats the
//    down and the characters, not the up. A window system may send a held
//    key as release-press pairs with one timestamp without marking the
//    release as a repeat; a release therefore waits a moment for such a
//    press (kRepeatWindow) before it is queued.
//  - WM_PAINT when the main window is exposed again (uncovered, restored,
//    resized, a dialog over it closed), never for the shell's own repaints
//    and not for the very
//    first paint. As the device made one paint message of every
//    invalidation pending until its queue was otherwise empty, exposures
//    that come within kPaintDelay of each other make one record; so the
//    several exposures with which a window manager first shows the window
//    are all the first paint.
//
// Popups, menus and dialogs are other windows: their input is not queued.
// While a command dialog (About, console) runs its own loop no input is
// queued at all, as the device's dialog loop dispatched messages without
// copying them: the pen and keys are the dialog's. Timers go on reaching
// the queue meanwhile, so that an applet counting them loses none.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <set>

#include "input/event_queue.h"
#include "ui/qt/shell_application.h"
#include "ui/qt/widget_properties.h"
#include "ui/session_log.h"

class QKeyEvent;
class QMouseEvent;
class QWidget;

namespace zx {

class InputRecorder : public DispatchObserver {
 public:
  explicit InputRecorder(EventQueue& queue);
  static constexpr std::chrono::milliseconds kPaintDelay{50};
  static constexpr std::chrono::milliseconds kRepeatWindow{30};

  // The window whose input becomes records, and its screen (the drawing
  // area), shown `zoom` times larger than the device's; null: none.
  void Watch(QWidget* window, QWidget* screen, int zoom);
  // What reaches the applet is also told to `log` (null: nobody), for
  // --record.
  void SetSessionLog(SessionLog* log) { session_ = log; }
  void AfterDispatch(QObject* receiver, QEvent* event) override;
  // Queues the record of an input event unless a command dialog runs.
  void Record(const EventRecord& record);
  // Queues a timer's expiry, also while a command dialog runs.
  void RecordTimer(uint32_t id);
  // Called when an exposure makes its WM_PAINT record, just before: the
  // window shows its drawings again by the time the applet reads it.
  std::function<void()> onRepaint;

  // A command dialog's loop runs from Pause() to Resume().
  void Pause() { ++paused_; }
  void Resume() { --paused_; }
  bool paused() const { return paused_ > 0; }
  // An exposure waits for its record (or for being the first paint).
  bool paintPending() const { return paint_.isActive(); }
  // A key's release waits to learn whether it only separates repeats.
  bool releasePending() const { return pendingUp_.has_value(); }
  // Queues a waiting release now: input that cannot be a window system's
  // repeat (the script's) is settled at once.
  void FlushPendingUp();

 private:
  void Mouse(QWidget* widget, QMouseEvent* event);
  void Key(QKeyEvent* event);
  void Enqueue(const EventRecord& record);

  EventQueue& queue_;
  SessionLog* session_ = nullptr;
  QPointer<QWidget> window_;
  QPointer<QWidget> screen_;
  int zoom_ = 1;
  int paused_ = 0;
  QTimer paint_;          // runs from an exposure until its record
  bool painted_ = false;  // the first paint has happened
  // The keys whose down the applet got: a release of another (one the menu
  // bar took the down of) is not the applet's either.
  std::set<uint16_t> down_;
  // A key's release, until the next key event or kRepeatWindow.
  std::optional<EventRecord> pendingUp_;
  int pendingUpKey_ = 0;
  quint32 pendingUpScanCode_ = 0;
  QTimer upTimer_;
};

}  // namespace zx

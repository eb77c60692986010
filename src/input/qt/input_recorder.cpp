/*
 * Turns the toolkit's events for one watched window into the message records of the event queue.
 * AfterDispatch sorts delivered events: exposures start a delay timer, while pen and key events
 * are translated by Mouse and Key and go through Record. A key release is held back in pendingUp_
 * until a matching press cancels it, its timer runs out, or another record needs to go first. For
 * that reason the paths that queue something flush the held release beforehand. While paused, only
 * timer records still pass.
 */
#include "input/qt/input_recorder.h"

#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "input/qt/keys.h"
#include "ui/messages.h"

namespace zx {

InputRecorder::InputRecorder(EventQueue& queue) : queue_(queue) {
  paint_.setSingleShot(true);
  paint_.setInterval(kPaintDelay);
  QObject::connect(&paint_, &QTimer::timeout, [this] {
    // The first timeout after Watch only sets the flag and queues nothing; from the second on,
    // each one repaints and makes a record.
    if (!std::exchange(painted_, true)) return;
    if (onRepaint) onRepaint();
    Record(EventRecord{.message = WM_PAINT});
  });
  upTimer_.setSingleShot(true);
  upTimer_.setInterval(kRepeatWindow);
  QObject::connect(&upTimer_, &QTimer::timeout, [this] { FlushPendingUp(); });
}

void InputRecorder::Watch(QWidget* window, QWidget* screen, int zoom) {
  window_ = window;
  screen_ = window ? screen : nullptr;
  zoom_ = zoom;
  // A newly watched window gets its own silent first paint. Keys held down and a release still
  // waiting belong to the former window and are dropped, not queued.
  painted_ = false;
  paint_.stop();
  down_.clear();
  pendingUp_.reset();
  upTimer_.stop();
}

void InputRecorder::Record(const EventRecord& record) {
  FlushPendingUp();  // records keep the order of their events
  Enqueue(record);
}

void InputRecorder::RecordTimer(uint32_t id) {
  FlushPendingUp();
  // Goes straight to the queue, because Enqueue would drop it during a pause.
  queue_.Enqueue(EventRecord{.message = WM_TIMER, .wParam = id});
}

void InputRecorder::Enqueue(const EventRecord& record) {
  if (!paused()) queue_.Enqueue(record);
}

void InputRecorder::FlushPendingUp() {
  upTimer_.stop();
  // Emptied before anything is queued, and passed to Enqueue rather than Record, which would call
  // back into this method.
  std::optional<EventRecord> up = std::exchange(pendingUp_, std::nullopt);
  if (!up) return;
  // The log hears of the release only now, so it has the same order as the queue.
  if (session_ && !paused()) session_->KeyReleased(static_cast<uint16_t>(up->wParam));
  Enqueue(*up);
}

void InputRecorder::AfterDispatch(QObject* receiver, QEvent* event) {
  if (!window_) return;
  if (event->type() == QEvent::Expose) {
    QWindow* handle = window_->windowHandle();
    // The toolkit also sends this event when the window becomes hidden; only one that leaves it
    // exposed counts.
    if (receiver != handle || !handle->isExposed()) return;
    // A running timer is not restarted: exposures at 0, 20 and 40 ms give one timeout at about 50
    // ms, and a steady stream cannot put it off.
    if (!paint_.isActive()) paint_.start();
    return;
  }
  if (!receiver->isWidgetType()) return;
  auto* widget = static_cast<QWidget*>(receiver);
  if (event->type() == QEvent::Hide) {
    // A dialog over the main window went away: on the device that
    // uncovered part was painted again, whatever the window system of the
    // desktop does with it (a compositor keeps it and says nothing).
    if (widget->isWindow() && widget->windowType() == Qt::Dialog && widget->parentWidget() &&
        widget->parentWidget()->window() == window_ && window_->isVisible() && !paint_.isActive())
      paint_.start();
    return;
  }
  if (widget->window() != window_) return;
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      // Keys that move through the menus (after Alt) are the menu bar's.
      if (qobject_cast<QMenuBar*>(widget)) return;
      Key(static_cast<QKeyEvent*>(event));
      break;
    default:
      // Whatever type gets here is cast to a mouse event, so the dispatcher must hand over only
      // expose, hide, key and mouse events.
      Mouse(widget, static_cast<QMouseEvent*>(event));
      break;
  }
}

void InputRecorder::Mouse(QWidget* widget, QMouseEvent* event) {
  QWidget* area = screen_;
  if (!area || (widget != area && !area->isAncestorOf(widget))) return;
  const int zoom = zoom_;
  // The point on the area, kept on it, and back in the widget's pixels.
  const QPointF origin = widget == area ? QPointF() : QPointF(widget->mapTo(area, QPoint()));
  QPointF onArea = event->position() + origin;
  onArea.rx() = std::clamp(onArea.x(), 0.0, qreal(area->width() - 1));
  onArea.ry() = std::clamp(onArea.y(), 0.0, qreal(area->height() - 1));
  const QPointF at = onArea - origin;
  EventRecord record;
  SessionLog::Pen pen = SessionLog::Pen::Move;
  // Relative to a control the point can be negative. With zoom 2 and a control at x 100, a pen at
  // -130 lies at -30 on the area, is clamped to 0, becomes -100 in the control and is recorded as
  // -50. Rounding down keeps -1 in device pixel -1, where truncation would give 0.
  record.lParam = PackPoint(int64_t(std::floor(at.x() / zoom)), int64_t(std::floor(at.y() / zoom)));
  record.time = static_cast<uint32_t>(event->timestamp());
  QPoint global = area->mapToGlobal(onArea.toPoint());
  record.x = global.x();
  record.y = global.y();
  // These are the buttons after the event, so the record of a release lacks this flag.
  if (event->buttons() & Qt::LeftButton) record.wParam |= kMkLButton;
  if (event->modifiers() & Qt::ShiftModifier) record.wParam |= kMkShift;
  if (event->modifiers() & Qt::ControlModifier) record.wParam |= kMkControl;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (event->button() != Qt::LeftButton) return;
      record.message = WM_LBUTTONDOWN;
      pen = SessionLog::Pen::Down;
      break;
    case QEvent::MouseButtonDblClick:
      // The second press of a double click comes as this event alone.
      if (event->button() != Qt::LeftButton) return;
      record.message =
          widget->property(kDoubleTapsProperty).toBool() ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
      // The log notes a double press even where the queue gets a plain down.
      pen = SessionLog::Pen::DoubleDown;
      break;
    case QEvent::MouseButtonRelease:
      if (event->button() != Qt::LeftButton) return;
      record.message = WM_LBUTTONUP;
      pen = SessionLog::Pen::Up;
      break;
    case QEvent::MouseMove:
      // A move names no button of its own, so the held buttons are tested instead.
      if (!(event->buttons() & Qt::LeftButton)) return;
      record.message = WM_MOUSEMOVE;
      break;
    default:
      return;
  }
  FlushPendingUp();  // records keep the order of their events
  // The point on the drawing area: on replay it reaches the same widget.
  if (session_ && !paused())
    session_->PenAt(pen, int64_t(std::floor(onArea.x() / zoom)),
                    int64_t(std::floor(onArea.y() / zoom)));
  Record(record);
}

void InputRecorder::Key(QKeyEvent* event) {
  bool press = event->type() == QEvent::KeyPress;
  if (!press && event->isAutoRepeat()) return;
  std::optional<uint16_t> code = VirtualKeyOf(event->key(), event->modifiers());
  uint32_t time = static_cast<uint32_t>(event->timestamp());
  if (!press) {
    FlushPendingUp();
    // Erasing doubles as the test: a release whose down was never noted finds nothing and is
    // ignored.
    if (!code || down_.erase(*code) == 0) return;
    pendingUp_ =
        EventRecord{.message = WM_KEYUP, .wParam = *code, .lParam = kKeyReleased, .time = time};
    pendingUpKey_ = event->key();
    pendingUpScanCode_ = event->nativeScanCode();
    upTimer_.start();
    return;
  }
  bool repeated = event->isAutoRepeat();
  // The same key again at the very moment of its release: held, not let go.
  if (pendingUp_ && pendingUpKey_ == event->key() &&
      pendingUpScanCode_ == event->nativeScanCode() && pendingUp_->time == time) {
    // The release had taken the code out of the set; without putting it back, the real release at
    // the end would be ignored.
    down_.insert(static_cast<uint16_t>(pendingUp_->wParam));
    pendingUp_.reset();
    upTimer_.stop();
    repeated = true;
  }
  // A key released and pressed again at time 500 gives a repeated down and no up; pressed again at
  // 510, it gives an up and then a fresh down.
  uint32_t keyState = repeated ? kKeyRepeated : kKeyPressed;
  const bool types = KeyMakesCharacters(event->key(), event->modifiers());
  FlushPendingUp();
  // A key with text but no code is logged as code 0; one with neither is not logged.
  if (session_ && !paused() && (code || (types && !event->text().isEmpty()))) {
    const QString text = types ? event->text() : QString();
    session_->KeyPressed(code.value_or(0),
                         std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                             static_cast<size_t>(text.size())));
  }
  if (code) {
    down_.insert(*code);
    Record(EventRecord{.message = WM_KEYDOWN, .wParam = *code, .lParam = keyState, .time = time});
  }
  // A key without a code gets here with no down queued: it gives its characters alone, and later
  // no up, since down_ lacks it.
  if (!types) return;
  for (QChar unit : event->text())
    Record(EventRecord{
        .message = WM_CHAR, .wParam = unit.unicode(), .lParam = keyState, .time = time});
}

}  // namespace zx

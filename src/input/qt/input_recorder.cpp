#include "input/qt/input_recorder.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>
#include <cmath>

#include "input/messages.h"
#include "input/qt/keys.h"
#include "shell/qt/main_window.h"

namespace zx {

InputRecorder::InputRecorder(EventQueue& queue) : queue_(queue) {
  paint_.setSingleShot(true);
  paint_.setInterval(kPaintDelay);
  QObject::connect(&paint_, &QTimer::timeout, [this] {
    if (std::exchange(painted_, true)) Record(EventRecord{.message = WM_PAINT});
  });
}

void InputRecorder::Watch(MainWindow* window) {
  window_ = window;
  painted_ = false;
  paint_.stop();
  pendingDown_.reset();
}

void InputRecorder::Record(const EventRecord& record) {
  FlushPendingDown();
  if (!paused()) queue_.Enqueue(record);
}

void InputRecorder::FlushPendingDown() {
  std::optional<EventRecord> down = std::exchange(pendingDown_, std::nullopt);
  if (down && !paused()) queue_.Enqueue(*down);
}

void InputRecorder::AfterDispatch(QObject* receiver, QEvent* event) {
  if (!window_) return;
  if (event->type() == QEvent::Expose) {
    QWindow* handle = window_->windowHandle();
    if (receiver != handle || !handle->isExposed()) return;
    if (!paint_.isActive()) paint_.start();
    return;
  }
  if (!receiver->isWidgetType()) return;
  auto* widget = static_cast<QWidget*>(receiver);
  if (widget->window() != window_) return;
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      Key(static_cast<QKeyEvent*>(event));
      break;
    default:
      Mouse(widget, static_cast<QMouseEvent*>(event));
      break;
  }
}

void InputRecorder::Mouse(QWidget* widget, QMouseEvent* event) {
  DrawingArea* area = window_->drawingArea();
  int zoom = (widget == area || area->isAncestorOf(widget)) ? area->zoom() : 1;
  QPointF at = event->position();
  EventRecord record;
  record.lParam = PackPoint(int64_t(std::floor(at.x() / zoom)), int64_t(std::floor(at.y() / zoom)));
  record.time = static_cast<uint32_t>(event->timestamp());
  QPoint global = event->globalPosition().toPoint();
  record.x = global.x();
  record.y = global.y();
  if (event->buttons() & Qt::LeftButton) record.wParam |= kMkLButton;
  if (event->modifiers() & Qt::ShiftModifier) record.wParam |= kMkShift;
  if (event->modifiers() & Qt::ControlModifier) record.wParam |= kMkControl;
  bool doubleTaps = widget->property(kDoubleTapsProperty).toBool();
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (event->button() != Qt::LeftButton) return;
      record.message = WM_LBUTTONDOWN;
      if (doubleTaps) {
        FlushPendingDown();
        pendingDown_ = record;
        pendingWidget_ = widget;
        QMetaObject::invokeMethod(
            &context_, [this] { FlushPendingDown(); }, Qt::QueuedConnection);
        return;
      }
      break;
    case QEvent::MouseButtonDblClick:
      // Elsewhere the press just before was the second down already.
      if (event->button() != Qt::LeftButton || !doubleTaps) return;
      record.message = WM_LBUTTONDBLCLK;
      if (pendingDown_ && pendingWidget_ == widget) pendingDown_.reset();
      break;
    case QEvent::MouseButtonRelease:
      if (event->button() != Qt::LeftButton) return;
      record.message = WM_LBUTTONUP;
      break;
    case QEvent::MouseMove:
      if (!(event->buttons() & Qt::LeftButton)) return;
      record.message = WM_MOUSEMOVE;
      break;
    default:
      return;
  }
  Record(record);
}

void InputRecorder::Key(QKeyEvent* event) {
  bool press = event->type() == QEvent::KeyPress;
  if (!press && event->isAutoRepeat()) return;
  std::optional<uint16_t> code = VirtualKeyOf(event->key(), event->modifiers());
  uint32_t keyState = !press ? kKeyReleased : event->isAutoRepeat() ? kKeyRepeated : kKeyPressed;
  uint32_t time = static_cast<uint32_t>(event->timestamp());
  if (code)
    Record(EventRecord{.message = press ? uint32_t{WM_KEYDOWN} : uint32_t{WM_KEYUP},
                       .wParam = *code,
                       .lParam = keyState,
                       .time = time});
  if (!press || !KeyMakesCharacters(event->key(), event->modifiers())) return;
  for (QChar unit : event->text())
    Record(EventRecord{
        .message = WM_CHAR, .wParam = unit.unicode(), .lParam = keyState, .time = time});
}

}  // namespace zx

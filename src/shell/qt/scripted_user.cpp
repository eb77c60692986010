/*
 * Turns one script action into Qt events or calls on the live widgets. Perform picks the route by
 * kind: pen actions go through PenAt to Pen, clicks and list choices through TapWidget to the same
 * Pen, and keys and text through Stroke. Pen records the pressed widget in `penHolder_`, which
 * ties later moves and the release to it. Events are sent directly, not queued, so their handlers
 * have run by the time Perform returns.
 */
#include "shell/qt/scripted_user.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "input/qt/keys.h"
#include "graphics/qt/drawing_area.h"
#include "input/qt/command_bar.h"
#include "ui/qt/main_window.h"

namespace zx {
namespace {

// A press gives the keyboard focus as the toolkit gives it for a person's
// click (it does not for events sent by a program): to the first widget,
// from the one pressed outwards, that takes the focus by clicks, unless one
// on the way has it already.
void GiveFocus(QWidget* widget, QPoint at) {
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    if (w->isEnabled() && w->rect().contains(at) && (w->focusPolicy() & Qt::ClickFocus)) {
      w->setFocus(Qt::MouseFocusReason);
      return;
    }
    if (w->isWindow() || w->hasFocus()) return;
    // Into the parent's coordinates: (5, 5) in a child placed at (20, 10) becomes (25, 15).
    at += w->pos();
  }
}

}  // namespace

ScriptedUser::ScriptedUser(MainWindow& window, DrawingArea& area, CommandBar& bar,
                           std::function<void()> close)
    : window_(&window), area_(&area), bar_(&bar), close_(std::move(close)) {}

bool ScriptedUser::Perform(const ScriptAction& action) {
  if (!window_ || !area_ || !bar_) return false;
  using K = ScriptAction::Kind;
  // Precondition: `ints` holds the numbers its kind reads, which is two for the pen kinds and
  // Select, and one for Key, Menu, Click and Edit.
  const std::vector<int64_t>& n = action.ints;
  QString text = QString::fromStdString(action.text);
  switch (action.kind) {
    case K::Tap:
      return PenAt(QEvent::MouseButtonPress, n[0], n[1]) &&
             PenAt(QEvent::MouseButtonRelease, n[0], n[1]);
    case K::Down:
      return PenAt(QEvent::MouseButtonPress, n[0], n[1]);
    case K::Move:
      return PenAt(QEvent::MouseMove, n[0], n[1]);
    case K::Up:
      return PenAt(QEvent::MouseButtonRelease, n[0], n[1]);
    case K::DblTap:
      // What the toolkit delivers to a widget for a real double click: the
      // second press comes as the double-click event.
      for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease})
        if (!PenAt(type, n[0], n[1])) return false;
      return true;
    case K::Key:
      // The range is checked before the cast, which would otherwise turn 0x10041 into 0x41.
      return n[0] >= 0 && n[0] <= 0xFFFF && Key(static_cast<uint16_t>(n[0]));
    case K::Type:
      // The target is looked up once, so the whole text goes to it even if a character moves the
      // focus.
      Type(text, FocusTarget());
      return true;
    case K::Menu:
      return Menu(n[0]);
    case K::Click: {
      QWidget* control = Control(n[0]);
      return control && TapWidget(control, control->rect().center());
    }
    case K::Select:
      return Select(Control(n[0]), n[1]);
    case K::Edit:
      return Edit(Control(n[0]), text);
    case K::Close:
      if (close_) close_();
      return true;
    case K::Wait:
    case K::Answer:
      break;
  }
  return false;
}

void ScriptedUser::Pen(QEvent::Type type, QWidget* target, QPoint at) {
  bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
  // A move is caused by no button but has the left one held; a release is caused by the left one
  // and leaves none held.
  Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, held,
                    Qt::NoModifier);
  // Giving the focus can run handlers that delete the target, so this is checked before the event
  // is sent.
  QPointer<QWidget> alive(target);
  if (press) GiveFocus(target, at);
  if (!alive) return;
  QApplication::sendEvent(target, &event);
  if (press)
    penHolder_ = target;
  else if (type == QEvent::MouseButtonRelease)
    penHolder_ = nullptr;
}

bool ScriptedUser::PenAt(QEvent::Type type, int64_t x, int64_t y) {
  if (QApplication::activeModalWidget()) return false;
  DrawingArea* area = area_;
  QPoint onArea(static_cast<int>(x * area->zoom()), static_cast<int>(y * area->zoom()));
  // Moves and releases stay with the pressed widget even outside its bounds; a new press looks for
  // its target afresh.
  QWidget* target = penHolder_ && type != QEvent::MouseButtonPress ? penHolder_.data() : nullptr;
  if (!target) {
    target = area->childAt(onArea);
    if (!target) target = area;
  }
  Pen(type, target, target == area ? onArea : target->mapFrom(area, onArea));
  return true;
}

bool ScriptedUser::TapWidget(QWidget* target, QPoint at) {
  if (QApplication::activeModalWidget() || !target->isVisible()) return false;
  Pen(QEvent::MouseButtonPress, target, at);
  Pen(QEvent::MouseButtonRelease, target, at);
  return true;
}

QWidget* ScriptedUser::FocusTarget() const {
  // The application has no focus widget while its windows are inactive; then the open modal
  // dialog, or else the main window, supplies the one it remembers, or itself.
  if (QWidget* focus = QApplication::focusWidget()) return focus;
  QWidget* top = QApplication::activeModalWidget();
  if (!top) top = window_;
  return top->focusWidget() ? top->focusWidget() : top;
}

void ScriptedUser::Stroke(QWidget* target, int qtKey, Qt::KeyboardModifiers modifiers,
                          const QString& text) {
  QPointer<QWidget> alive(target);
  // Each event its own moment: a release and a press of one moment would
  // read as a held key.
  QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, text);
  press.setTimestamp(++clock_);
  QApplication::sendEvent(target, &press);
  if (!alive) return;
  QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers, text);
  release.setTimestamp(++clock_);
  QApplication::sendEvent(target, &release);
}

bool ScriptedUser::Key(uint16_t code) {
  std::optional<KeyStroke> stroke = KeyStrokeForCode(code);
  if (!stroke) return false;
  Stroke(FocusTarget(), stroke->qtKey, stroke->modifiers, stroke->text);
  return true;
}

void ScriptedUser::Type(const QString& text, QWidget* target) {
  // Whole code points, so that a character beyond 16 bits is one stroke and not two surrogate
  // halves.
  for (char32_t c : text.toUcs4()) {
    KeyStroke stroke = KeyStrokeForCharacter(c);
    Stroke(target, stroke.qtKey, stroke.modifiers, stroke.text);
  }
}

bool ScriptedUser::Menu(int64_t id) {
  CommandBar* bar = bar_;
  QAction* action = bar->commandAction(static_cast<uint32_t>(id));
  // isVisibleTo asks whether the bar itself is hidden: it is true for a shown bar even while the
  // window is not on the screen.
  if (!action || !action->isEnabled() || !bar->isVisibleTo(window_)) return false;
  action->trigger();
  return true;
}

QWidget* ScriptedUser::Control(int64_t id) const {
  const QList<QWidget*> widgets = area_->findChildren<QWidget*>();
  for (QWidget* widget : widgets) {
    QVariant value = widget->property(kControlIdProperty);
    // A widget without the property would convert to 0 and so match id 0. With duplicate ids the
    // first one found wins.
    if (value.isValid() && value.toLongLong() == id) return widget;
  }
  return nullptr;
}

bool ScriptedUser::Select(QWidget* control, int64_t index) {
  auto* view = qobject_cast<QAbstractItemView*>(control);
  if (!view || !view->model() || index < 0) return false;
  QModelIndex item = view->model()->index(static_cast<int>(index), 0, view->rootIndex());
  if (!item.isValid()) return false;
  // Scrolled before visualRect is asked, because that rectangle is relative to the viewport: with
  // rows 20 pixels high, row 30 starts at 600, outside a viewport of 200 until it is scrolled in.
  view->scrollTo(item);
  return TapWidget(view->viewport(), view->visualRect(item).center());
}

bool ScriptedUser::Edit(QWidget* control, const QString& text) {
  if (!control || !control->isVisible()) return false;
  // Every editing widget has the slot: select all, then type over it. A
  // list's selects its items, which is no text to type over.
  if (control->metaObject()->indexOfMethod("selectAll()") < 0 ||
      qobject_cast<QAbstractItemView*>(control))
    return false;
  control->setFocus(Qt::OtherFocusReason);
  QMetaObject::invokeMethod(control, "selectAll");
  // Typing an empty text would send no key and leave the old text selected, so Delete clears it.
  if (text.isEmpty())
    Stroke(control, Qt::Key_Delete, Qt::NoModifier, QString());
  else
    Type(text, control);
  return true;
}

}  // namespace zx

#include "controls/qt/qt_controls.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>
#include <algorithm>

#include "ui/messages.h"
#include "ui/qt/widget_properties.h"

namespace zx {
namespace {

std::u16string_view Cut(std::u16string_view text, size_t most) {
  return text.substr(0, std::min(text.size(), most));
}

// Positions and sizes within what the toolkit can place: no product of the
// applet's numbers and the zoom overflows.
constexpr int64_t kPlaceLimit = QWIDGETSIZE_MAX;

// The callers multiply in 64 bits first: 2000000000 at zoom 2 is 4000000000, more than an int
// holds, and is clamped to kPlaceLimit. Negative positions stay.
int Place(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, -kPlaceLimit, kPlaceLimit));
}

int Size(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, 0, kPlaceLimit));
}

// The desktop's style drawn as a zoomed device: the sizes that make a
// control's look (check marks, radio circles, frames, margins, the list's
// scroll bar, the device's 13 pixels wide) grow with the zoom, as its text
// does, so that a control at zoom 3 is the control at zoom 1 three times
// larger, not a small box in a large frame.
class ZoomedStyle final : public QProxyStyle {
 public:
  explicit ZoomedStyle(int zoom)
      : QProxyStyle(QStyleFactory::create(QApplication::style()->name())), zoom_(zoom) {}
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    switch (metric) {
      case PM_ScrollBarExtent:
        return ListBoxModel::kScrollBarWidth * zoom_;
      case PM_IndicatorWidth:
      case PM_IndicatorHeight:
      case PM_ExclusiveIndicatorWidth:
      case PM_ExclusiveIndicatorHeight:
      case PM_CheckBoxLabelSpacing:
      case PM_RadioButtonLabelSpacing:
      case PM_ScrollBarSliderMin:
      case PM_DefaultFrameWidth:
      case PM_ButtonMargin:
      case PM_ButtonDefaultIndicator:
      case PM_FocusFrameHMargin:
      case PM_FocusFrameVMargin:
        return QProxyStyle::pixelMetric(metric, option, widget) * zoom_;
      default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
  }

 private:
  int zoom_;
};

}  // namespace

QtControls::QtControls(UiThread& ui, WindowProcedure& procedure, DebugLog& log, int zoom)
    : ui_(ui),
      procedure_(procedure),
      log_(log),
      zoom_(zoom),
      style_(std::make_unique<ZoomedStyle>(zoom)) {}

// The controls that use the style are gone with the main window, which
// the presentation destroys first.
QtControls::~QtControls() = default;

void QtControls::SetWindow(QWidget* window, QWidget* screen) {
  if (!window)
    for (int32_t i = 0; i < table_.count(); ++i)
      if (auto* control = dynamic_cast<ControlWindow*>(table_.at(i).window.data()))
        control->Detach();
  window_ = window;
  screen_ = window ? screen : nullptr;
}

void QtControls::RunEnded() {
  if (ui_.onUiThread())
    ShowCursor(false);
  else
    ui_.Post(UM_CURSORWAIT, [this] { ShowCursor(false); });
}

void QtControls::End() {
  ShowCursor(false);
  // From now on ShowCursor turns a request for the wait cursor into its removal, and Create makes
  // no widget.
  ended_ = true;
}

// ---------------------------------------------------------------- requests

void QtControls::Add(uint32_t message, const ControlRecord& record) {
  ui_.Send(message, [this, message, record] { DoAdd(message, record); });
}

void QtControls::DoAdd(uint32_t message, const ControlRecord& record) {
  std::optional<ControlToMake> made = AdmitControl(message, record, demos_, table_.count(), log_);
  if (!made) return;
  const auto [kind, demo, style] = *made;
  WindowRecord entry{.x = record.x,
                     .y = record.y,
                     .id = record.id,
                     .width = record.width,
                     .height = record.height,
                     .text = record.text,
                     .window = nullptr,
                     .style = style};
  if (demo) ++demos_;
  entry.window = Create(kind, record, demo);
  // A demo control is counted but not recorded, so no lookup by id finds it. Any other is recorded
  // even when Create returned null; a request that finds such a record is answered as for an
  // unknown id.
  if (!demo) table_.Add(entry);
}

QWidget* QtControls::Create(ControlKind kind, const ControlRecord& record, bool demo) {
  if (!window_ || !screen_ || ended_) return nullptr;
  QWidget* area = screen_;
  QWidget* widget = nullptr;
  ControlWindow* control = nullptr;
  auto make = [&](auto* made) {
    widget = made;
    control = made;
  };
  switch (kind) {
    case ControlKind::PushButton:
      make(new PushButton(this, record.id, area));
      break;
    case ControlKind::CheckBox:
      make(new CheckBox(this, record.id, area));
      break;
    case ControlKind::RadioButton:
      make(new RadioButton(this, record.id, area));
      break;
    case ControlKind::EditBox:
      make(new EditBox(this, record.id, area));
      break;
    case ControlKind::ListBox:
      make(new ListBox(this, record.id, record.height, zoom_, style_.get(), area));
      break;
  }
  widget->setStyle(style_.get());
  QFont font = widget->font();
  if (font.pointSizeF() > 0)
    font.setPointSizeF(font.pointSizeF() * zoom_);
  else
    font.setPixelSize(font.pixelSize() * zoom_);
  widget->setFont(font);
  widget->setGeometry(Place(int64_t{record.x} * zoom_), Place(int64_t{record.y} * zoom_),
                      Size(int64_t{record.width} * zoom_), Size(int64_t{record.height} * zoom_));
  control->SetWindowText(Cut(record.text, kWindowTextMax));
  if (demo)
    for (std::u16string_view line : kDemoLines) control->Message(LB_ADDSTRING, 0, line);
  else
    widget->setProperty(kControlIdProperty, record.id);
  if (kind == ControlKind::EditBox || kind == ControlKind::ListBox) {
    unchilded_.push_back(widget);
  } else {
    // Below the windows that are no children, above the earlier buttons.
    std::erase_if(unchilded_, [](const QPointer<QWidget>& w) { return !w; });
    if (!unchilded_.empty()) widget->stackUnder(unchilded_.front());
  }
  widget->show();
  return widget;
}

void QtControls::Delete(int32_t lowest, int32_t highest) {
  ui_.Send(UM_DELGUI, [this, lowest, highest] {
    table_.DeleteRange(lowest, highest, [this](WindowRecord& record) { Destroy(record); });
  });
}

// The order matters. The record lets go first, so code run by the focus report cannot reach the
// widget through it; the focus moves while the control can still report losing it; detaching then
// keeps the hiding silent.
void QtControls::Destroy(WindowRecord& record) {
  QPointer<QWidget> widget = record.window;
  record.window = nullptr;
  if (!widget) return;
  // The focus goes back to the main window (reported as leaving the
  // control) before the control is hidden, which would pass it on.
  if (QWidget* focus = window_ ? window_->focusWidget() : nullptr;
      focus && (focus == widget || widget->isAncestorOf(focus)))
    MoveFocus(nullptr);
  if (auto* control = dynamic_cast<ControlWindow*>(widget.data())) control->Detach();
  widget->setProperty(kControlIdProperty, QVariant());
  widget->hide();
  widget->deleteLater();
}

QWidget* QtControls::control(int32_t id) const {
  const WindowRecord* record = table_.Find(id);
  return record ? record->window.data() : nullptr;
}

ControlWindow* QtControls::WindowOf(int32_t id) const {
  return dynamic_cast<ControlWindow*>(control(id));
}

void QtControls::SetText(int32_t id, std::u16string_view text) {
  ui_.Send(UM_EDITSET, [this, id, t = std::u16string(Cut(text, kWindowTextMax))] {
    ControlWindow* control = WindowOf(id);
    if (!control) return;
    control->SetWindowText(t);
    // A single-line edit box reports a new text however it came.
    if (control->kind() == ControlKind::EditBox) Notify(control->id(), EN_CHANGE);
  });
}

std::u16string QtControls::GetText(int32_t id) {
  return ui_.Send<std::u16string>(
      UM_EDITGET,
      [this, id] {
        ControlWindow* control = WindowOf(id);
        if (!control) return std::u16string();
        std::u16string text = control->WindowText();
        // The minimum keeps resize from padding a shorter text with null characters.
        text.resize(std::min(text.size(), kWindowTextRead));
        return text;
      },
      std::u16string());
}

// An id without a widget gives null, which MoveFocus takes as the drawing area.
void QtControls::SetFocus(int32_t id) {
  ui_.Send(UM_GUISETFOCUS, [this, id] { MoveFocus(control(id)); });
}

QWidget* QtControls::FocusWidget() const {
  QWidget* focus = QApplication::focusWidget();
  // While the desktop has another program in front, the main window's own
  // focus is the one it will have again.
  if (!focus && !QApplication::activeWindow() && window_) focus = window_->focusWidget();
  return focus;
}

void QtControls::MoveFocus(QWidget* to) {
  if (!window_ || !screen_) return;
  QWidget* target = to ? to : screen_.data();
  QWidget* before = window_->focusWidget();
  bool active = window_->isActiveWindow();
  target->setFocus(Qt::OtherFocusReason);
  if (active || before == target) return;
  // The toolkit tells the widgets of an inactive window nothing.
  for (auto [widget, in] : {std::pair{before, false}, {target, true}})
    if (auto* control = dynamic_cast<ControlWindow*>(widget);
        control && NotifiesFocus(control->kind()))
      Notify(control->id(), in ? SetFocusCode(control->kind()) : KillFocusCode(control->kind()));
}

int32_t QtControls::GetFocus() {
  return ui_.Send<int32_t>(
      UM_GUIGETFOCUS,
      [this]() -> int32_t {
        if (!window_) return -1;
        // The focus may be in a part of a control (its own child widget).
        for (QWidget* w = FocusWidget(); w && w != screen_; w = w->parentWidget())
          if (int32_t id = table_.IdOf(w); id != -1) return id;
        return -1;
      },
      -1);
}

void QtControls::CursorWait(bool on) {
  ui_.Send(UM_CURSORWAIT, [this, on] { ShowCursor(on); });
}

// Qt stacks override cursors, one restore for each set. waitCursor_ lets only changes through, so
// two requests to wait push one cursor and a single false removes it.
void QtControls::ShowCursor(bool wait) {
  if (ended_) wait = false;
  if (wait == waitCursor_) return;
  waitCursor_ = wait;
  if (wait)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

int32_t QtControls::SendMessage(int32_t id, uint32_t message, int32_t wParam,
                                std::u16string_view text) {
  return ui_.Send<int32_t>(
      message,
      [this, id, message, wParam, t = std::u16string(text)] {
        ControlWindow* control = WindowOf(id);
        return control ? control->Message(message, wParam, t) : 0;
      },
      0);
}

std::u16string QtControls::ItemText(int32_t id, int32_t index) {
  return ui_.Send<std::u16string>(
      LB_GETTEXT,
      [this, id, index] {
        ControlWindow* control = WindowOf(id);
        return control ? control->ItemText(index) : std::u16string();
      },
      std::u16string());
}

// ---------------------------------------------------------------- what the controls report

void QtControls::Notify(int32_t id, uint32_t code) {
  uint32_t wParam = CommandParam(id, code);
  // Other commands run inside this call, before the widget's handler goes on. The posted closure
  // refers to the procedure, not to this object.
  if (IsShellCommand(wParam))
    ui_.Post(WM_COMMAND, [&procedure = procedure_, wParam] { procedure.OnCommand(wParam); });
  else
    procedure_.OnCommand(wParam);
}

void QtControls::TabFrom(QWidget* from, bool next) {
  // The focus chain is a ring that also holds widgets that are no controls. Coming back to the
  // start means no other control can take the focus, which then stays.
  for (QWidget* w = from;;) {
    w = next ? w->nextInFocusChain() : w->previousInFocusChain();
    if (!w || w == from) return;
    if (dynamic_cast<ControlWindow*>(w) && w->isVisible() && w->isEnabled() &&
        (w->focusPolicy() & Qt::TabFocus)) {
      w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return;
    }
  }
}

}  // namespace zx

#include "controls/qt/control_widgets.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>

#include "ui/qt/widget_properties.h"

namespace zx {
namespace {

QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// What every control is from the start: it takes the keyboard from a click
// or Tab, and double taps.
void Prepare(QWidget* widget) {
  widget->setFocusPolicy(Qt::StrongFocus);
  widget->setProperty(kDoubleTapsProperty, true);
}

// The device's buttons drew an ampersand's letter underlined but, without
// dialog navigation, pressing it did nothing: the toolkit's shortcut for
// it would take the key from the applet.
void SetCaption(QAbstractButton* button, std::u16string_view text) {
  button->setText(ToQString(text));
  button->setShortcut(QKeySequence());
}

// The arrows move nothing in a button of the device; they reach the applet.
bool IsArrow(const QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
      return true;
    default:
      return false;
  }
}

// Rows of the device's height (taller if the desktop's font needs it).
class RowDelegate final : public QStyledItemDelegate {
 public:
  RowDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(height_, option.fontMetrics.height()));
    return size;
  }

 private:
  int height_;
};

}  // namespace

int32_t ControlWindow::Message(uint32_t, int32_t, std::u16string_view) {
  return 0;
}

void ControlWindow::NotifyFocus(QFocusEvent* event, bool in) {
  // A menu that opens or the menu bar taking the keys left the device's
  // focus where it was. The main window's activation (a dialog over it,
  // another program in front) moves no focus among the shell's own windows
  // either: reported, it would set the last command id differently from
  // console mode, and a control whose id opens a command window would
  // open it again each time that window closed.
  Qt::FocusReason reason = event->reason();
  if (reason == Qt::PopupFocusReason || reason == Qt::MenuBarFocusReason ||
      reason == Qt::ActiveWindowFocusReason)
    return;
  if (NotifiesFocus(kind_)) Notify(in ? SetFocusCode(kind_) : KillFocusCode(kind_));
}

// ---------------------------------------------------------------- push button

PushButton::PushButton(ControlHost* host, int32_t id, QWidget* parent)
    : QPushButton(parent), ControlWindow(host, ControlKind::PushButton, id) {
  Prepare(this);
  setAutoDefault(false);
  connect(this, &QAbstractButton::clicked, this, [this] { Notify(BN_CLICKED); });
}

std::u16string PushButton::WindowText() const {
  return text().toStdU16String();
}

void PushButton::SetWindowText(std::u16string_view text) {
  SetCaption(this, text);
}

void PushButton::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QPushButton::mouseDoubleClickEvent(event);
  Notify(BN_DBLCLK);
}

void PushButton::keyPressEvent(QKeyEvent* event) {
  if (IsArrow(event)) return event->ignore();
  QPushButton::keyPressEvent(event);
}

void PushButton::focusInEvent(QFocusEvent* event) {
  QPushButton::focusInEvent(event);
  NotifyFocus(event, true);
}

void PushButton::focusOutEvent(QFocusEvent* event) {
  QPushButton::focusOutEvent(event);
  NotifyFocus(event, false);
}

// ---------------------------------------------------------------- check box

CheckBox::CheckBox(ControlHost* host, int32_t id, QWidget* parent)
    : QCheckBox(parent), ControlWindow(host, ControlKind::CheckBox, id) {
  Prepare(this);
  connect(this, &QAbstractButton::clicked, this, [this] { Notify(BN_CLICKED); });
}

std::u16string CheckBox::WindowText() const {
  return text().toStdU16String();
}

void CheckBox::SetWindowText(std::u16string_view text) {
  SetCaption(this, text);
}

int32_t CheckBox::Message(uint32_t message, int32_t wParam, std::u16string_view) {
  if (message == BM_SETCHECK) {
    int32_t state = CheckStateFor(kind(), wParam);
    setCheckState(state == BST_CHECKED         ? Qt::Checked
                  : state == BST_INDETERMINATE ? Qt::PartiallyChecked
                                               : Qt::Unchecked);
    return 0;
  }
  if (message == BM_GETCHECK) {
    switch (checkState()) {
      case Qt::Checked:
        return BST_CHECKED;
      case Qt::PartiallyChecked:
        return BST_INDETERMINATE;
      default:
        return BST_UNCHECKED;
    }
  }
  return 0;
}

void CheckBox::nextCheckState() {
  // Checked goes to unchecked; unchecked and indeterminate go to checked.
  setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void CheckBox::keyPressEvent(QKeyEvent* event) {
  if (IsArrow(event)) return event->ignore();
  QCheckBox::keyPressEvent(event);
}

// ---------------------------------------------------------------- radio button

RadioButton::RadioButton(ControlHost* host, int32_t id, QWidget* parent)
    : QRadioButton(parent), ControlWindow(host, ControlKind::RadioButton, id) {
  Prepare(this);
  setAutoExclusive(false);
  connect(this, &QAbstractButton::clicked, this, [this] { Notify(BN_CLICKED); });
}

std::u16string RadioButton::WindowText() const {
  return text().toStdU16String();
}

void RadioButton::SetWindowText(std::u16string_view text) {
  SetCaption(this, text);
}

int32_t RadioButton::Message(uint32_t message, int32_t wParam, std::u16string_view) {
  if (message == BM_SETCHECK) setChecked(CheckStateFor(kind(), wParam) != BST_UNCHECKED);
  if (message == BM_GETCHECK) return isChecked() ? BST_CHECKED : BST_UNCHECKED;
  return 0;
}

void RadioButton::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QRadioButton::mouseDoubleClickEvent(event);
  Notify(BN_DBLCLK);
}

void RadioButton::keyPressEvent(QKeyEvent* event) {
  if (IsArrow(event)) return event->ignore();
  QRadioButton::keyPressEvent(event);
}

// ---------------------------------------------------------------- edit box

EditBox::EditBox(ControlHost* host, int32_t id, QWidget* parent)
    : QLineEdit(parent), ControlWindow(host, ControlKind::EditBox, id) {
  Prepare(this);
  setMaxLength(static_cast<int>(kWindowTextMax));
  connect(this, &QLineEdit::textEdited, this, [this] { Notify(EN_CHANGE); });
}

std::u16string EditBox::WindowText() const {
  return text().toStdU16String();
}

void EditBox::SetWindowText(std::u16string_view text) {
  setText(ToQString(text));
}

void EditBox::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  NotifyFocus(event, true);
}

void EditBox::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  NotifyFocus(event, false);
}

// ---------------------------------------------------------------- list box

ListBox::ListBox(ControlHost* host, int32_t id, int32_t height, int zoom, QStyle* style,
                 QWidget* parent)
    : QListWidget(parent), ControlWindow(host, ControlKind::ListBox, id), model_(height) {
  Prepare(this);
  viewport()->setProperty(kDoubleTapsProperty, true);
  verticalScrollBar()->setProperty(kDoubleTapsProperty, true);
  if (style) {
    setStyle(style);
    verticalScrollBar()->setStyle(style);
  }
  // The device's thin border, a pixel wide at any zoom.
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(zoom);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setTextElideMode(Qt::ElideNone);
  setUniformItemSizes(true);
  setItemDelegate(new RowDelegate(ListBoxModel::kRowHeight * zoom, this));
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int top) {
    if (!syncing_) model_.SetTop(top);
  });
}

int32_t ListBox::Message(uint32_t message, int32_t wParam, std::u16string_view text) {
  int32_t result = model_.Message(message, wParam, text);
  syncing_ = true;
  switch (message) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
      // The widget keeps the selection with its item and the top row, as
      // the model does.
      if (result >= 0) insertItem(result, ToQString(text));
      break;
    case LB_DELETESTRING:
      if (result >= 0) {
        std::unique_ptr<QListWidgetItem> gone(takeItem(wParam));
        ShowSelection();
      }
      break;
    case LB_RESETCONTENT:
      clear();
      ShowSelection();
      break;
    case LB_SETCURSEL:
      ShowSelection();
      break;
    default:
      break;
  }
  syncing_ = false;
  return result;
}

std::u16string ListBox::ItemText(int32_t index) const {
  return std::u16string(model_.Text(index));
}

void ListBox::ShowSelection() {
  bool was = std::exchange(syncing_, true);
  int32_t selected = model_.selection();
  if (selected >= 0) {
    setCurrentRow(selected, QItemSelectionModel::ClearAndSelect);
  } else {
    clearSelection();
    setCurrentIndex(QModelIndex());
  }
  // The scroll bar's range follows the items only once they are laid out.
  executeDelayedItemsLayout();
  verticalScrollBar()->setValue(model_.top());
  syncing_ = was;
}

int32_t ListBox::RowAt(QPoint at) const {
  QModelIndex index = indexAt(at);
  return index.isValid() ? index.row() : -1;
}

bool ListBox::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
      event->accept();
      return true;
    default:
      return QListWidget::event(event);
  }
}

void ListBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  captured_ = true;
  int32_t row = RowAt(event->position().toPoint());
  if (row >= 0 && model_.Pick(row)) ShowSelection();
}

void ListBox::mouseMoveEvent(QMouseEvent* event) {
  if (!captured_ || !(event->buttons() & Qt::LeftButton)) return;
  int32_t row = RowAt(event->position().toPoint());
  if (row >= 0 && row != model_.selection() && model_.Pick(row)) ShowSelection();
}

void ListBox::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !std::exchange(captured_, false)) return;
  if (model_.count() > 0) Notify(LBN_SELCHANGE);
}

void ListBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (RowAt(event->position().toPoint()) >= 0) Notify(LBN_DBLCLK);
}

void ListBox::keyPressEvent(QKeyEvent* event) {
  QListWidget::keyPressEvent(event);
  QModelIndexList selected = selectionModel()->selectedRows();
  int32_t row = selected.isEmpty() ? -1 : selected.first().row();
  if (row < 0 || row == model_.selection()) return;
  model_.Pick(row);
  model_.SetTop(verticalScrollBar()->value());
  Notify(LBN_SELCHANGE);
}

void ListBox::focusInEvent(QFocusEvent* event) {
  QListWidget::focusInEvent(event);
  NotifyFocus(event, true);
}

void ListBox::focusOutEvent(QFocusEvent* event) {
  QListWidget::focusOutEvent(event);
  NotifyFocus(event, false);
}

}  // namespace zx

// The device's control classes as the desktop's widgets. Each behaves as
// its device counterpart where an applet or a person can tell:
//
//  - PushButton: clicked by the pen or the space bar (command, code 0);
//    reports its focus (BS_NOTIFY) and the second press of a double tap,
//    which does not press it again; Enter does nothing.
//  - CheckBox: checks and unchecks itself when clicked; the indeterminate
//    state is reached only by BM_SETCHECK and left by a click to checked.
//  - RadioButton: checks itself when clicked and never unchecks by a click;
//    no radio button unchecks another (the shell does not group them).
//  - EditBox: one line with a border; reports its focus and every change.
//  - ListBox: the items and selection of a ListBoxModel, rows of the
//    device's height, a vertical scroll bar when needed; the pen and the
//    keys pick items; reports its focus, a changed selection and a double
//    tap on an item.
//
// The whole rectangle of a button takes the pen. The arrow keys never move
// the focus; Tab and Shift+Tab move it to the next or previous control.
// Every control takes double taps (its class asked for them).
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "controls/controls.h"
#include "controls/list_box.h"

class QStyle;

namespace zx {

// What a control reports to and asks of the shell.
class ControlHost {
 public:
  virtual ~ControlHost() = default;
  // WM_COMMAND to the main window: the control's id and `code`.
  virtual void Notify(int32_t id, uint32_t code) = 0;
  // Tab in `from`: the focus moves on among the controls.
  virtual void TabFrom(QWidget* from, bool next) = 0;
};

// What every control widget is besides its widget.
class ControlWindow {
 public:
  ControlWindow(ControlHost* host, ControlKind kind, int32_t id)
      : host_(host), kind_(kind), id_(id) {}
  virtual ~ControlWindow() = default;

  ControlKind kind() const { return kind_; }
  int32_t id() const { return id_; }
  // The window is going: it reports nothing more.
  void Detach() { host_ = nullptr; }

  // The window text (a button's caption, an edit box's text).
  virtual std::u16string WindowText() const = 0;
  virtual void SetWindowText(std::u16string_view text) = 0;
  // A button or list box message, with its result; 0 for messages that
  // this kind does not answer.
  virtual int32_t Message(uint32_t message, int32_t wParam, std::u16string_view text);
  // LB_GETTEXT.
  virtual std::u16string ItemText(int32_t) const { return {}; }

 protected:
  void Notify(uint32_t code) {
    if (host_) host_->Notify(id_, code);
  }
  // A focus change that the device's controls saw (not a menu's).
  void NotifyFocus(QFocusEvent* event, bool in);
  bool Tab(QWidget* self, bool next) {
    if (host_) host_->TabFrom(self, next);
    return true;
  }

 private:
  ControlHost* host_;
  ControlKind kind_;
  int32_t id_;
};

class PushButton final : public QPushButton, public ControlWindow {
 public:
  PushButton(ControlHost* host, int32_t id, QWidget* parent);
  std::u16string WindowText() const override;
  void SetWindowText(std::u16string_view text) override;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override { return Tab(this, next); }
};

class CheckBox final : public QCheckBox, public ControlWindow {
 public:
  CheckBox(ControlHost* host, int32_t id, QWidget* parent);
  std::u16string WindowText() const override;
  void SetWindowText(std::u16string_view text) override;
  int32_t Message(uint32_t message, int32_t wParam, std::u16string_view text) override;

 protected:
  bool hitButton(const QPoint& at) const override { return rect().contains(at); }
  void nextCheckState() override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override { return Tab(this, next); }
};

class RadioButton final : public QRadioButton, public ControlWindow {
 public:
  RadioButton(ControlHost* host, int32_t id, QWidget* parent);
  std::u16string WindowText() const override;
  void SetWindowText(std::u16string_view text) override;
  int32_t Message(uint32_t message, int32_t wParam, std::u16string_view text) override;

 protected:
  bool hitButton(const QPoint& at) const override { return rect().contains(at); }
  void nextCheckState() override { setChecked(true); }
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override { return Tab(this, next); }
};

class EditBox final : public QLineEdit, public ControlWindow {
 public:
  EditBox(ControlHost* host, int32_t id, QWidget* parent);
  std::u16string WindowText() const override;
  void SetWindowText(std::u16string_view text) override;

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override { return Tab(this, next); }
};

class ListBox final : public QListWidget, public ControlWindow {
 public:
  // `height`: the control's in device pixels; `zoom`: how much larger it
  // shows; `style`: the desktop's style with the device's scroll bar
  // width (outlives the list box).
  ListBox(ControlHost* host, int32_t id, int32_t height, int zoom, QStyle* style, QWidget* parent);
  std::u16string WindowText() const override { return windowText_; }
  void SetWindowText(std::u16string_view text) override { windowText_ = text; }
  int32_t Message(uint32_t message, int32_t wParam, std::u16string_view text) override;
  std::u16string ItemText(int32_t index) const override;

  const ListBoxModel& model() const { return model_; }

 protected:
  // Pen events on the list box itself land on its border: they only give
  // it the focus. Those on its items come through the viewport.
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override { return Tab(this, next); }

 private:
  // The widget shows the model's selection and top row.
  void ShowSelection();
  int32_t RowAt(QPoint at) const;

  ListBoxModel model_;
  std::u16string windowText_;
  bool captured_ = false;  // the pen went down on the items
  bool syncing_ = false;   // the model is being shown: no report
};

}  // namespace zx

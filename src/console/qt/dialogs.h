// The console window (template 103), the About window (102), the input
// line of gets (104) and the message boxes, as the device showed them: no
// push buttons on the three templates; Escape never closes them; the
// caption's close button ends each with "OK".
#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QString>
#include <cstdint>
#include <string>

#include "console/shared_text.h"

class QLineEdit;
class QPlainTextEdit;
class QTextEdit;

namespace zx {

// A dialog item by its resource id (1000, 1001, 1005), or null.
QWidget* DialogItem(QWidget* dialog, int id);

// Device text to toolkit text: line breaks are carriage return and line
// feed on the device; a carriage return alone breaks nothing.
QString DisplayText(std::u16string_view text);

// Pixels from dialog units of the dialog's font, as templates were laid out.
QSize DialogUnits(const QWidget* dialog, int x, int y);

class ConsoleDialog : public QDialog {
 public:
  explicit ConsoleDialog(QWidget* owner);

  // Sizes the window and its edit box from the screen size, fills it with
  // the console text and scrolls to the end. `origin` is where the device
  // screen's top-left corner lies on the desktop.
  void Init(QPoint origin, int screenWidth, int screenHeight, const SharedText& text);
  // ConsoleRefresh: shows what changed in the console text, caret at the
  // end. Appends what was printed since the last refresh, so that a long
  // print costs linear time; after a clear (or a change typed by the user)
  // the whole text is set again, as the device did every time.
  //
  // The window shows at most the last kShownMost characters: a console
  // text of millions of lines would take the window far longer to lay out
  // than an applet takes to print it, and nobody reads that far back. The
  // console text itself keeps everything.
  void Refresh(const SharedText& text);
  static constexpr size_t kShownMost = 200'000;
  QPlainTextEdit* edit() const { return edit_; }

 protected:
  void reject() override {}  // Escape: the device ignored the Cancel command
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void SetWhole(const SharedText::Change& change);

  QPlainTextEdit* edit_;
  uint64_t generation_ = 0;
  uint32_t shownLength_ = 0;  // of the console text, seen so far
  size_t shownChars_ = 0;     // of it in the window
  bool updating_ = false;
  bool userChanged_ = false;
};

class AboutDialog : public QDialog {
 public:
  AboutDialog(QWidget* owner, const std::u16string& text);
  void Init(QPoint origin, int screenWidth, int screenHeight);
  QTextEdit* edit() const { return edit_; }

 protected:
  void reject() override {}
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTextEdit* edit_;
};

class InputLineDialog : public QDialog {
 public:
  InputLineDialog(QWidget* owner, std::u16string_view prompt);
  std::u16string line() const;
  QLineEdit* edit() const { return edit_; }

 protected:
  void reject() override {}
  void closeEvent(QCloseEvent* event) override;

 private:
  QLineEdit* edit_;
};

// A message box of the device's style bits (icon and buttons).
class ShellMessageBox : public QMessageBox {
 public:
  ShellMessageBox(QWidget* owner, std::u16string_view text, std::u16string_view caption,
                  uint32_t style);
  // The device's answer: kIdOk, kIdCancel, kIdYes, kIdNo; the closed box's
  // answer when no button was chosen.
  int answer() const;
  // Clicks the button of a device answer (kIdOk ...), as the user would.
  void Choose(int answer);

 private:
  uint32_t style_;
};

}  // namespace zx

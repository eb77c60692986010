/*
 * Builds the modal windows of the console subsystem from Qt widgets and turns the way each one
 * ends into a result. The console and About windows get a provisional size in their constructors
 * and the final one in Init; the input line and the message boxes are complete once constructed.
 * ConsoleDialog pulls its text from a SharedText and remembers how far it has read, so that a
 * refresh can append. A typed line or an answer is read from the dialog object after exec, so the
 * object must still be alive then.
 */
#include "console/qt/dialogs.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include "ui/answers.h"
#include "ui/messages.h"
#include "vm/run_host.h"

namespace zx {
namespace {

constexpr char kItemProperty[] = "dialogItem";

// Only what works: a title and a close button, no minimise or maximise.
constexpr Qt::WindowFlags kDialogFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

void MarkItem(QWidget* item, int id) {
  item->setProperty(kItemProperty, id);
  item->setObjectName(QString("item%1").arg(id));
}

bool IsEnter(QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  int key = static_cast<QKeyEvent*>(event)->key();
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Window and item geometry of the console and About windows: 75 % of the
// device screen at (10, 10), the edit box inside with the room the
// device's frame and caption took.
void PlaceSeventyFivePercent(QDialog* dialog, QWidget* item, QPoint origin, int w, int h) {
  // A 640 by 480 screen gives a window of 480 by 360 and an edit box of 455 by 315. Fractions are
  // cut last: a width of 321 gives 240.75, so 240 and 215.
  double width = w * 0.75, height = h * 0.75;
  dialog->move(origin + QPoint(10, 10));
  dialog->setFixedSize(static_cast<int>(width), static_cast<int>(height));
  item->setGeometry(10, 10, static_cast<int>(width - 25), static_cast<int>(height - 45));
}

}  // namespace

QWidget* DialogItem(QWidget* dialog, int id) {
  // A child without the property reads as 0, so an id of 0 would match the first unmarked child.
  for (QWidget* child : dialog->findChildren<QWidget*>())
    if (child->property(kItemProperty).toInt() == id) return child;
  return nullptr;
}

QString DisplayText(std::u16string_view text) {
  QString s = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
  s.remove(QChar('\r'));
  return s;
}

QSize DialogUnits(const QWidget* dialog, int x, int y) {
  QFontMetrics metrics(dialog->font());
  static const QString kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  // The average letter width, rounded: an advance of 364 for the 52 letters gives 14, then 15 / 2
  // = 7. With a font height of 16, 143 by 70 units become 250 by 140 pixels.
  int baseX = (metrics.horizontalAdvance(kAlphabet) / 26 + 1) / 2;
  int baseY = metrics.height();
  return QSize(x * baseX / 4, y * baseY / 8);
}

// ---------------------------------------------------------------- console

ConsoleDialog::ConsoleDialog(QWidget* owner) : QDialog(owner, kDialogFlags) {
  setObjectName("dialog103");
  setWindowTitle("Zendrix Console");
  setModal(true);
  edit_ = new QPlainTextEdit(this);
  MarkItem(edit_, kItemConsoleEdit);
  edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
  edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  edit_->setUndoRedoEnabled(false);
  edit_->installEventFilter(this);
  resize(DialogUnits(this, 143, 70));
  edit_->setGeometry(QRect(QPoint(5, 0), DialogUnits(this, 134, 65)));
  // textChanged also fires for the dialog's own edits, which raise updating_ around them. What is
  // left is typing by the user, after which the window no longer matches the console text and
  // cannot simply be appended to.
  connect(edit_, &QPlainTextEdit::textChanged, this, [this] {
    if (!updating_) userChanged_ = true;
  });
}

void ConsoleDialog::Init(QPoint origin, int screenWidth, int screenHeight, const SharedText& text) {
  PlaceSeventyFivePercent(this, edit_, origin, screenWidth, screenHeight);
  // The all-ones generation stands for "nothing seen yet", so the end of the text is asked for and
  // not an addition to it.
  SetWhole(text.Since(~uint64_t{0}, 0, kShownMost));
}

void ConsoleDialog::SetWhole(const SharedText::Change& change) {
  std::u16string_view shown = change.text;
  // Only the end of a long text: from a line's start, where there is one.
  if (shown.size() < change.length) {
    // The cut may fall inside a line, and that partial line is dropped unless this would cost half
    // the text or more. With 200,000 characters and the first line feed at index 30, 31 go; with
    // it at 150,000, all stay.
    size_t lineStart = shown.find(u'\n');
    if (lineStart != std::u16string_view::npos && lineStart < shown.size() / 2)
      shown.remove_prefix(lineStart + 1);
  }
  updating_ = true;
  edit_->setPlainText(DisplayText(shown));
  updating_ = false;
  userChanged_ = false;
  generation_ = change.generation;
  // The two counts differ once the text is cut: shownLength_ is the place in the whole console
  // text where the next refresh goes on, shownChars_ what the window was given, carriage returns
  // included.
  shownLength_ = change.length;
  shownChars_ = shown.size();
}

void ConsoleDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Scrolled to the last line, as the device's line scroll by the text's
  // line count left it, but at the start of the lines: scrolled right to
  // the end of the longest line, short lines would look blank.
  edit_->verticalScrollBar()->setValue(edit_->verticalScrollBar()->maximum());
  edit_->horizontalScrollBar()->setValue(edit_->horizontalScrollBar()->minimum());
}

void ConsoleDialog::Refresh(const SharedText& text) {
  SharedText::Change change =
      text.Since(userChanged_ ? ~uint64_t{0} : generation_, shownLength_, kShownMost);
  // The limit holds for appends too. With 150,000 characters shown and 60,000 new ones, the window
  // is set again to the last 100,000 at most, which leaves room for many appends before the next
  // costly full set.
  if (!change.reset && shownChars_ + change.text.size() > kShownMost)
    change = text.Since(~uint64_t{0}, 0, kShownMost / 2);  // start again from the end
  if (change.reset) {
    SetWhole(change);
  } else if (!change.text.empty()) {
    updating_ = true;
    // A cursor of its own appends at the end wherever the user's caret stands. A CR LF pair split
    // between two refreshes still breaks the line once, as only the line feed is kept.
    QTextCursor end(edit_->document());
    end.movePosition(QTextCursor::End);
    end.insertText(DisplayText(change.text));
    updating_ = false;
    shownLength_ = change.length;
    shownChars_ += change.text.size();
  }
  QTextCursor caret = edit_->textCursor();
  caret.movePosition(QTextCursor::End);
  edit_->setTextCursor(caret);
  edit_->ensureCursorVisible();
}

void ConsoleDialog::closeEvent(QCloseEvent* event) {
  // QDialog's own closeEvent goes through reject(), which does nothing here, and would leave the
  // window open. So the event is accepted and done() ends exec directly.
  event->accept();
  done(QDialog::Accepted);
}

bool ConsoleDialog::eventFilter(QObject* watched, QEvent* event) {
  // Enter is the dialog's OK command, which the console ignores; the edit
  // box, not asking for Enter, never sees it.
  if (watched == edit_ && IsEnter(event)) return true;
  return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- about

AboutDialog::AboutDialog(QWidget* owner, const std::u16string& text)
    : QDialog(owner, kDialogFlags) {
  setObjectName("dialog102");
  setWindowTitle("About");
  setModal(true);
  edit_ = new QTextEdit(this);
  MarkItem(edit_, kItemAboutEdit);
  edit_->setReadOnly(true);
  edit_->setAcceptRichText(false);
  edit_->setLineWrapMode(QTextEdit::NoWrap);
  edit_->setPlainText(DisplayText(text));
  // Alignment belongs to each paragraph, so the whole document is selected, and only after the
  // text has been set.
  QTextCursor all(edit_->document());
  all.select(QTextCursor::Document);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  all.mergeBlockFormat(centred);
  edit_->installEventFilter(this);
  resize(DialogUnits(this, 133, 79));
  edit_->setGeometry(QRect(QPoint(7, 7), DialogUnits(this, 117, 66)));
}

void AboutDialog::Init(QPoint origin, int screenWidth, int screenHeight) {
  PlaceSeventyFivePercent(this, edit_, origin, screenWidth, screenHeight);
}

void AboutDialog::closeEvent(QCloseEvent* event) {
  event->accept();
  done(QDialog::Accepted);
}

bool AboutDialog::eventFilter(QObject* watched, QEvent* event) {
  // Enter is the OK command, which closes the About window.
  if (watched == edit_ && IsEnter(event)) {
    done(QDialog::Accepted);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------- gets

InputLineDialog::InputLineDialog(QWidget* owner, std::u16string_view prompt)
    : QDialog(owner, kDialogFlags) {
  setObjectName("dialog104");
  setWindowTitle(prompt.empty() ? QString("GETS") : DisplayText(prompt));
  setModal(true);
  edit_ = new QLineEdit(this);
  MarkItem(edit_, kItemInputEdit);
  edit_->setMaxLength(static_cast<int>(kInputLineMax));
  // Here the margins are dialog units too. With base units of 7 and 16, the window is 320 by 58
  // pixels and the edit box 295 by 30 at (12, 14).
  setFixedSize(DialogUnits(this, 183, 29));
  edit_->setGeometry(
      QRect(QPoint(DialogUnits(this, 7, 7).width(), DialogUnits(this, 7, 7).height()),
            DialogUnits(this, 169, 15)));
  // Enter is the OK command: the dialog ends with what was typed.
  connect(edit_, &QLineEdit::returnPressed, this, [this] { done(QDialog::Accepted); });
}

std::u16string InputLineDialog::line() const {
  QString text = edit_->text().left(static_cast<qsizetype>(kInputLineMax));
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<size_t>(text.size()));
}

void InputLineDialog::closeEvent(QCloseEvent* event) {
  // The close button also returns the line: gets cannot be cancelled.
  event->accept();
  done(QDialog::Accepted);
}

// ---------------------------------------------------------------- boxes

ShellMessageBox::ShellMessageBox(QWidget* owner, std::u16string_view text,
                                 std::u16string_view caption, uint32_t style)
    : QMessageBox(owner), style_(style) {
  setWindowFlags(kDialogFlags);
  setObjectName("messageBox");
  setWindowTitle(DisplayText(caption));
  setText(DisplayText(text));
  // Applet text that looks like markup is shown as it is, where Qt would otherwise guess the
  // format.
  setTextFormat(Qt::PlainText);
  switch (style & kMbIconMask) {
    case kMbIconStop:
      setIcon(QMessageBox::Critical);
      break;
    case kMbIconQuestion:
      setIcon(QMessageBox::Question);
      break;
    case kMbIconWarning:
      setIcon(QMessageBox::Warning);
      break;
    case kMbIconInformation:
      setIcon(QMessageBox::Information);
      break;
    default:
      setIcon(QMessageBox::NoIcon);
      break;
  }
  // Any other button value gets OK alone, so there is always a button to close the box with.
  switch (style & kMbButtonMask) {
    case kMbOkCancel:
      setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case kMbYesNoCancel:
      setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
    case kMbYesNo:
      setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
    default:
      setStandardButtons(QMessageBox::Ok);
      break;
  }
}

// Meaningful once exec has returned; with no button clicked, standardButton gives none of the four
// and the default applies.
int ShellMessageBox::answer() const {
  switch (standardButton(clickedButton())) {
    case QMessageBox::Ok:
      return kIdOk;
    case QMessageBox::Cancel:
      return kIdCancel;
    case QMessageBox::Yes:
      return kIdYes;
    case QMessageBox::No:
      return kIdNo;
    default:
      return ClosedBoxResult(style_);
  }
}

// A real click sets clickedButton(), so answer() reads a scripted choice just like a user's. Any
// answer but Cancel, Yes or No means OK; a button the box lacks is not clicked, and the box stays
// open.
void ShellMessageBox::Choose(int answer) {
  QMessageBox::StandardButton which = answer == kIdCancel ? QMessageBox::Cancel
                                      : answer == kIdYes  ? QMessageBox::Yes
                                      : answer == kIdNo   ? QMessageBox::No
                                                          : QMessageBox::Ok;
  if (QAbstractButton* b = button(which)) b->click();
}

}  // namespace zx

/*
 * Serves the console subsystem with Qt windows, carrying each request from the applet thread to
 * the UI thread, where all the widgets live. Printed text goes into the shared text at once; the
 * open console window is only told to catch up, through one pending refresh at a time that a timer
 * spaces out. Boxes and the input line take a script's answer first, then block the applet thread
 * in Send while the modal dialog runs. Dialogs that wait for the applet are listed in
 * appletDialogs_, so that a stop or End can close them.
 */
#include "console/qt/qt_console.h"

#include <QLineEdit>
#include <QTimer>

#include "ui/messages.h"
#include "vm/run_host.h"

namespace zx {
namespace {

QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QtConsole::QtConsole(Console& console, UiThread& ui, WindowProcedure& procedure,
                     AnswerSource& answers, std::stop_token stop, RuntimeHeaps& heaps,
                     DebugLog& log)
    : console_(console),
      ui_(ui),
      procedure_(procedure),
      answers_(answers),
      log_(log),
      closeOnStop_(std::move(stop), [this] {
        // A stop callback runs on whichever thread requests the stop, but dialogs may be touched
        // only on the UI thread.
        if (ui_.onUiThread())
          CloseAppletDialogs();
        else
          ui_.Post(kShellCloseDialogs, [this] { CloseAppletDialogs(); });
      }) {
  // The heaps are captured by reference and must outlive the text's use of them.
  text_.SetBudget([&heaps](size_t bytes) { return heaps.Charge(bytes); });
  refreshTimer_.setSingleShot(true);
  QObject::connect(&refreshTimer_, &QTimer::timeout, [this] { Refresh(); });
}

QPoint QtConsole::ScreenOrigin() const {
  return window_ ? window_->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
}

// Takes one line from the script on every call, so a box must call it just once. Without a
// scripted answer the dialog waits for a person.
std::optional<std::u16string> QtConsole::Preset() {
  std::u16string answer;
  if (answers_.fromScript() && answers_.Next(&answer, -1) == AnswerSource::Result::Answer)
    return answer;
  return std::nullopt;
}

// ---------------------------------------------------------------- console text

void QtConsole::Print(std::u16string_view text) {
  // The exchange runs only after a failed append, and lets only the first failure write the
  // message.
  if (!text_.Append(text) && !textFull_.exchange(true))
    log_.WriteUtf8(
        "The console text has reached the heap limit: what is printed from now on "
        "is not kept\n");
  RequestRefresh();
}

void QtConsole::Clear() {
  text_.Clear();
  RequestRefresh();
}

// With the window closed nothing is posted, since Init reads the text when it opens.
void QtConsole::RequestRefresh() {
  if (!consoleOpen_) return;
  // One refresh at a time: it shows everything printed until it runs.
  if (!refreshPending_.exchange(true))
    ui_.Post(kShellConsoleRefresh, [this] { ScheduleRefresh(); });
}

void QtConsole::ScheduleRefresh() {
  // With an interval of 50 ms, say, a refresh 20 ms ago means a wait of 30 ms; one 80 ms ago gives
  // -30, raised to 0.
  auto since = std::chrono::steady_clock::now() - lastRefresh_;
  auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kRefreshInterval - since);
  refreshTimer_.start(std::max<int>(0, static_cast<int>(wait.count())));
}

void QtConsole::Refresh() {
  // Lowered before the text is read: a print that arrives during the read then posts another
  // refresh and is not missed.
  refreshPending_ = false;
  lastRefresh_ = std::chrono::steady_clock::now();
  if (auto* dialog = dynamic_cast<ConsoleDialog*>(consoleWindow_.window.data()))
    dialog->Refresh(text_);
}

// ---------------------------------------------------------------- boxes

int QtConsole::Alert(std::u16string_view text, std::u16string_view caption, uint32_t style,
                     bool showMainWindow) {
  std::optional<std::u16string> preset = Preset();
  return ui_.Send<int>(
      kShellMessageBox,
      [this, t = std::u16string(text), c = std::u16string(caption), style, showMainWindow, preset] {
        return RunBox(t, c, style, showMainWindow, preset);
      },
      ClosedBoxResult(style));
}

int QtConsole::Ask(std::u16string_view text, std::u16string_view caption, uint32_t style) {
  std::optional<std::u16string> preset = Preset();
  return ui_.Send<int>(
      kShellMessageBox,
      [this, t = std::u16string(text), c = std::u16string(caption), style, preset] {
        return RunBox(t, c, style, true, preset);
      },
      ClosedBoxResult(style));
}

std::u16string QtConsole::InputLine(std::u16string_view prompt) {
  std::optional<std::u16string> preset = Preset();
  if (preset) preset = CutInputLine(*preset);
  return ui_.Send<std::u16string>(
      kShellInputLine,
      [this, p = std::u16string(prompt), preset] { return RunInputLine(p, preset); },
      std::u16string());
}

int QtConsole::RunBox(std::u16string_view text, std::u16string_view caption, uint32_t style,
                      bool showMainWindow, std::optional<std::u16string> preset) {
  // With the run ended or the window gone nobody can answer, so the box counts as closed.
  if (procedure_.ended() || !window_) return ClosedBoxResult(style);
  if (showMainWindow) window_->show();
  ShellMessageBox box(window_, text, caption, style);
  appletDialogs_.push_back(&box);
  // The timer fires only once exec runs its event loop, so the box is already open when the
  // scripted button is clicked.
  if (preset)
    QTimer::singleShot(0, &box,
                       [&box, answer = BoxResultFor(style, *preset)] { box.Choose(answer); });
  box.exec();
  std::erase_if(appletDialogs_, [&](const QPointer<QDialog>& d) { return !d || d == &box; });
  if (session_) session_->Answered(AnswerFor(box.answer()));
  return box.answer();
}

std::u16string QtConsole::RunInputLine(std::u16string_view prompt,
                                       std::optional<std::u16string> preset) {
  if (procedure_.ended() || !window_) return {};
  InputLineDialog dialog(window_, prompt);
  appletDialogs_.push_back(&dialog);
  if (preset)
    QTimer::singleShot(0, &dialog, [&dialog, line = *preset] {
      dialog.edit()->setText(ToQString(line));
      dialog.done(QDialog::Accepted);
    });
  // How the dialog ended is not looked at: after a stop, too, the line is whatever the edit box
  // holds.
  dialog.exec();
  std::erase_if(appletDialogs_, [&](const QPointer<QDialog>& d) { return !d || d == &dialog; });
  if (session_) session_->Answered(dialog.line());
  return dialog.line();
}

void QtConsole::CloseAppletDialogs() {
  // Works on a copy, as dialogs leave the list when they end, and calls done() because
  // InputLineDialog's reject() does nothing.
  std::vector<QPointer<QDialog>> open = appletDialogs_;
  for (const QPointer<QDialog>& dialog : open)
    if (dialog) dialog->done(QDialog::Rejected);
}

// ---------------------------------------------------------------- window requests

void QtConsole::SetTitle(std::u16string_view text) {
  ui_.Send(WM_SETTEXT, [this, t = std::u16string(text)] {
    if (window_) window_->setWindowTitle(ToQString(t));
  });
}

void QtConsole::SendCommand(uint32_t command) {
  ui_.Send(WM_COMMAND, [this, command] { procedure_.OnCommand(command); });
}

void QtConsole::ShowGraphic() {
  // WM_CLOSE to the console window, then the main window's update.
  ui_.Send(WM_CLOSE, [this] {
    if (QWidget* console = consoleWindow_.window) console->close();
    if (repaint_) repaint_();
  });
}

// ---------------------------------------------------------------- command windows

void QtConsole::RunAboutWindow() {
  if (!window_) return;
  // A copy of the text: what is appended while the window is open shows the next time.
  AboutDialog dialog(window_, console_.about.Snapshot());
  aboutWindow_ = &dialog;
  QSize screen = screen_ ? screen_->size() : window_->size();  // as shown, zoomed
  dialog.Init(ScreenOrigin(), screen.width(), screen.height());
  dialog.exec();
}

void QtConsole::RunConsoleWindow() {
  if (!window_) return;
  ConsoleDialog dialog(window_);
  consoleWindow_.Hold(&dialog);
  // Open before the text is read: a print from now on asks for a refresh.
  consoleOpen_ = true;
  QSize screen = screen_ ? screen_->size() : window_->size();  // as shown, zoomed
  dialog.Init(ScreenOrigin(), screen.width(), screen.height(), text_);
  dialog.exec();
  // The flag follows what Release leaves behind, so prints go on asking for refreshes if a console
  // window is still held.
  consoleWindow_.Release(&dialog);
  consoleOpen_ = consoleWindow_.window != nullptr;
}

void QtConsole::End() {
  // The dialogs the applet waits for end first, then the windows opened by command.
  CloseAppletDialogs();
  if (aboutWindow_) aboutWindow_->done(QDialog::Accepted);
  consoleWindow_.Destroy();
  consoleOpen_ = false;
}

}  // namespace zx

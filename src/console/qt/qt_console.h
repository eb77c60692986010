// The console subsystem in a window: the console window (template 103)
// follows the console text while it is open, the boxes and the input line
// are real dialogs owned by the main window, answered by a person or by the
// script's answer lines, and the About window shows the About text.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/qt/dialogs.h"
#include "console/shared_text.h"
#include "ui/answers.h"
#include "ui/qt/window_record.h"
#include "ui/session_log.h"
#include "ui/ui_thread.h"
#include "ui/window_procedure.h"
#include "vm/debug_log.h"
#include "vm/heap.h"

namespace zx {

class QtConsole final : public ConsoleUi {
 public:
  // The console text's growth counts against the run's heap limit
  // (`heaps`); what passes it is not kept, which `log` says once.
  QtConsole(Console& console, UiThread& ui, WindowProcedure& procedure, AnswerSource& answers,
            std::stop_token stop, RuntimeHeaps& heaps, DebugLog& log);

  // The main window that owns the dialogs and its screen, whose size as
  // shown the command windows follow (UI thread); null: none. `repaint`
  // shows the surface on the screen again (showgraphic).
  // The answers given to the boxes and the input line are told to `log`
  // (null: nobody).
  void SetSessionLog(SessionLog* log) { session_ = log; }
  void SetWindow(QWidget* window, QWidget* screen, std::function<void()> repaint) {
    window_ = window;
    screen_ = screen;
    repaint_ = std::move(repaint);
  }

  // ---- ConsoleUi (applet thread) ----
  void Print(std::u16string_view text) override;
  void Clear() override;
  int Alert(std::u16string_view text, std::u16string_view caption, uint32_t style,
            bool showMainWindow) override;
  int Ask(std::u16string_view text, std::u16string_view caption, uint32_t style) override;
  std::u16string InputLine(std::u16string_view prompt) override;
  void SetTitle(std::u16string_view text) override;
  void SendCommand(uint32_t command) override;
  void ShowGraphic() override;

  // ---- UI thread ----
  // A box owned by the main window. `preset` answers it as the user would,
  // once it is open (a script's answer).
  int RunBox(std::u16string_view text, std::u16string_view caption, uint32_t style,
             bool showMainWindow, std::optional<std::u16string> preset = std::nullopt);
  // The shell's own box (start-up failures, out of memory): the script's
  // next answer, if any, answers it.
  int RunShellBox(std::u16string_view text, std::u16string_view caption, uint32_t style,
                  bool showMainWindow) {
    return RunBox(text, caption, style, showMainWindow, Preset());
  }
  // The About and console windows of the Program menu; return when closed.
  void RunAboutWindow();
  void RunConsoleWindow();
  // Ends every box and input line opened for the applet (they count as
  // closed).
  void CloseAppletDialogs();
  // The shell ends: every dialog goes, the console window too.
  void End();

  SharedText& text() { return text_; }
  QWidget* consoleWindow() const { return consoleWindow_.window; }

 private:
  std::u16string RunInputLine(std::u16string_view prompt, std::optional<std::u16string> preset);
  void Refresh();
  void RequestRefresh();
  void ScheduleRefresh();
  QPoint ScreenOrigin() const;
  // The script's next answer, when a script answers the dialogs.
  std::optional<std::u16string> Preset();

  Console& console_;
  UiThread& ui_;
  WindowProcedure& procedure_;
  AnswerSource& answers_;
  SessionLog* session_ = nullptr;
  SharedText text_;  // the console text
  QPointer<QWidget> window_;
  QPointer<QWidget> screen_;
  std::function<void()> repaint_;
  WindowRecord consoleWindow_;
  QPointer<AboutDialog> aboutWindow_;
  std::vector<QPointer<QDialog>> appletDialogs_;  // boxes and input lines now open
  DebugLog& log_;
  std::atomic<bool> consoleOpen_{false};
  // One refresh at a time, and at most one per kRefreshInterval: however
  // fast the applet prints, the UI thread mostly waits for input.
  static constexpr std::chrono::milliseconds kRefreshInterval{40};
  std::atomic<bool> refreshPending_{false};
  QTimer refreshTimer_;
  std::chrono::steady_clock::time_point lastRefresh_{};
  std::atomic<bool> textFull_{false};
  // The run's stop ends the applet's dialogs. Last: it goes first.
  std::stop_callback<std::function<void()>> closeOnStop_;
};

}  // namespace zx

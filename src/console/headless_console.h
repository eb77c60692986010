// The console subsystem without a window (console mode): the console text
// goes to standard output as it is printed, every box is one line
// "CAPTION: TEXT" on standard error, and the answers come from the script
// or standard input (AnswerSource). There is no console or About window to
// open, so their commands only happen (the command id, the record).
#pragma once

#include <functional>

#include "console/console.h"
#include "console/console_stream.h"
#include "ui/answers.h"
#include "vm/output.h"

namespace zx {

class HeadlessConsole final : public ConsoleUi {
 public:
  // `command` carries out a command as the main window would (UI thread);
  // `stopFd` is the run's stop descriptor, which ends a wait for an answer.
  HeadlessConsole(Output& out, Output& err, AnswerSource& answers, int stopFd,
                  std::function<void(uint32_t)> command)
      : stream_(out), err_(err), answers_(answers), stopFd_(stopFd), command_(std::move(command)) {}

  void Print(std::u16string_view text) override { stream_.Write(text); }
  void Clear() override {}
  int Alert(std::u16string_view text, std::u16string_view caption, uint32_t style,
            bool showMainWindow) override;
  int Ask(std::u16string_view text, std::u16string_view caption, uint32_t style) override;
  std::u16string InputLine(std::u16string_view prompt) override;
  void SetTitle(std::u16string_view) override {}
  void SendCommand(uint32_t command) override { command_(command); }
  void ShowGraphic() override {}

  // A box as one line on standard error (also the shell's own boxes).
  void PrintBox(std::u16string_view text, std::u16string_view caption);
  // A box without a choice: the script's next answer, if any, is its.
  void TakeScriptAnswer();
  // The run is over: what is held back goes out.
  void Finish() { stream_.Finish(); }

 private:
  ConsoleStream stream_;
  Output& err_;
  AnswerSource& answers_;
  int stopFd_;
  std::function<void(uint32_t)> command_;
};

}  // namespace zx

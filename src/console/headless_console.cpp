#include "console/headless_console.h"

#include <string>

#include "vm/value.h"

namespace zx {

void HeadlessConsole::PrintBox(std::u16string_view text, std::u16string_view caption) {
  err_.Write(ToUtf8(caption) + ": " + ToUtf8(text) + "\n");
}

int HeadlessConsole::Alert(std::u16string_view text, std::u16string_view caption, uint32_t style,
                           bool) {
  PrintBox(text, caption);
  TakeScriptAnswer();
  return ClosedBoxResult(style);
}

void HeadlessConsole::TakeScriptAnswer() {
  // A box with nothing to choose still takes its answer line, as in a
  // window, so that one script answers the same boxes in either mode.
  // Standard input is not read for it: nobody is asked to acknowledge.
  std::u16string ignored;
  if (answers_.fromScript()) answers_.Next(&ignored, stopFd_);
}

int HeadlessConsole::Ask(std::u16string_view text, std::u16string_view caption, uint32_t style) {
  PrintBox(text, caption);
  std::u16string answer;
  return answers_.Next(&answer, stopFd_) == AnswerSource::Result::Answer
             ? BoxResultFor(style, answer)
             : ClosedBoxResult(style);
}

std::u16string HeadlessConsole::InputLine(std::u16string_view) {
  std::u16string answer;
  return answers_.Next(&answer, stopFd_) == AnswerSource::Result::Answer ? CutInputLine(answer)
                                                                         : std::u16string();
}

}  // namespace zx

// Where the answers to dialogs come from when no person gives them: the
// `answer` lines of the script, or else one line of standard input each
// (console mode). At the end of input a box counts as closed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/core/line_reader.h"
#include "shell/core/script.h"

namespace zx {

// The result of a box of `style` closed without a choice: Cancel where it
// has one, else No, else OK.
int ClosedBoxResult(uint32_t style);
// The result of a box answered with `answer` ("ok", "cancel", "yes", "no",
// in any case, blanks around ignored); an answer that names no button of
// the box counts as closing it.
int BoxResultFor(uint32_t style, std::u16string_view answer);
// A typed line as the input-line dialog would hold it: at most 255
// characters.
std::u16string CutInputLine(std::u16string_view line);
inline constexpr size_t kInputLineMax = 255;

class AnswerSource {
 public:
  // With a script, answers come from it alone; without one, from `lines`
  // (which may be null: then there is never an answer).
  AnswerSource(Script* script, LineReader* lines) : script_(script), lines_(lines) {}

  enum class Result { Answer, End, Cancelled };
  Result Next(std::u16string* answer);
  void Cancel();

 private:
  Script* script_;
  LineReader* lines_;
};

}  // namespace zx

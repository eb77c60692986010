// Where the answers to dialogs come from when no person gives them: the
// `answer` lines of the script, or else one line of standard input each
// (console mode). At the end of input a box counts as closed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui/line_reader.h"

namespace zx {

// The result of a box of `style` closed without a choice: Cancel where it
// has one, else No, else OK.
int ClosedBoxResult(uint32_t style);
// The result of a box answered with `answer` ("ok", "cancel", "yes", "no",
// in any case, blanks around ignored); an answer that names no button of
// the box counts as closing it.
int BoxResultFor(uint32_t style, std::u16string_view answer);
// The answer that gives `result` (kIdOk ...): "ok", "cancel", "yes", "no",
// as a script's `answer` line gives it.
std::u16string AnswerFor(int result);
// A typed line as the input-line dialog would hold it: at most 255
// characters.
std::u16string CutInputLine(std::u16string_view line);
inline constexpr size_t kInputLineMax = 255;

class AnswerSource {
 public:
  // The next `answer` line of the script (UTF-8), or nothing when none is
  // left.
  using ScriptAnswers = std::function<std::optional<std::string>()>;

  // With a script, answers come from it alone; without one, from `lines`
  // (which may be null: then there is never an answer).
  AnswerSource(ScriptAnswers script, LineReader* lines)
      : script_(std::move(script)), lines_(lines) {}

  bool fromScript() const { return static_cast<bool>(script_); }

  enum class Result { Answer, End, Cancelled };
  // Waits for a line of `lines` until it comes or `stopFd` (the run's stop)
  // becomes readable: Cancelled.
  Result Next(std::u16string* answer, int stopFd);

 private:
  ScriptAnswers script_;
  LineReader* lines_;
};

}  // namespace zx

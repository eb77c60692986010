// The --script file: scripted user actions, one a line. The shell reads
// the whole file at start-up so that a bad line is refused before anything
// runs. Dialogs take the `answer` lines in order, independently of the
// input actions, which are delivered one at a time as the applet asks for
// events.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zx {

struct ScriptAction {
  enum class Kind {
    Tap,
    Down,
    Move,
    Up,
    DblTap,
    Key,
    Type,
    Menu,
    Click,
    Select,
    Edit,
    Answer,
    Wait,
    Close
  };
  Kind kind = Kind::Close;
  int line = 0;               // 1-based, for messages
  std::vector<int64_t> ints;  // the numbers, in order
  std::string text;           // type, edit, answer: the rest of the line (UTF-8)
};

struct ScriptParse {
  std::vector<ScriptAction> actions;
  std::string error;  // empty on success: "line N: ..."
};

// Blank lines and lines whose first non-blank character is '#' are
// comments. Actions with numbers may carry a trailing "# comment"; the TEXT
// of type, edit and answer is the rest of the line, '#' included, so any
// text can be typed or answered.
ScriptParse ParseScript(std::string_view source);

class Script {
 public:
  Script() = default;
  explicit Script(std::vector<ScriptAction> actions) : actions_(std::move(actions)) {}

  // Reads and parses a file; false with `error` set when it cannot.
  bool Load(const std::string& path, std::string* error);

  // The text of the next unused `answer` line, or nothing when none is
  // left. Thread-safe.
  std::optional<std::string> NextAnswer();
  bool hasAnswers() const;

  // The input actions (every action but `answer`), paced: a `wait` is
  // taken here and only holds back the action after it until its time has
  // passed, so the caller never sees one. Thread-safe.
  using Clock = std::chrono::steady_clock;
  enum class Due {
    Now,    // `*action` is the next action, to be performed now
    Later,  // the next action may come at `*when` (a wait runs)
    None,   // nothing is left to come
  };
  Due NextInput(Clock::time_point now, ScriptAction* action, Clock::time_point* when);

  const std::vector<ScriptAction>& actions() const { return actions_; }

 private:
  std::vector<ScriptAction> actions_;
  mutable std::mutex mutex_;
  size_t nextAnswer_ = 0;
  size_t nextInput_ = 0;
  Clock::time_point notBefore_{};
};

}  // namespace zx

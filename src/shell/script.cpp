/*
 * Turns the text of a script into a list of actions and hands that list out through two cursors.
 * Parsing follows a table that says how many numbers each verb takes and whether a text comes
 * after them, and it stops at the first bad line. Answers and input actions are then taken from
 * the same list, each by its own index under one mutex, so neither use consumes the other's
 * entries.
 */
#include "shell/script.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

namespace zx {
namespace {

// The numbers are read before the text: edit, with 1 and true, takes its id first and the
// remainder as text.
struct Verb {
  std::string_view name;
  ScriptAction::Kind kind;
  int numbers;    // how many whole numbers follow
  bool withText;  // the rest of the line is a text
};

constexpr Verb kVerbs[] = {
    {"tap", ScriptAction::Kind::Tap, 2, false},
    {"down", ScriptAction::Kind::Down, 2, false},
    {"move", ScriptAction::Kind::Move, 2, false},
    {"up", ScriptAction::Kind::Up, 2, false},
    {"dbltap", ScriptAction::Kind::DblTap, 2, false},
    {"key", ScriptAction::Kind::Key, 1, false},
    {"type", ScriptAction::Kind::Type, 0, true},
    {"menu", ScriptAction::Kind::Menu, 1, false},
    {"click", ScriptAction::Kind::Click, 1, false},
    {"select", ScriptAction::Kind::Select, 2, false},
    {"edit", ScriptAction::Kind::Edit, 1, true},
    {"answer", ScriptAction::Kind::Answer, 0, true},
    {"wait", ScriptAction::Kind::Wait, 1, false},
    {"close", ScriptAction::Kind::Close, 0, false},
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

// Leaves the blank that ended the word in `rest`, since ParseScript removes exactly one before a
// text. At the end of the line the word is empty.
std::string_view NextWord(std::string_view* rest) {
  *rest = TrimLeft(*rest);
  size_t end = 0;
  while (end < rest->size() && !IsBlank((*rest)[end])) ++end;
  std::string_view word = rest->substr(0, end);
  rest->remove_prefix(end);
  return word;
}

}  // namespace

ScriptParse ParseScript(std::string_view source) {
  ScriptParse result;
  int lineNo = 0;
  while (!source.empty()) {
    size_t eol = source.find('\n');
    std::string_view line = source.substr(0, eol);
    // The last line may lack its newline; then all that is left is taken and the loop ends.
    source.remove_prefix(eol == std::string_view::npos ? source.size() : eol + 1);
    ++lineNo;
    // With CRLF line ends the '\r' would otherwise become part of a text or spoil a number.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view rest = TrimLeft(line);
    if (rest.empty() || rest.front() == '#') continue;

    auto fail = [&](const std::string& what) {
      result.error = "line " + std::to_string(lineNo) + ": " + what;
      result.actions.clear();
      return result;
    };
    std::string_view name = NextWord(&rest);
    const Verb* verb = nullptr;
    for (const Verb& v : kVerbs)
      if (v.name == name) verb = &v;
    if (!verb) return fail("unknown action '" + std::string(name) + "'");

    ScriptAction action;
    action.kind = verb->kind;
    action.line = lineNo;
    for (int i = 0; i < verb->numbers; ++i) {
      std::string_view word = NextWord(&rest);
      int64_t value = 0;
      auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
      // from_chars stops at the first character that does not fit, so the end is compared too:
      // "12x" is refused, as is a number beyond 64 bits, while "-5" passes.
      if (word.empty() || ec != std::errc() || end != word.data() + word.size())
        return fail("'" + std::string(name) + "' needs " + std::to_string(verb->numbers) +
                    " whole number(s), got '" + std::string(word) + "'");
      action.ints.push_back(value);
    }
    if (verb->withText) {
      // One blank separates the action from its text; the text is kept as
      // written, so that leading blanks and '#' can be typed.
      if (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
      action.text = std::string(rest);
    } else {
      rest = TrimLeft(rest);
      if (!rest.empty() && rest.front() != '#')
        return fail("unexpected '" + std::string(rest) + "' after '" + std::string(name) + "'");
    }
    result.actions.push_back(std::move(action));
  }
  return result;
}

bool Script::Load(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read script '" + path + "'";
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // Parsed before any member changes, so a failed load keeps the actions held until then.
  ScriptParse parsed = ParseScript(text.str());
  if (!parsed.error.empty()) {
    if (error) *error = "script '" + path + "', " + parsed.error;
    return false;
  }
  std::lock_guard lock(mutex_);
  actions_ = std::move(parsed.actions);
  nextAnswer_ = 0;
  return true;
}

std::optional<std::string> Script::NextAnswer() {
  std::lock_guard lock(mutex_);
  // Steps over input actions: tap, answer A, wait, answer B gives A, then B, then nothing.
  while (nextAnswer_ < actions_.size()) {
    const ScriptAction& action = actions_[nextAnswer_++];
    if (action.kind == ScriptAction::Kind::Answer) return action.text;
  }
  return std::nullopt;
}

bool Script::hasAnswers() const {
  std::lock_guard lock(mutex_);
  for (size_t i = nextAnswer_; i < actions_.size(); ++i)
    if (actions_[i].kind == ScriptAction::Kind::Answer) return true;
  return false;
}

Script::Due Script::NextInput(Clock::time_point now, ScriptAction* action,
                              Clock::time_point* when) {
  std::lock_guard lock(mutex_);
  for (;;) {
    while (nextInput_ < actions_.size() && actions_[nextInput_].kind == ScriptAction::Kind::Answer)
      ++nextInput_;
    // Tested before the end of the list, so that a wait on the last line still gives Later until
    // it has passed, and only then None.
    if (now < notBefore_) {
      *when = notBefore_;
      return Due::Later;
    }
    if (nextInput_ == actions_.size()) return Due::None;
    const ScriptAction& next = actions_[nextInput_++];
    if (next.kind == ScriptAction::Kind::Wait) {
      // A wait longer than the clock can count lasts until the run ends.
      int64_t ms = std::max<int64_t>(next.ints.at(0), 0);
      // Counting from the epoch at the earliest keeps the subtraction from overflowing for a
      // negative `now`.
      auto room = std::chrono::duration_cast<std::chrono::milliseconds>(
          Clock::time_point::max() - std::max(now, Clock::time_point{}));
      // With `now` at 1000 ms, "wait 500" sets 1500 ms, and the next pass of the loop returns
      // Later with that time. A second wait in a row counts from the call that reads it, not from
      // the end of the first.
      notBefore_ =
          ms >= room.count() ? Clock::time_point::max() : now + std::chrono::milliseconds(ms);
      continue;
    }
    *action = next;
    return Due::Now;
  }
}

}  // namespace zx

// What a stopped machine shows: its call frames, found from the return
// addresses on the stack (a call pushes one; the called function's Link
// puts the frame's link above it), and its values as the applet's types.
// For the protocol's thread while the applet is stopped (Debugger::
// WithStopped); every read of the stack and the code is bounds-checked,
// since an applet may put anything anywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "debug/program.h"
#include "vm/texts.h"
#include "vm/value.h"
#include "vm/vm.h"

namespace zx::debug {

struct Frame {
  // Where the frame is: the instruction about to run in the innermost
  // frame, the call it is in for the others.
  uint32_t pc = 0;
  std::string name;
  uint32_t entry = 0;       // the function's first instruction (the outermost code: 0)
  int64_t returnSlot = -1;  // the stack slot of the call's return address; -1 outermost
  uint32_t argumentBase = 0, argumentCount = 0;
  uint32_t localsBegin = 0, localsEnd = 0;  // stack slots [begin, end)
};

// Innermost first, the outermost code last.
std::vector<Frame> FramesOf(const VmState& s, const Program& program);

struct ShownValue {
  std::string value;
  std::string type;  // int, char, float, string, void, return address, frame link
};
ShownValue ShowValue(const Value& v, const TextStore& texts);

// A value of `type` from what a person typed, by the applet's conversion
// rules (the text converted as ToInt, ToChar, ToFloat convert it; a string
// as typed, or the text inside double quotes). Nothing for a type that
// cannot be typed (a return address, a frame link).
std::optional<Value> ValueFromText(std::string_view text, ValueType type, TextStore& texts);

// Replaces a slot's value, freeing the old one's text.
void Store(Value& slot, Value v, TextStore& texts);

}  // namespace zx::debug

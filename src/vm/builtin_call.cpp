#include "vm/builtin_call.h"

#include <algorithm>
#include <utility>

#include "vm/vm.h"

namespace zx {

BuiltinCall::BuiltinCall(Vm& vm, int32_t count)
    : vm_(vm),
      texts_(vm.texts),
      stack_(&vm.state.stack),
      count_(count),
      taken_(count),
      base_(int64_t{vm.state.stackTop} - count) {}

Value BuiltinCall::ArgOutsideTheStack(int i) const {
  if (i < 0 || i >= count_) return VoidValue();
  int64_t at = base_ + i;
  if (at < 0) [[unlikely]] {
    // Well-formed code never calls with a short stack; the device popped
    // past the bottom, here the run ends.
    if (!std::exchange(underflow_, true))
      vm_.RuntimeError(u"Stack underflow: pop from an empty operand stack");
    return VoidValue();
  }
  return vm_.state.stack[at];
}

bool BuiltinCall::IsNullText(int i) const {
  Value v = Arg(i);
  return !v.IsString() || texts_.Get(v.payload) == nullptr;
}

void BuiltinCall::TakeOnly(int n) {
  taken_ = std::clamp(n, 0, count_);
}

void BuiltinCall::ReturnText(std::u16string_view text) {
  Return(StringValue(texts_.Make(text)));
}

void BuiltinCall::ReturnPiece(std::u16string_view piece) {
  Return(StringValue(texts_.MakePlain(piece)));
}

Services& BuiltinCall::services() const {
  return *vm_.services_;
}
DebugLog& BuiltinCall::log() const {
  return vm_.log;
}
std::stop_token BuiltinCall::stopToken() const {
  return vm_.stopToken();
}
int BuiltinCall::stopFd() const {
  return vm_.stopFd();
}
bool BuiltinCall::running() const {
  return vm_.running();
}
void BuiltinCall::ShowAlert(std::u16string_view text) const {
  vm_.ShowAlert(text);
}
int BuiltinCall::Box(std::u16string_view text, std::u16string_view caption, uint32_t style) const {
  return vm_.host.RunBox(text, caption, style, true);
}
void BuiltinCall::RuntimeError(std::u16string_view text) const {
  vm_.RuntimeError(text);
}
void BuiltinCall::RuntimeErrorSilent() const {
  vm_.RuntimeErrorSilent();
}
void BuiltinCall::FatalError(std::u16string_view text) const {
  vm_.FatalError(text);
}

void Bi_NotBuilt(BuiltinCall& call) {
  // Reads each declared argument, so that a short stack is met as it would
  // be by a handler that used them.
  for (int i = 0; i < call.argCount(); ++i) call.Arg(i);
}

// ---------------------------------------------------------------- CallBI

void Vm::DropValues(uint32_t n) {
  n = std::min(n, state.stackTop);
  state.stackTop -= n;
  // The capacity follows in steps of ten, as if the values had been popped
  // one by one.
  uint32_t capacity = state.stackCapacity;
  while (state.stackTop + 2 * kStackStep < capacity) capacity -= kStackStep;
  if (capacity != state.stackCapacity) ResizeStack(capacity);
}

Vm::BuiltinOutcome Vm::InvokeBuiltin(uint32_t row) {
  // The return slot is emptied by every builtin call: a handler without a
  // result leaves a Void, and so does a row of 167 or more, taking nothing.
  FreeValue(texts, state.returnValue);
  state.returnValue = VoidValue();
  if (row >= static_cast<uint32_t>(kBuiltinCount)) return {VoidValue(), state.stackTop};
  BuiltinCall call(*this, kBuiltins[row].argCount);
  handlers_[row](call);
  // A handler never moves the stack's top, so the arguments are still
  // where they were.
  int64_t keep = std::max<int64_t>(call.base_ + (call.count_ - call.taken_), 0);
  return {call.result_, static_cast<uint32_t>(keep)};
}

void Vm::CallBuiltin(uint32_t row) {
  const BuiltinOutcome outcome = InvokeBuiltin(row);
  // The arguments go, with their texts; then the result is pushed.
  for (uint32_t i = outcome.keep; i < state.stackTop; ++i) FreeValue(texts, state.stack[i]);
  DropValues(state.stackTop - std::min(outcome.keep, state.stackTop));
  Push(outcome.result);
}

}  // namespace zx

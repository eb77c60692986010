// What a builtin's handler sees of the machine: its arguments, its result,
// the text store, the run's stop and the two error paths. Nothing else of
// the virtual machine is open to a handler, and the services of the
// subsystems come through `services()`.
//
// The arguments stay on the operand stack while the handler runs and are
// read in place, in declared order (0 is the first argument, which the
// applet pushed first). When the handler returns, the call takes them off
// the stack, frees their texts and pushes the result (a Void unless the
// handler set one): a handler never pops, frees or pushes by itself.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string_view>

#include "vm/builtin_table.h"
#include "vm/texts.h"
#include "vm/value.h"

namespace zx {

class DebugLog;
class Vm;
// The subsystems of a run, as the builtins reach them. Opaque to the
// machine: it is defined where the table is bound to its handlers
// (src/shell/services.h) and only passed through here.
struct Services;

// What a handler reads as a string argument's text: up to its first zero
// character, as the device's zero-terminated strings ended there. A null
// string, a stale handle and a value that is no string read as the empty
// text.
inline std::u16string_view TextOf(TextStore& texts, Value v) {
  return v.IsString() ? texts.ZeroTerminatedView(v.payload) : std::u16string_view();
}

class BuiltinCall {
 public:
  BuiltinCall(const BuiltinCall&) = delete;
  BuiltinCall& operator=(const BuiltinCall&) = delete;

  // ---- arguments ----
  // The number the row declares.
  int32_t argCount() const { return count_; }
  // An argument as it was pushed. Each accessor below reads the payload as
  // the declared type without converting it, as the device's handlers did.
  // An argument the applet never pushed (the stack was too short) is a
  // Void, and the run ends with the stack underflow error.
  Value Arg(int i) const {
    if (static_cast<uint32_t>(i) < static_cast<uint32_t>(count_) && base_ >= 0) [[likely]]
      return (*stack_)[base_ + i];
    return ArgOutsideTheStack(i);
  }
  int32_t Int(int i) const { return Arg(i).ArgInt(); }
  int8_t Char(int i) const { return Arg(i).ArgChar(); }
  float Float(int i) const { return Arg(i).ArgFloat(); }
  // The text of a string argument (TextOf), valid until the handler
  // returns.
  std::u16string_view Text(int i) const { return TextOf(texts_, Arg(i)); }
  // True for a null string, and for a value that is no string.
  bool IsNullText(int i) const;
  // The applet pushed only the last `n` of the declared arguments (a row
  // whose first arguments are optional): only those are taken. Argument
  // numbers keep counting from the declared first one.
  void TakeOnly(int n);

  // ---- the result ----
  void Return(Value v) {
    FreeValue(texts_, result_);
    PutWhole(result_, v);  // the call reads it whole right after
  }
  void ReturnInt(int32_t i) { Return(IntValue(i)); }
  void ReturnChar(int32_t c) { Return(CharValue(c)); }
  void ReturnFloat(float f) { Return(FloatValue(f)); }
  // A new text with these characters; a failed allocation gives a null
  // string (the failure has been reported).
  void ReturnText(std::u16string_view text);
  // The same for a piece of an argument's Text(), which holds no zero.
  void ReturnPiece(std::u16string_view piece);
  // A new text of `length` characters written in place by `fill(char16_t*)`.
  template <typename Fill>
  void ReturnNewText(size_t length, Fill fill) {
    TextHandle h = texts().Allocate(length);
    if (h != kNullText) fill(texts().Mutable(h));
    Return(StringValue(h));
  }

  // ---- the machine ----
  TextStore& texts() const { return texts_; }
  Services& services() const;
  DebugLog& log() const;
  // Stopped when the run stops: every blocking wait of a handler registers
  // with it and ends then.
  std::stop_token stopToken() const;
  // The same stop as a descriptor for waits in poll().
  int stopFd() const;
  bool running() const;
  void ShowAlert(std::u16string_view text) const;
  // A box of the run time's own, as the shell shows them (RunHost::RunBox),
  // the main window shown first; the answer (kId*).
  int Box(std::u16string_view text, std::u16string_view caption, uint32_t style) const;
  void RuntimeError(std::u16string_view text) const;
  void RuntimeErrorSilent() const;
  void FatalError(std::u16string_view text) const;

 private:
  friend class Vm;
  BuiltinCall(Vm& vm, int32_t count);
  Value ArgOutsideTheStack(int i) const;

  Vm& vm_;
  TextStore& texts_;
  Value* const* stack_;  // the machine's stack block, read at each use
  int32_t count_;
  int32_t taken_;
  int64_t base_;  // stack index of argument 0; negative when the stack was short
  Value result_ = VoidValue();
  mutable bool underflow_ = false;
};

using BuiltinHandler = void (*)(BuiltinCall&);

// The plain form of a handler that only reads its arguments and computes
// its result (the math, the pieces and lengths of texts): it may make the
// text it returns (a failed allocation reports itself and gives a null
// string), and otherwise cannot fail, wait or stop the run, and looks at
// nothing else of the machine. The fast loop calls it with its `argCount`
// arguments where they lie, at least one, without the stores, checks and
// frees around an ordinary call; everywhere else it runs through
// PlainHandler, so both give the same result from one definition.
using PlainBuiltin = Value (*)(TextStore& texts, const Value* args);

// A plain form's text result: a new text of a piece of an argument's
// text (which holds no zero), or of `length` characters written in place
// by `fill(char16_t*)`; a null string after a failed allocation.
inline Value NewTextValue(TextStore& texts, std::u16string_view piece) {
  return StringValue(texts.MakePlain(piece));
}
template <typename Fill>
Value NewTextValue(TextStore& texts, size_t length, Fill fill) {
  const TextHandle h = texts.Allocate(length);
  if (h != kNullText) fill(texts.Mutable(h));
  return StringValue(h);
}

template <PlainBuiltin F>
void PlainHandler(BuiltinCall& call) {
  Value args[kPlainArgs] = {};
  for (int i = 0; i < call.argCount() && i < kPlainArgs; ++i) args[i] = call.Arg(i);
  call.Return(F(call.texts(), args));
}

// The handler of every row that is not built yet: it takes the declared
// arguments and leaves a Void, so applets that call such a row stay
// balanced.
void Bi_NotBuilt(BuiltinCall& call);

}  // namespace zx

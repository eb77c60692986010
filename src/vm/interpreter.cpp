// The fetch loop. Every instruction is written once below; the dispatch
// macros turn the same text into a computed-goto table (GCC, Clang) or a
// plain switch. Every read of code, constants, globals and stack is checked:
// byte code that reaches outside them stops the run with a run-time error.

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <span>

#include "vm/dispatch.h"
#include "vm/float_math.h"
#include "vm/int_math.h"
#include "vm/opcodes.h"
#include "vm/vm.h"

namespace zx {
namespace {

// The five arithmetic instructions, in the order of the instruction table.
enum class Arith { Add, Sub, Mult, Div, Mod };

// The arithmetic and conversion instructions are decoded by their distance
// from the first of their run, so those runs must stay in this order.
constexpr uint8_t OpDistance(Op op, Op first) {
  return static_cast<uint8_t>(static_cast<uint8_t>(op) - static_cast<uint8_t>(first));
}
// The arithmetic label casts this distance straight to Arith, so a reordered instruction table
// would silently run the wrong operation; these checks turn that into a build error.
static_assert(OpDistance(Op::Sub, Op::Add) == uint8_t(Arith::Sub) &&
              OpDistance(Op::Mult, Op::Add) == uint8_t(Arith::Mult) &&
              OpDistance(Op::Div, Op::Add) == uint8_t(Arith::Div) &&
              OpDistance(Op::Mod, Op::Add) == uint8_t(Arith::Mod));
// The convert label uses the distance from vmToInt directly as the target ValueType, so the four
// conversion instructions must follow the numbering of the value types.
static_assert(OpDistance(Op::ToChar, Op::vmToInt) == uint8_t(ValueType::Char) &&
              OpDistance(Op::ToFloat, Op::vmToInt) == uint8_t(ValueType::Float) &&
              OpDistance(Op::ToString, Op::vmToInt) == uint8_t(ValueType::String) &&
              uint8_t(ValueType::Int) == 0);

// Add, Sub and Mult work on unsigned copies because signed overflow is undefined in C++, while
// unsigned arithmetic wraps: 2147483647 + 1 gives -2147483648. Div and Mod need the sign, so they
// go to the helpers that also settle a zero divisor and INT32_MIN / -1.
int32_t IntArith(Arith a, int32_t l, int32_t r) {
  uint32_t ul = static_cast<uint32_t>(l), ur = static_cast<uint32_t>(r);
  switch (a) {
    case Arith::Add:
      return static_cast<int32_t>(ul + ur);
    case Arith::Sub:
      return static_cast<int32_t>(ul - ur);
    case Arith::Mult:
      return static_cast<int32_t>(ul * ur);
    case Arith::Div:
      return IntDiv(l, r);
    case Arith::Mod:
      return IntMod(l, r);
  }
  return 0;
}

// Add never asks for a message, since the caller joins strings instead. Mod has no text of its own
// and shares the one for division through the default case.
const char16_t* StringArithError(Arith a) {
  switch (a) {
    case Arith::Sub:
      return u"Cannot subtract with strings";
    case Arith::Mult:
      return u"Cannot multiply with strings";
    default:
      return u"Cannot divide with strings";
  }
}

}  // namespace

// Writes one log line for the instruction at pc and changes no machine state. An unknown opcode is
// shown as "?", and an operand that would run past the end of the code is left blank, because
// tracing happens before the instruction makes its own checks.
void Vm::TraceInstruction(int32_t pc, uint8_t op) {
  char line[96];
  const OpInfo* info = op < kOpcodeCount ? &kOpInfo[op] : nullptr;
  char operand[16] = "";
  if (info && info->operandBytes && uint32_t(pc) + 1 + info->operandBytes <= state.codeSize) {
    const uint8_t* p = state.code + pc + 1;
    int64_t v = 0;
    // Operands are big-endian, so each byte shifts the earlier ones up. Only the 4-byte form is
    // signed: FF FF FF FE is first gathered as 4294967294, and the cast below makes it -2.
    for (int i = 0; i < info->operandBytes; ++i) v = (v << 8) | p[i];
    if (info->operandBytes == 4) v = static_cast<int32_t>(v);
    std::snprintf(operand, sizeof operand, "%" PRId64, v);
  }
  std::string_view name = info ? info->name : "?";
  int n = std::snprintf(line, sizeof line, "%6" PRId32 " %-9.*s %-11s depth %" PRIu32 "\n", pc,
                        static_cast<int>(name.size()), name.data(), operand, state.stackTop);
  // snprintf returns the length the full text would have had, which can exceed the buffer; the
  // clamp keeps the view within the 95 characters that can really be there.
  log.WriteUtf8(std::string_view(line, std::min<size_t>(n, sizeof line - 1)));
}

// With kStep the function runs one instruction, stores pc and the pending index in the state and
// returns true; without it, it loops until the run ends. False means that Halt ran or that the
// fetch test found the run over. Both flags are compile-time, so the plain loop carries no test
// for tracing or stepping.
template <bool kTrace, bool kStep>
bool Vm::FetchLoop() {
  VmState& s = state;
  const uint8_t* const code = s.code;
  const uint32_t codeSize = s.codeSize;
  // The program counter and the pending index live in locals while the loop runs, so state.pc is
  // stale until VM_SYNC or one of the exits writes it. A handler must sync before it calls
  // anything that may report an error or look at the state.
  int32_t pc = s.pc;
  int32_t opStart = pc;         // where the current instruction began
  int32_t pending = s.pending;  // the pending array index
  uint8_t op = 0;

// Operand reads: unsigned 8- and 16-bit, signed 32-bit, all big-endian.
#define VM_NEED(n)                                  \
  if (uint32_t(pc) + (n) > codeSize) [[unlikely]] { \
    VM_SYNC();                                      \
    RuntimeError(u"Code address out of range");     \
    goto next_instruction;                          \
  }
// The operand macros declare the variable in the caller's scope and advance pc past the operand,
// so each handler needs its own braces and must read its operand exactly once, before it uses pc.
#define VM_OPERAND8(var) \
  VM_NEED(1);            \
  uint32_t var = code[pc++];
#define VM_OPERAND16(var)             \
  VM_NEED(2);                         \
  uint32_t var = ReadBe16(code + pc); \
  pc += 2;
#define VM_OPERAND32(var)                                  \
  VM_NEED(4);                                              \
  int32_t var = static_cast<int32_t>(ReadBe32(code + pc)); \
  pc += 4;
// Publishes the address of the opcode byte rather than the current pc, which may already stand
// past the operand, so an error is tied to the instruction that caused it.
#define VM_SYNC() s.pc = opStart
#define VM_ERROR(msg)      \
  {                        \
    VM_SYNC();             \
    RuntimeError(msg);     \
    goto next_instruction; \
  }
// The slot that a variable instruction addresses: its operand plus a
// pending index of 0 or more.
#define VM_INDEX(operand) (int64_t{operand} + (pending > 0 ? pending : 0))
// Declares both the pointer and its index. Operand 10 with pending index 3 addresses slot 13, and
// with -1 it addresses slot 10. The operand is unsigned and a negative pending index counts as 0,
// so only the upper bound needs a test; the 64-bit sum cannot overflow.
#define VM_GLOBAL(ptr, operand)                          \
  int64_t ptr##Index = VM_INDEX(operand);                \
  if (ptr##Index >= int64_t{s.globalCount}) [[unlikely]] \
    VM_ERROR(u"Global index out of range");              \
  Value* ptr = &s.globals[ptr##Index];
// Unlike a global, a local needs the lower bound as well, because Link can leave a negative frame
// pointer when the stack holds too few values. The upper bound is the live top of the stack, not
// its capacity.
#define VM_LOCAL(ptr, operand)                                          \
  int64_t ptr##Index = int64_t{s.framePointer} + VM_INDEX(operand);     \
  if (ptr##Index < 0 || ptr##Index >= int64_t{s.stackTop}) [[unlikely]] \
    VM_ERROR(u"Local index out of range");                              \
  Value* ptr = &s.stack[ptr##Index];
// In front of a constant, the index left by Array is a repeat count: 5 pushes five copies, 0
// pushes none, and a negative or absent one pushes a single copy.
#define VM_REPEAT() (pending >= 0 ? int64_t{pending} : int64_t{1})

#if ZX_COMPUTED_GOTO
  // All 256 byte values: the 50 instructions, then the undefined ones.
#define VM_U2 &&op_undefined, &&op_undefined
#define VM_U8 VM_U2, VM_U2, VM_U2, VM_U2
#define VM_U32 VM_U8, VM_U8, VM_U8, VM_U8
#define VM_U128 VM_U32, VM_U32, VM_U32, VM_U32
  static void* const kJump[256] = {
#define ZX_OP_LABEL(code, name, width, kind, pops, pushes) &&op_##name,
      ZX_OPCODES(ZX_OP_LABEL)
#undef ZX_OP_LABEL
          VM_U128,
      VM_U32,
      VM_U32,
      VM_U8,
      VM_U2,
      VM_U2,
      VM_U2};
  // The 50 instructions and 206 padding labels must fill the table exactly, since the jump uses
  // the opcode byte as its index without a bounds test. Adding an instruction means removing one
  // padding label.
  static_assert(kOpcodeCount + 128 + 32 + 32 + 8 + 6 == 256);
#undef VM_U2
#undef VM_U8
#undef VM_U32
#undef VM_U128
#define VM_DISPATCH(op) goto* kJump[op];
#define VM_CASE(name) op_##name:
#define VM_DEFAULT \
  op_undefined:
#define VM_END_DISPATCH
#else
// This form opens a brace that VM_END_DISPATCH closes, so every handler sits inside the switch and
// must leave by a goto rather than by falling out of its end.
#define VM_DISPATCH(op) switch (op) {
#define VM_CASE(name) case static_cast<uint8_t>(Op::name):
#define VM_DEFAULT default:
#define VM_END_DISPATCH }
#endif
#define VM_NEXT goto next_instruction

fetch:
  // One compare covers the three reasons to leave the fast path: the fetch
  // limit is the code size while the applet may run and 0 once it is to
  // stop, and a negative pc is a huge unsigned one.
  if (uint32_t(pc) >= fetchLimit_.load(std::memory_order_relaxed)) [[unlikely]] {
    s.pc = pc;
    // A stop, or a negative pc, ends the loop without a message. A pc at or past the end of the
    // code is reported first, and the jump back to the fetch test then leaves here once the run
    // has been stopped.
    if (!running() || pc < 0) return false;
    RuntimeError(u"Code address out of range");
    goto fetch;
  }
  if constexpr (kTrace) TraceInstruction(pc, code[pc]);
  opStart = pc;
  op = code[pc++];
  ++steps.checked;
  VM_DISPATCH(op)

  VM_CASE(CInt) {
    VM_OPERAND32(value);
    VM_SYNC();  // a push onto a stack that cannot grow reports here
    // The count can be as large as 2147483647, so the loop also watches running(): a push that
    // fails and stops the run ends the repetition at once.
    for (int64_t n = VM_REPEAT(); n > 0 && running(); --n) Push(IntValue(value));
    VM_NEXT;
  }
  VM_CASE(CChar) {
    VM_OPERAND8(value);
    VM_SYNC();  // a push onto a stack that cannot grow reports here
    for (int64_t n = VM_REPEAT(); n > 0 && running(); --n) Push(CharValue(value));
    VM_NEXT;
  }
  VM_CASE(CFloat) {
    VM_OPERAND16(index);
    if (index >= s.floatCount) VM_ERROR(u"Float constant index out of range");
    // The constant table is little-endian with 4 bytes to an entry, unlike the big-endian operands
    // in the code: index 3 starts at byte 12.
    Value v = {ValueType::Float, ReadLe32(s.floatTable + 4 * index)};
    VM_SYNC();  // a push onto a stack that cannot grow reports here
    for (int64_t n = VM_REPEAT(); n > 0 && running(); --n) Push(v);
    VM_NEXT;
  }
  VM_CASE(CString) {
    VM_OPERAND16(index);
    if (index >= s.stringUnits) VM_ERROR(u"String constant index out of range");
    const char16_t* start = s.stringTable + index;
    // The operand is a position in 16-bit units, not the number of a string. The text runs to the
    // next zero unit or to the end of the table, so a last string without a terminator stays in
    // bounds.
    size_t length = 0;
    while (index + length < s.stringUnits && start[length]) ++length;
    VM_SYNC();
    // Each copy gets a text of its own, because every stack slot later frees the text it holds.
    for (int64_t n = VM_REPEAT(); n > 0 && running(); --n)
      Push(StringValue(DupString(std::u16string_view(start, length))));
    VM_NEXT;
  }
  VM_CASE(vmToInt) {
    goto convert;
  }
  VM_CASE(ToChar) {
    goto convert;
  }
  VM_CASE(ToFloat) {
    goto convert;
  }
  VM_CASE(ToString) {
  convert:
    VM_SYNC();
    Value v = Pop();
    ConvertValue(texts, v, static_cast<ValueType>(OpDistance(static_cast<Op>(op), Op::vmToInt)));
    Push(v);
    VM_NEXT;
  }
  VM_CASE(GetG) {
    VM_OPERAND16(operand);
    VM_GLOBAL(slot, operand);
    VM_SYNC();
    // The slot and the stack must not share one text, since each frees its own; a string is
    // therefore duplicated before the push, while other types are copied as they are.
    Value v = *slot;
    if (v.IsString()) v.payload = DupString(v.payload);
    Push(v);
    VM_NEXT;
  }
  VM_CASE(GetL) {
    VM_OPERAND16(operand);
    VM_LOCAL(slot, operand);
    VM_SYNC();
    // The value is copied out before the push, which may move the stack and leave the slot pointer
    // dangling.
    Value v = *slot;
    if (v.IsString()) v.payload = DupString(v.payload);
    Push(v);
    VM_NEXT;
  }
  VM_CASE(SetG) {
    VM_OPERAND16(operand);
    VM_GLOBAL(slot, operand);
    // The top is read in place, not through Pop, so an empty stack has to be caught here.
    if (s.stackTop == 0) VM_ERROR(u"Stack underflow");
    VM_SYNC();
    // The assigned value stays on the stack as the result of the assignment; the variable receives
    // a duplicate of any text.
    Value v = s.stack[s.stackTop - 1];
    if (v.IsString()) v.payload = DupString(v.payload);
    FreeValue(texts, *slot);
    s.globals[slotIndex] = v;
    VM_NEXT;
  }
  VM_CASE(SetL) {
    VM_OPERAND16(operand);
    VM_LOCAL(slot, operand);
    VM_SYNC();
    // No underflow test is needed: VM_LOCAL has just found an index from 0 up to below stackTop,
    // so at least one value is there.
    Value v = s.stack[s.stackTop - 1];
    // Duplicate before freeing: the slot may be the top value itself.
    if (v.IsString()) v.payload = DupString(v.payload);
    FreeValue(texts, *slot);
    s.stack[slotIndex] = v;
    VM_NEXT;
  }
  VM_CASE(Array) {
    VM_SYNC();
    Value v = Pop();
    ConvertValue(texts, v, ValueType::Int);
    pending = v.AsInt();
    // A single step returns here, and the next call reloads both fields from the state. Without
    // storing the pending index, the following instruction would lose it.
    if constexpr (kStep) {
      s.pending = pending;
      s.pc = pc;
      return true;
    }
    goto fetch;  // the only instruction that keeps the pending index
  }
// Increment and decrement: ints wrap at 32 bits, chars at 8, other types
// stay; the "A" forms push the value after the step, the "B" forms before.
#define VM_STEP(slotMacro, delta, after)                                \
  {                                                                     \
    VM_OPERAND16(operand);                                              \
    slotMacro(slot, operand);                                           \
    VM_SYNC();                                                          \
    Value before = *slot;                                               \
    if (slot->type == ValueType::Int)                                   \
      slot->payload += static_cast<uint32_t>(delta);                    \
    else if (slot->type == ValueType::Char)                             \
      slot->payload = (slot->payload + (delta)) & 0xFF;                 \
    Value copy = (after) ? *slot : before;                              \
    if (copy.IsString()) [[unlikely]]                                   \
      copy.payload = DupString(copy.payload);                           \
    Push(copy); /* may move the stack: `slot` is not used after this */ \
    VM_NEXT;                                                            \
  }
  // clang-format off
  VM_CASE(IncGA) VM_STEP(VM_GLOBAL, 1, true)
  VM_CASE(DecGA) VM_STEP(VM_GLOBAL, -1, true)
  VM_CASE(IncGB) VM_STEP(VM_GLOBAL, 1, false)
  VM_CASE(DecGB) VM_STEP(VM_GLOBAL, -1, false)
  VM_CASE(IncLA) VM_STEP(VM_LOCAL, 1, true)
  VM_CASE(DecLA) VM_STEP(VM_LOCAL, -1, true)
  VM_CASE(IncLB) VM_STEP(VM_LOCAL, 1, false)
  VM_CASE(DecLB) VM_STEP(VM_LOCAL, -1, false)
  // clang-format on
#undef VM_STEP
// Two ints on top, the common case: computed in place without unifying.
#define VM_INT_PAIR(expr)                                                  \
  if (s.stackTop >= 2) [[likely]] {                                        \
    Value& l = s.stack[s.stackTop - 2];                                    \
    const Value& r = s.stack[s.stackTop - 1];                              \
    if (l.type == ValueType::Int && r.type == ValueType::Int) [[likely]] { \
      int32_t a = l.AsInt(), b = r.AsInt();                                \
      l = IntValue(expr);                                                  \
      DropTop();                                                           \
      VM_NEXT;                                                             \
    }                                                                      \
  }
                  VM_CASE(Add) {
    // The macro leaves the handler itself when both operands are ints. Mixed types, and a stack
    // with fewer than two values, fall through to the general path, where Pop deals with them.
    VM_INT_PAIR(IntArith(Arith::Add, a, b));
    goto arithmetic;
  }
  VM_CASE(Sub) {
    VM_INT_PAIR(IntArith(Arith::Sub, a, b));
    goto arithmetic;
  }
  VM_CASE(Mult) {
    VM_INT_PAIR(IntArith(Arith::Mult, a, b));
    goto arithmetic;
  }
  VM_CASE(Div) {
    VM_INT_PAIR(IntArith(Arith::Div, a, b));
    goto arithmetic;
  }
  VM_CASE(Mod) {
    VM_INT_PAIR(IntArith(Arith::Mod, a, b));
  arithmetic:
    VM_SYNC();
    Arith kind = static_cast<Arith>(OpDistance(static_cast<Op>(op), Op::Add));
    // The right operand was pushed last, so it comes off first; swapping these two lines would
    // reverse subtraction, division and the order of joined strings.
    Value r = Pop();
    Value l = Pop();
    UnifyTypes(texts, l, r);
    if (l.type != r.type || l.type > ValueType::String) {
      // Only Void, ReturnAddress and FrameLink get here: computed as ints.
      ConvertValue(texts, l, ValueType::Int);
      ConvertValue(texts, r, ValueType::Int);
    }
    switch (l.type) {
      case ValueType::Int:
        Push(IntValue(IntArith(kind, l.AsInt(), r.AsInt())));
        break;
      case ValueType::Char:
        Push(CharValue(IntArith(kind, l.AsChar(), r.AsChar())));
        break;
      case ValueType::Float: {
        float a = l.AsFloat(), b = r.AsFloat();
        switch (kind) {
          case Arith::Add:
            Push(FloatValue(a + b));
            break;
          case Arith::Sub:
            Push(FloatValue(a - b));
            break;
          case Arith::Mult:
            Push(FloatValue(a * b));
            break;
          case Arith::Div:
            Push(FloatValue(FloatDiv(a, b)));
            break;
          case Arith::Mod:
            // The left operand goes back before the error, so the stack keeps the depth that a
            // result would have given it. The string errors below do the same.
            Push(l);
            RuntimeError(u"Cannot mod with float");
            break;
        }
        break;
      }
      default: {  // String
        if (kind != Arith::Add) {
          // Both operands were popped and now belong to this handler: the left one returns to the
          // stack, so the right one has to be freed here.
          FreeValue(texts, r);
          Push(l);
          RuntimeError(StringArithError(kind));
          break;
        }
        // Join reads both texts, so they can be freed only after it has made the sum.
        const TextHandle sum = texts.Join(l.payload, r.payload);
        texts.Free(l.payload);
        texts.Free(r.payload);
        Push(StringValue(sum));
        break;
      }
    }
    VM_NEXT;
  }
  VM_CASE(Neg) {
    VM_SYNC();
    Value v = Pop();
    if (v.type > ValueType::String) ConvertValue(texts, v, ValueType::Int);
    switch (v.type) {
      case ValueType::Int:
        // Subtracting from 0 in wrapping arithmetic leaves -2147483648 as it is, where a plain
        // negation would overflow.
        Push(IntValue(IntArith(Arith::Sub, 0, v.AsInt())));
        break;
      case ValueType::Char:
        Push(CharValue(-v.AsChar()));
        break;
      case ValueType::Float:
        // Subtraction from zero turns 0.0 into 0.0, whereas a unary minus would give negative
        // zero.
        Push(FloatValue(0.0f - v.AsFloat()));
        break;
      default:
        Push(v);
        RuntimeError(u"Cannot negate strings");
        break;
    }
    VM_NEXT;
  }
  VM_CASE(Not) {
    VM_SYNC();
    Value v = Pop();
    TruthValue(texts, v);
    Push(IntValue(v.payload == 0 ? 1 : 0));
    VM_NEXT;
  }
  VM_CASE(And) {
    goto logic;
  }
  VM_CASE(Or) {
  logic:
    // Both operands are already on the stack, so nothing is short-circuited here; each is reduced
    // to a payload that is zero for false.
    VM_SYNC();
    Value r = Pop();
    Value l = Pop();
    TruthValue(texts, l);
    TruthValue(texts, r);
    bool result = op == uint8_t(Op::And) ? (l.payload && r.payload) : (l.payload || r.payload);
    Push(IntValue(result ? 1 : 0));
    VM_NEXT;
  }
  VM_CASE(Eq) {
    VM_INT_PAIR(a == b);
    goto compare;
  }
  VM_CASE(NEq) {
    VM_INT_PAIR(a != b);
    goto compare;
  }
  VM_CASE(LT) {
    VM_INT_PAIR(a < b);
    goto compare;
  }
  VM_CASE(LTE) {
    VM_INT_PAIR(a <= b);
    goto compare;
  }
  VM_CASE(GT) {
    VM_INT_PAIR(a > b);
    goto compare;
  }
  VM_CASE(GTE) {
    VM_INT_PAIR(a >= b);
  compare:
    VM_SYNC();
    Value r = Pop();
    Value l = Pop();
    UnifyTypes(texts, l, r);
    // Types that still differ after unifying are compared as ints. Unlike in arithmetic, two
    // values of the same type go on unconverted, whatever that type is.
    if (l.type != r.type) {
      ConvertValue(texts, l, ValueType::Int);
      ConvertValue(texts, r, ValueType::Int);
    }
    bool result;
    if (l.type == ValueType::Float) {
      // IEEE relations: a not-a-number is unordered, so only NEq holds.
      float a = l.AsFloat(), b = r.AsFloat();
      switch (static_cast<Op>(op)) {
        case Op::Eq:
          result = a == b;
          break;
        case Op::NEq:
          result = a != b;
          break;
        case Op::LT:
          result = a < b;
          break;
        case Op::LTE:
          result = a <= b;
          break;
        case Op::GT:
          result = a > b;
          break;
        default:
          result = a >= b;
          break;
      }
    } else {
      // The comparison yields a sign, and each relation tests it against 0. Floats stay out of
      // this path because one sign cannot express "unordered". The operands are freed only
      // afterwards, since the comparison reads their texts.
      int c = CompareValues(texts, l, r);
      switch (static_cast<Op>(op)) {
        case Op::Eq:
          result = c == 0;
          break;
        case Op::NEq:
          result = c != 0;
          break;
        case Op::LT:
          result = c < 0;
          break;
        case Op::LTE:
          result = c <= 0;
          break;
        case Op::GT:
          result = c > 0;
          break;
        default:
          result = c >= 0;
          break;
      }
      FreeValue(texts, l);
      FreeValue(texts, r);
    }
    Push(IntValue(result ? 1 : 0));
    VM_NEXT;
  }
  VM_CASE(Jmp) {
    VM_OPERAND16(target);
    CountTransfer();
    // Targets are absolute code addresses and are not checked here; the next fetch tests them.
    pc = static_cast<int32_t>(target);
    VM_NEXT;
  }
  VM_CASE(JmpZ) {
    goto conditional_jump;
  }
  VM_CASE(JmpNZ) {
  conditional_jump:
    VM_OPERAND16(target);
    VM_SYNC();
    Value v = Pop();
    if (v.type != ValueType::Int) [[unlikely]]
      TruthValue(texts, v);
    // One test serves both instructions: a jump is taken when "value is nonzero" agrees with "this
    // is JmpNZ". A value of 5 jumps for JmpNZ (true and true) but not for JmpZ (true and false),
    // and 0 does the opposite.
    if ((v.payload != 0) == (op == uint8_t(Op::JmpNZ))) pc = static_cast<int32_t>(target);
    // Counted whether or not the jump was taken.
    CountTransfer();
    VM_NEXT;
  }
  VM_CASE(Call) {
    VM_OPERAND16(target);
    VM_SYNC();
    // By now pc stands past the operand, so it is the return address: a Call at 100 takes three
    // bytes and pushes 103.
    Push({ValueType::ReturnAddress, static_cast<uint32_t>(pc)});
    pc = static_cast<int32_t>(target);
    CountTransfer();
    VM_NEXT;
  }
  VM_CASE(CallBI) {
    VM_OPERAND8(row);
    VM_SYNC();
    CallBuiltin(row);
    VM_NEXT;
  }
  VM_CASE(Ret) {
    VM_OPERAND8(count);
    VM_SYNC();
    // The return address must be on top, with any frame link already removed by UnLink. Below it
    // lie the arguments, whose number is the operand; they are freed and the result takes their
    // place.
    Value address = Pop();
    PopAndFree(count);
    Push(s.returnValue);
    // The result, with any text it owns, has moved to the stack. Resetting the field leaves one
    // owner and gives Void to a later function that sets no result.
    s.returnValue = VoidValue();
    pc = static_cast<int32_t>(address.Bits());
    CountTransfer();
    VM_NEXT;
  }
  VM_CASE(SetRet) {
    VM_SYNC();
    Value v = Pop();
    ReturnValue(v);
    VM_NEXT;
  }
  VM_CASE(SetRet0) {
    ReturnValue(IntValue(0));
    VM_NEXT;
  }
  VM_CASE(Pop) {
    VM_SYNC();
    FreeValue(texts, Pop());
    VM_NEXT;
  }
  VM_CASE(PopN) {
    VM_OPERAND16(count);
    VM_SYNC();
    // The count may reach 65535; the running() test ends the loop as soon as an empty stack has
    // stopped the run.
    for (uint32_t i = 0; i < count && running(); ++i) FreeValue(texts, Pop());
    VM_NEXT;
  }
  VM_CASE(Link) {
    VM_OPERAND8(count);
    VM_SYNC();
    Push({ValueType::FrameLink, static_cast<uint32_t>(s.framePointer)});
    // The frame pointer addresses the first argument, below the link and the return address just
    // pushed. With 3 arguments and stackTop 10 after the push, the link is in slot 9, the return
    // address in 8 and the arguments in 5 to 7: 10 - 3 - 2 = 5. Locals pushed next start at frame
    // offset 5, slot 10. The 64-bit sum keeps a short stack from wrapping around as unsigned.
    s.framePointer = static_cast<int32_t>(int64_t{s.stackTop} - count - 2);
    VM_NEXT;
  }
  VM_CASE(UnLink) {
    VM_SYNC();
    // The saved link must be on top, so the function's locals have to be popped before this runs.
    s.framePointer = static_cast<int32_t>(Pop().Bits());
    VM_NEXT;
  }
  VM_CASE(Halt) {
    VM_SYNC();
    // The running flag is left alone, which is how CountedStep tells a Halt from a stop.
    return false;
  }
  VM_CASE(SwapTEXT) {
    VM_SYNC();
    // Ownership of any texts moves with the values, so nothing is duplicated or freed.
    Value a = Pop();
    Value b = Pop();
    Push(a);
    Push(b);
    VM_NEXT;
  }
  VM_DEFAULT {
    VM_SYNC();
    RuntimeError(u"Undefined opcode");
    VM_NEXT;
  }
  VM_END_DISPATCH

next_instruction:
  // A pending index serves only the instruction right after Array. Every other handler ends here,
  // so an index that was not used is dropped as well.
  pending = -1;
  if constexpr (kStep) {
    s.pending = -1;
    s.pc = pc;
    return true;
  }
  goto fetch;

#undef VM_NEED
#undef VM_OPERAND8
#undef VM_OPERAND16
#undef VM_OPERAND32
#undef VM_SYNC
#undef VM_ERROR
#undef VM_INDEX
#undef VM_GLOBAL
#undef VM_LOCAL
#undef VM_REPEAT
#undef VM_DISPATCH
#undef VM_CASE
#undef VM_DEFAULT
#undef VM_END_DISPATCH
#undef VM_NEXT
#undef VM_INT_PAIR
}

// Explicit instantiations, so that other source files can call the single-step forms although the
// template body is only here.
template bool Vm::FetchLoop<false, true>();
template bool Vm::FetchLoop<true, true>();

// Calls ObserveStep before each instruction, the first included. The kind of step is chosen anew
// every time, so a change to trace or counts takes effect at the next instruction.
void Vm::ObservedLoop() {
  auto step = [this] {
    if (counts != nullptr) return trace ? CountedStep<true>() : CountedStep<false>();
    return trace ? FetchLoop<true, true>() : FetchLoop<false, true>();
  };
  do {
    ObserveStep();
  } while (step());
}

// Runs one instruction and then works out from the old and new pc how control moved, so the fetch
// loop itself needs no counting code. Only builtin calls are timed.
template <bool kTrace>
bool Vm::CountedStep() {
  const uint32_t from = static_cast<uint32_t>(state.pc);
  const std::span<const uint8_t> code(state.code, state.codeSize);
  const uint8_t op = from < code.size() ? code[from] : 0;
  const bool builtin = from < code.size() && op == static_cast<uint8_t>(Op::CallBI);
  const auto started =
      builtin ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
  const bool on = FetchLoop<kTrace, true>();
  if (builtin)
    counts->BuiltinTime(from,
                        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                  std::chrono::steady_clock::now() - started)
                                                  .count()));
  if (!on) {
    // Halt ran; anything else that ends here is a stop that came before
    // the instruction could run.
    if (!running()) counts->EndedBefore(from);
    return false;
  }
  const uint32_t to = static_cast<uint32_t>(state.pc);
  const uint32_t next = from + InstructionLength(code, from);
  // A JmpZ at 20 is three bytes long, so its next address is 23. Ending at 23 counts as going
  // straight on, even if 23 was also its target; ending at 40 counts as an arrival at 40.
  // Instructions that end a straight run count as an arrival even when control lands on the next
  // address.
  if (IsConditionalJump(op) && to == next)
    counts->StraightOn(to);
  else if (to != next || EndsStraightRun(op))
    counts->Arrive(to);
  return true;
}
template bool Vm::CountedStep<false>();
template bool Vm::CountedStep<true>();

bool Vm::CreateStack() {
  // Alloc reports its own failure, so the caller only has to give up. The sizes then stay 0, in
  // agreement with the null pointer.
  state.stack = static_cast<Value*>(heaps.Alloc(HeapId::Value, kInitialStackSlots * sizeof(Value)));
  state.stackCapacity = state.stackReserved = state.stack ? kInitialStackSlots : 0;
  state.stackSealed = false;
  state.stackTop = 0;
  return state.stack != nullptr;
}

void Vm::FreeStack() {
  // Texts still on the stack go with the ValueHeap, as on the device; here
  // the text store frees them when the run-time is destroyed.
  heaps.Free(HeapId::Value, state.stack);
  state.stack = nullptr;
  state.stackTop = state.stackCapacity = state.stackReserved = 0;
  state.stackSealed = false;
}

// Sets up the stack, globals and registers, picks one loop for the whole run and frees the stack
// at the end. If the stack cannot be allocated, it returns before the observer hears of any run.
void Vm::RunApplet() {
  if (!CreateStack()) return;
  InitGlobals();
  {
    // The flag is read and both limits are stored under one lock, so a stop that takes the same
    // lock cannot fall between them and have its zero limit overwritten.
    std::lock_guard lock(stopMutex_);
    // Capped at INT32_MAX so that a negative pc, which is at least 2147483648 as unsigned, always
    // fails the fetch test.
    fetchLimit_.store(running() ? std::min<uint32_t>(state.codeSize, INT32_MAX) : 0);
    fastLimit_.store(running() ? FastEnd(state.codeSize) : 0);
  }
  state.pc = 0;
  state.pending = -1;
  state.framePointer = 0;
  state.stackTop = 0;
  if (observer_ != nullptr) {
    everyInstruction_ = observer_->EveryInstruction();
    observer_->RunStarting(*this);
  }
  const auto started = std::chrono::steady_clock::now();
  // Address 0 is entered without a jump, so its arrival has to be counted by hand.
  if (counts != nullptr) counts->Arrive(0);
  // The order of the tests sets the priority: an observer that needs checked steps wins, then the
  // counting loops, then tracing. FetchLoop without stepping runs to the end in one call, while
  // the step and fast loops are called again for as long as they return true.
  if (observer_ != nullptr && (everyInstruction_ || trace || checkedLoop))
    ObservedLoop();
  else if (counts != nullptr && trace)
    while (CountedStep<true>()) continue;
  else if (counts != nullptr && checkedLoop)
    while (CountedStep<false>()) continue;
  else if (counts != nullptr)
    while (FastLoop<false, true>()) continue;
  else if (trace)
    FetchLoop<true, false>();
  else if (checkedLoop)
    FetchLoop<false, false>();
  else if (countSteps)
    while (FastLoop<true>()) continue;
  else
    while (FastLoop<false>()) continue;
  if (counts != nullptr)
    counts->runNs = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                              std::chrono::steady_clock::now() - started)
                                              .count());
  // The observer is told before the stack is freed, so it can still inspect the final values.
  if (observer_ != nullptr) observer_->RunEnded(*this);
  FreeStack();
}

}  // namespace zx

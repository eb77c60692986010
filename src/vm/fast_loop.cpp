// The fast path of the fetch loop. The machine's registers live in locals:
// pc (as a pointer into the code's decoded entries), the stack pointer and
// the end of the stack's block, the frame pointer, the globals. The common
// instructions run here on their common operands, decoded once per run (an
// instruction starting below `fastLimit_` has all its operand bytes in the
// code), with the stop checked where control moves (a jump taken, a call, a
// return, a builtin call): a straight run between them is bounded by the
// code's size.
//
// Everything else goes to the checked loop for exactly one instruction: a
// type the fast forms do not handle, a pending array index, a stack that
// must grow, an operand near the code's end, an error, a stop. A fast
// handler decides before it changes anything, so the checked step always
// sees the instruction untouched. The registers are written back before
// that step (and before any call that can look at the machine) and read
// again after it.

#include <algorithm>
#include <bit>
#include <cstring>

#include "vm/fusion.h"
#include "vm/int_math.h"
#include "vm/opcodes.h"
#include "vm/vm.h"

#if defined(__GNUC__) && !defined(ZX_NO_COMPUTED_GOTO)
#define ZX_FAST_GOTO 1
#else
#define ZX_FAST_GOTO 0
#endif

namespace zx {
namespace {

// The dispatch number of each handler, by its label's name, for a fused
// run that hands over to another handler than its first instruction's.
enum : uint8_t {
#define ZX_DISPATCH_OP(code, name, width, kind, pops, pushes) kDispatch_fast_##name = code,
  ZX_OPCODES(ZX_DISPATCH_OP)
#undef ZX_DISPATCH_OP
#define ZX_DISPATCH_FUSED(family, name, args, pattern) \
  kDispatch_fused_##name = static_cast<uint8_t>(Fused::name),
      ZX_FUSIONS(ZX_DISPATCH_FUSED)
#undef ZX_DISPATCH_FUSED
};

// What the fast loop reads at each byte of the code: the label of the
// handler to dispatch to (computed-goto back-end), the dispatch map's entry
// (an opcode, a fused run, a decoded branch), and the operand of the
// instruction that starts there, in the machine's byte order (an int
// constant's bits); for an instruction on a global, the global's slot (null
// past the globals), and for a call or builtin call the address after it.
// The code itself stays what the checked loop, traces and errors read.
struct Decoded {
  void* handler;
  union {
    Value* global;
    uint32_t returnAddress;
  };
  DispatchEntry entry;
  uint32_t operand;
};

static_assert(kOpInfo[static_cast<uint8_t>(Op::CallBI)].operandBytes == 1,
              "every row a CallBI can name has its entry among the plain forms");

// A fused run spans at most five instructions of at most five bytes each.
constexpr uint32_t kRunReach = 32;

// The operand of the opcode at `at`, or 0 when it has none or the code
// ends within it.
uint32_t OperandAt(const uint8_t* code, uint32_t size, uint32_t at) {
  uint32_t width = kOpInfo[code[at]].operandBytes;
  if (width == 0 || size - at - 1 < width) return 0;
  if (width == 1) return code[at + 1];
  return width == 2 ? ReadBe16(code + at + 1) : ReadBe32(code + at + 1);
}

// The entries of every byte below fastEnd, of the bytes a run that starts
// below it reaches, and of one more: a straight run dispatches without
// comparing its place with anything, and from below fastEnd it can reach
// that last entry at most. Every entry from fastEnd on sends its
// instruction to the checked loop.
std::vector<Decoded> DecodeCode(const uint8_t* code, uint32_t size, uint32_t fastEnd,
                                Value* globals, uint32_t globalCount, void* const* jump) {
  const uint32_t reach = std::min(size, fastEnd + kRunReach);
  const std::vector<DispatchEntry> map = FuseCode(code, reach, globalCount);
  std::vector<Decoded> decoded(size_t{reach} + 1);
  for (uint32_t i = 0; i <= reach; ++i) {
    Decoded& d = decoded[i];
    d.entry = i < fastEnd ? map[i] : kNotAnInstruction;
    d.handler = jump != nullptr ? jump[DispatchNumber(d.entry)] : nullptr;
    // The last entry, and a byte that is no opcode, have no operand.
    if (i == reach || code[i] >= kOpcodeCount) continue;
    d.operand = OperandAt(code, size, i);
    if (kOpInfo[code[i]].kind == OperandKind::Global && d.operand < globalCount)
      d.global = globals + d.operand;
    else if (code[i] == static_cast<uint8_t>(Op::Call) ||
             code[i] == static_cast<uint8_t>(Op::CallBI))
      d.returnAddress = i + 1 + kOpInfo[code[i]].operandBytes;
  }
  return decoded;
}

}  // namespace

void Vm::SettleStack() {
  // The capacity the device's stack would have at this top: it grows in
  // steps of ten when the top reaches it and shrinks in steps of ten when
  // the top is more than twenty below it. A stopped run is left as it is,
  // and so is a sealed stack (a growth failed; the fast loop has run
  // nothing since): a failed growth must not be tried again.
  if (!running() || state.stackSealed) return;
  uint32_t top = state.stackTop, capacity = state.stackCapacity, target = capacity;
  if (top >= target)
    target += ((top - target) / kStackStep + 1) * kStackStep;
  else if (top + 2 * kStackStep < target)
    target -= ((target - top - 2 * kStackStep + kStackStep - 1) / kStackStep) * kStackStep;
  if (target != capacity) ResizeStack(target);
}

void Vm::FastLoop() {
  VmState& s = state;
  const uint8_t* const code = s.code;
  const uint32_t fastEnd = FastEnd(s.codeSize);
  Value* base = nullptr;
  Value* sp = nullptr;
  Value* pushEnd = nullptr;  // a push needs sp below this
  int32_t fp = 0;
  Value* const globals = s.globals;
  const uint32_t globalCount = s.globalCount;
  uint32_t op = 0;  // the switch back-end's dispatch value
  (void)op;

#if ZX_FAST_GOTO
  void* kJump[256];
  std::fill(std::begin(kJump), std::end(kJump), &&fast_slow);
#define ZX_FAST_LABEL(code, name, width, kind, pops, pushes) kJump[code] = &&fast_##name;
  ZX_OPCODES(ZX_FAST_LABEL)
#undef ZX_FAST_LABEL
#define ZX_FUSED_LABEL(family, name, args, pattern) \
  kJump[static_cast<uint8_t>(Fused::name)] = &&fused_##name;
  ZX_FUSIONS(ZX_FUSED_LABEL)
#undef ZX_FUSED_LABEL
  kJump[static_cast<uint8_t>(Fused::CallLink)] = &&fused_CallLink;
#else
  void* const* const kJump = nullptr;
#endif
  const std::vector<Decoded> decoded =
      DecodeCode(code, s.codeSize, fastEnd, globals, globalCount, kJump);
  // ip is the entry of the instruction at pc; the byte offset itself is
  // worked out only where it is seen (a return address, a checked step).
  const Decoded* const entries = decoded.data();
  const Decoded* ip = entries;

#define FL_PC() static_cast<uint32_t>(ip - entries)
#define FL_LOAD()                                                     \
  do {                                                                \
    base = s.stack;                                                   \
    sp = base + s.stackTop;                                           \
    pushEnd = base + (s.stackReserved > 0 ? s.stackReserved - 1 : 0); \
    fp = s.framePointer;                                              \
  } while (0)
#define FL_STORE()                                 \
  do {                                             \
    s.pc = static_cast<int32_t>(FL_PC());          \
    s.stackTop = static_cast<uint32_t>(sp - base); \
    s.framePointer = fp;                           \
  } while (0)
// On from the byte offset `target`: a stop, or a target at or beyond
// fastEnd, goes to the checked loop with pc there. fastLimit_ is fastEnd
// while the run goes on and 0 once it is to stop, so one compare covers
// both, and a target is checked before it becomes an entry.
#define FL_ENTER(target)                                                 \
  do {                                                                   \
    uint32_t to = (target);                                              \
    if (to >= fastLimit_.load(std::memory_order_relaxed)) [[unlikely]] { \
      s.pc = static_cast<int32_t>(to);                                   \
      goto slow_at_pc;                                                   \
    }                                                                    \
    ip = entries + to;                                                   \
    FL_NEXT;                                                             \
  } while (0)
// Control moves (a jump, call or return).
#define FL_GOTO(target) \
  do {                  \
    CountTransfer();    \
    FL_ENTER(target);   \
  } while (0)
// A conditional jump not taken: on to the next entry. It counts as a
// transfer, and the stop is looked at only when the count ended the run.
#define FL_STRAIGHT_ON                \
  do {                                \
    if (CountTransfer()) [[unlikely]] \
      FL_ENTER(FL_PC());              \
    FL_NEXT;                          \
  } while (0)
// After a builtin or a checked step: on from s.pc.
#define FL_RESUME() FL_ENTER(static_cast<uint32_t>(s.pc))
#define FL_ARG(at) ((at)->operand)
#define FL_ARG_INT(at) static_cast<int32_t>((at)->operand)
#define FL_SLOW goto slow
#define FL_NEED_ROOM(n)                \
  if (sp + (n) > pushEnd) [[unlikely]] \
  FL_SLOW
#define FL_NEED_VALUES(n)           \
  if (sp < base + (n)) [[unlikely]] \
  FL_SLOW
// The frame's slot that the instruction at `at` names, or the checked step
// when the frame does not hold it (a forged frame pointer, a local beyond
// the top).
#define FL_LOCAL(var, at)                                                \
  uint64_t var##Index = static_cast<uint64_t>(int64_t{fp} + FL_ARG(at)); \
  if (var##Index >= static_cast<uint64_t>(sp - base)) [[unlikely]]       \
    FL_SLOW;                                                             \
  Value* var = base + var##Index;
#define FL_GLOBAL(var, at)         \
  Value* var = (at)->global;       \
  if (var == nullptr) [[unlikely]] \
    FL_SLOW;
// A value copied half by half, as values are written here: a read of both
// halves at once after two separate writes (or of one half after a whole
// write) waits for the writes to reach the cache instead of taking its
// data from them. This file is built without GCC's joining of stores.
#define FL_COPY(to, from)                     \
  do {                                        \
    const ValueType copiedType = (from).type; \
    const uint32_t copied = (from).payload;   \
    Value& copyTo = (to);                     \
    copyTo.type = copiedType;                 \
    copyTo.payload = copied;                  \
  } while (0)
// A store and the pop after it (`SetG x Pop`): the top moves into `slot`,
// which is what storing a duplicate and freeing the top come to, without
// the two changes to a text's holders. A handle that names no live text is
// stored as null, as its duplicate would be. The old value cannot be the
// top's last holder, as the top holds it too.
#define FL_MOVE_TOP_INTO(slot)                                                       \
  {                                                                                  \
    Value moved = *--sp;                                                             \
    if (moved.IsString() && !texts.IsLive(moved.payload)) moved.payload = kNullText; \
    FreeValue(texts, *slot);                                                         \
    FL_COPY(*slot, moved);                                                           \
  }
// A copy of a value for a new holder: a shared text, or the checked step
// when only a copy of the text would do.
#define FL_SHARE(v)                                                \
  if ((v).IsString() && !texts.TryShare((v).payload)) [[unlikely]] \
  FL_SLOW

#if ZX_FAST_GOTO
// Each handler dispatches the next instruction itself: one indirect jump
// per instruction, predicted from where it stands.
#define FL_NEXT goto*(ip->handler)
// A fused run that cannot run whole: its first instruction, plainly.
#define FL_FALLBACK goto* kJump[code[FL_PC()]]
#define FL_FALLBACK_TO(label) goto label
#define FL_CASE(name) fast_##name:
#define FL_FUSED_CASE(name) fused_##name:
#define FL_DEFAULT \
  fast_slow:
#define FL_BEGIN_DISPATCH
#define FL_END_DISPATCH
#else
#define FL_NEXT goto fetch
#define FL_FALLBACK     \
  do {                  \
    op = code[FL_PC()]; \
    goto dispatch;      \
  } while (0)
#define FL_FALLBACK_TO(label) \
  do {                        \
    op = kDispatch_##label;   \
    goto dispatch;            \
  } while (0)
#define FL_CASE(name) case static_cast<uint8_t>(Op::name):
#define FL_FUSED_CASE(name) case static_cast<uint8_t>(Fused::name):
#define FL_DEFAULT default:
#define FL_BEGIN_DISPATCH         \
  fetch:                          \
  op = DispatchNumber(ip->entry); \
  dispatch:                       \
  switch (op) {
#define FL_END_DISPATCH }
#endif

  FL_LOAD();
  FL_RESUME();
  FL_BEGIN_DISPATCH

  FL_CASE(CInt) {
    FL_NEED_ROOM(1);
    *sp++ = IntValue(FL_ARG_INT(ip));
    ip += 5;
    FL_NEXT;
  }
  FL_CASE(CChar) {
    FL_NEED_ROOM(1);
    *sp++ = CharValue(static_cast<int32_t>(FL_ARG(ip)));
    ip += 2;
    FL_NEXT;
  }
  FL_CASE(CFloat) {
    uint32_t index = FL_ARG(ip);
    if (index >= s.floatCount) FL_SLOW;
    FL_NEED_ROOM(1);
    *sp++ = {ValueType::Float, ReadLe32(s.floatTable + 4 * index)};
    ip += 3;
    FL_NEXT;
  }
// A variable pushed, or the top stored in it (and left there). The top is
// shared before the slot is freed: a local's slot may be the top itself.
#define FL_GET(WHERE)  \
  {                    \
    WHERE(slot, ip);   \
    FL_NEED_ROOM(1);   \
    Value v = *slot;   \
    FL_SHARE(v);       \
    FL_COPY(*sp++, v); \
    ip += 3;           \
    FL_NEXT;           \
  }
#define FL_SET(WHERE)        \
  {                          \
    WHERE(slot, ip);         \
    FL_NEED_VALUES(1);       \
    Value v = sp[-1];        \
    FL_SHARE(v);             \
    FreeValue(texts, *slot); \
    FL_COPY(*slot, v);       \
    ip += 3;                 \
    FL_NEXT;                 \
  }
  FL_CASE(GetG) FL_GET(FL_GLOBAL);
  FL_CASE(GetL) FL_GET(FL_LOCAL);
  FL_CASE(SetG) FL_SET(FL_GLOBAL);
  FL_CASE(SetL) FL_SET(FL_LOCAL);
#undef FL_GET
#undef FL_SET
// Increment and decrement of an int or char; the "A" forms push the value
// after the step, the "B" forms before.
#define FL_STEP(WHERE, delta, after)                                            \
  {                                                                             \
    WHERE(slot, ip);                                                            \
    if (slot->type != ValueType::Int && slot->type != ValueType::Char) FL_SLOW; \
    FL_NEED_ROOM(1);                                                            \
    const uint32_t before = slot->payload;                                      \
    if (slot->type == ValueType::Int)                                           \
      slot->payload += static_cast<uint32_t>(delta);                            \
    else                                                                        \
      slot->payload = (slot->payload + (delta)) & 0xFF;                         \
    *sp++ = {slot->type, (after) ? slot->payload : before};                     \
    ip += 3;                                                                    \
    FL_NEXT;                                                                    \
  }
  FL_CASE(IncGA) FL_STEP(FL_GLOBAL, 1, true);
  FL_CASE(DecGA) FL_STEP(FL_GLOBAL, -1, true);
  FL_CASE(IncGB) FL_STEP(FL_GLOBAL, 1, false);
  FL_CASE(DecGB) FL_STEP(FL_GLOBAL, -1, false);
  FL_CASE(IncLA) FL_STEP(FL_LOCAL, 1, true);
  FL_CASE(DecLA) FL_STEP(FL_LOCAL, -1, true);
  FL_CASE(IncLB) FL_STEP(FL_LOCAL, 1, false);
  FL_CASE(DecLB) FL_STEP(FL_LOCAL, -1, false);
#undef FL_STEP
// Two ints on top, or two floats where `floats` allows (a float remainder
// is the checked loop's error): computed in place.
#define FL_ARITH(expr, fexpr, floats)                                                            \
  {                                                                                              \
    FL_NEED_VALUES(2);                                                                           \
    if (sp[-2].type == ValueType::Int && sp[-1].type == ValueType::Int) {                        \
      uint32_t a = sp[-2].payload, b = sp[-1].payload;                                           \
      (void)a;                                                                                   \
      (void)b;                                                                                   \
      sp[-2] = IntValue(static_cast<int32_t>(expr));                                             \
    } else if ((floats) && sp[-2].type == ValueType::Float && sp[-1].type == ValueType::Float) { \
      float a = sp[-2].AsFloat(), b = sp[-1].AsFloat();                                          \
      (void)a;                                                                                   \
      (void)b;                                                                                   \
      sp[-2] = FloatValue(fexpr);                                                                \
    } else {                                                                                     \
      FL_SLOW;                                                                                   \
    }                                                                                            \
    --sp;                                                                                        \
    ip += 1;                                                                                     \
    FL_NEXT;                                                                                     \
  }
// The outcome c (-1, 0, 1) of comparing the two values on top: two ints in
// place, or two texts compared and freed as the plain comparison frees
// them; anything else goes to `otherwise`.
#define FL_COMPARE_TOP_TWO(c, otherwise)                                             \
  int c;                                                                             \
  if (sp[-2].type == ValueType::Int && sp[-1].type == ValueType::Int) {              \
    int32_t left = sp[-2].AsInt(), right = sp[-1].AsInt();                           \
    c = (left > right) - (left < right);                                             \
  } else if (sp[-2].type == ValueType::String && sp[-1].type == ValueType::String) { \
    c = CompareValues(texts, sp[-2], sp[-1]);                                        \
    texts.Free(sp[-2].payload);                                                      \
    texts.Free(sp[-1].payload);                                                      \
  } else {                                                                           \
    otherwise;                                                                       \
  }
#define FL_COMPARE(relation)                 \
  {                                          \
    FL_NEED_VALUES(2);                       \
    FL_COMPARE_TOP_TWO(c, FL_SLOW)           \
    sp[-2] = IntValue(c relation 0 ? 1 : 0); \
    --sp;                                    \
    ip += 1;                                 \
    FL_NEXT;                                 \
  }
  FL_CASE(Add) FL_ARITH(a + b, a + b, true);
  FL_CASE(Sub) FL_ARITH(a - b, a - b, true);
  FL_CASE(Mult) FL_ARITH(a * b, a * b, true);
  FL_CASE(Div)
  FL_ARITH(IntDiv(static_cast<int32_t>(a), static_cast<int32_t>(b)),
           static_cast<float>(double{a} / (b == 0.0f ? 1.0 : double{b})), true);
  FL_CASE(Mod) FL_ARITH(IntMod(static_cast<int32_t>(a), static_cast<int32_t>(b)), a, false);
  FL_CASE(Eq) FL_COMPARE(==);
  FL_CASE(NEq) FL_COMPARE(!=);
  FL_CASE(LT) FL_COMPARE(<);
  FL_CASE(LTE) FL_COMPARE(<=);
  FL_CASE(GT) FL_COMPARE(>);
  FL_CASE(GTE) FL_COMPARE(>=);
#undef FL_ARITH
#undef FL_COMPARE
  FL_CASE(Jmp) {
    FL_GOTO(FL_ARG(ip));
  }
// A conditional jump on an int; straight on, there is no stop check, as
// for any instruction that does not move control (the run from here is
// bounded).
#define FL_JUMP_IF(relation)                         \
  {                                                  \
    FL_NEED_VALUES(1);                               \
    if (sp[-1].type != ValueType::Int) FL_SLOW;      \
    --sp;                                            \
    if (sp->payload relation 0) FL_GOTO(FL_ARG(ip)); \
    ip += 3;                                         \
    FL_STRAIGHT_ON;                                  \
  }
  FL_CASE(JmpZ) FL_JUMP_IF(==);
  FL_CASE(JmpNZ) FL_JUMP_IF(!=);
#undef FL_JUMP_IF
  FL_CASE(Call) {
    FL_NEED_ROOM(1);
    *sp++ = {ValueType::ReturnAddress, ip->returnAddress};
    FL_GOTO(FL_ARG(ip));
  }
  FL_CASE(Ret) {
    uint32_t count = FL_ARG(ip);
    FL_NEED_VALUES(int64_t{count} + 1);
    uint32_t address = (--sp)->payload;
    for (uint32_t i = 0; i < count; ++i) FreeValue(texts, *--sp);
    FL_COPY(*sp++, s.returnValue);
    s.returnValue = VoidValue();
    FL_GOTO(address);
  }
  FL_CASE(SetRet) {
    FL_NEED_VALUES(1);
    FreeValue(texts, s.returnValue);
    --sp;
    FL_COPY(s.returnValue, *sp);
    ip += 1;
    FL_NEXT;
  }
  FL_CASE(SetRet0) {
    FreeValue(texts, s.returnValue);
    s.returnValue = IntValue(0);
    ip += 1;
    FL_NEXT;
  }
  FL_CASE(Pop) {
    FL_NEED_VALUES(1);
    FreeValue(texts, *--sp);
    ip += 1;
    FL_NEXT;
  }
  FL_CASE(PopN) {
    uint32_t count = FL_ARG(ip);
    FL_NEED_VALUES(int64_t{count});
    for (uint32_t i = 0; i < count; ++i) FreeValue(texts, *--sp);
    ip += 3;
    FL_NEXT;
  }
  FL_CASE(Link) {
    FL_NEED_ROOM(1);
    uint32_t count = FL_ARG(ip);
    *sp++ = {ValueType::FrameLink, static_cast<uint32_t>(fp)};
    fp = static_cast<int32_t>(int64_t{sp - base} - count - 2);
    ip += 2;
    FL_NEXT;
  }
  FL_CASE(UnLink) {
    FL_NEED_VALUES(1);
    fp = static_cast<int32_t>((--sp)->payload);
    ip += 1;
    FL_NEXT;
  }
  FL_CASE(SwapTEXT) {
    FL_NEED_VALUES(2);
    std::swap(sp[-1], sp[-2]);
    ip += 1;
    FL_NEXT;
  }
  FL_CASE(CallBI) {
    const uint32_t row = FL_ARG(ip);
    // A plain form reads its arguments where they lie and sees nothing
    // else; the return slot is emptied and the arguments freed as after
    // any builtin.
    if (const PlainBuiltin plainForm = plain_[row]) {
      const uint32_t count = static_cast<uint32_t>(kBuiltins[row].argCount);
      if (sp >= base + count) [[likely]] {
        FreeValue(texts, s.returnValue);
        s.returnValue = VoidValue();
        Value* const arguments = sp - count;
        const Value result = plainForm(texts, arguments);
        for (Value* v = arguments; v < sp; ++v) FreeValue(texts, *v);
        sp = arguments;
        FL_COPY(*sp++, result);
        FL_ENTER(ip->returnAddress);
      }
    }
    // Else the handler sees the machine as the checked loop leaves it.
    // Then the arguments are freed and replaced by the result where they
    // lie; the stack's capacity follows at the next settling, as after any
    // push.
    FL_STORE();
    const uint32_t next = static_cast<uint32_t>(s.pc) + 2;
    SettleStack();
    const BuiltinOutcome outcome = InvokeBuiltin(row);
    FL_LOAD();
    Value* const kept = base + outcome.keep;
    for (Value* v = kept; v < sp; ++v) FreeValue(texts, *v);
    if (kept < sp) sp = kept;
    if (sp < pushEnd) [[likely]] {
      FL_COPY(*sp++, outcome.result);
    } else {
      s.stackTop = static_cast<uint32_t>(sp - base);
      SettleStack();
      Push(outcome.result);
      FL_LOAD();
    }
    FL_ENTER(next);
  }
  // Left to the checked loop.
  FL_CASE(CString) FL_SLOW;
// A conversion of the top in place, as the checked loop makes it (a text
// made may show the out-of-memory box, which sees the machine stored).
#define FL_CONVERT(to)                 \
  {                                    \
    FL_NEED_VALUES(1);                 \
    FL_STORE();                        \
    ConvertValue(texts, sp[-1], (to)); \
    ip += 1;                           \
    FL_NEXT;                           \
  }
  FL_CASE(vmToInt) FL_CONVERT(ValueType::Int);
  FL_CASE(ToChar) FL_CONVERT(ValueType::Char);
  FL_CASE(ToFloat) FL_CONVERT(ValueType::Float);
  FL_CASE(ToString) FL_CONVERT(ValueType::String);
#undef FL_CONVERT
// Array and the variable instruction after it, with the int index on top:
// the element read in place of the index, or the value below the index
// stored in it (and left on the stack, as Set leaves it). A local element
// lies below the index.
#define FL_ARRAY_ELEMENT_G(slot, bound)           \
  uint64_t slot##Index = FL_ARG(ip + 1) + offset; \
  if (slot##Index >= globalCount) [[unlikely]]    \
    FL_SLOW;                                      \
  Value* slot = globals + slot##Index;
#define FL_ARRAY_ELEMENT_L(slot, bound)                                                \
  uint64_t slot##Index = static_cast<uint64_t>(int64_t{fp} + FL_ARG(ip + 1) + offset); \
  if (slot##Index >= static_cast<uint64_t>(bound)) [[unlikely]]                        \
    FL_SLOW;                                                                           \
  Value* slot = base + slot##Index;
#define FL_ARRAY_INDEX()                          \
  FL_NEED_VALUES(1);                              \
  if (sp[-1].type != ValueType::Int) [[unlikely]] \
    FL_SLOW;                                      \
  int64_t offset = std::max(sp[-1].AsInt(), 0);
#define FL_ARRAY_GET(where)                                        \
  {                                                                \
    FL_ARRAY_INDEX()                                               \
    FL_ARRAY_ELEMENT_##where(slot, sp - 1 - base) Value v = *slot; \
    FL_SHARE(v);                                                   \
    FL_COPY(sp[-1], v);                                            \
    ip += 4;                                                       \
    FL_NEXT;                                                       \
  }
#define FL_ARRAY_SET(where)                                         \
  {                                                                 \
    FL_NEED_VALUES(2);                                              \
    FL_ARRAY_INDEX()                                                \
    FL_ARRAY_ELEMENT_##where(slot, sp - 1 - base) Value v = sp[-2]; \
    FL_SHARE(v);                                                    \
    FreeValue(texts, *slot);                                        \
    FL_COPY(*slot, v);                                              \
    --sp;                                                           \
    ip += 4;                                                        \
    FL_NEXT;                                                        \
  }
  FL_CASE(Array) {
    // Most pairs are fused runs (ArrayTop); an int index for the variable
    // instruction that follows is the way arrays are read and written, and
    // anything else is the checked loop's.
    switch (static_cast<Op>(code[FL_PC() + 1])) {
      case Op::GetG:
        FL_ARRAY_GET(G);
      case Op::SetG:
        FL_ARRAY_SET(G);
      case Op::GetL:
        FL_ARRAY_GET(L);
      case Op::SetL:
        FL_ARRAY_SET(L);
      default:
        FL_SLOW;
    }
  }
  FL_CASE(Neg) FL_SLOW;
  FL_CASE(Not) FL_SLOW;
  FL_CASE(And) FL_SLOW;
  FL_CASE(Or) FL_SLOW;
  FL_CASE(Halt) FL_SLOW;
  // The fused runs (see fusion.h). Each checks everything its run needs
  // before it changes anything; otherwise FL_FALLBACK. The room asked for
  // is the deepest the run's stack goes, as its plain steps would ask.
#define FL_ROOM_OR_FALLBACK(n)         \
  if (sp + (n) > pushEnd) [[unlikely]] \
  FL_FALLBACK
#define FL_VALUES_OR_FALLBACK(n)    \
  if (sp < base + (n)) [[unlikely]] \
  FL_FALLBACK
// The slot of a G or L operand at `at`; a local must lie below `bound`.
// The globals of a fused run were checked when it was chosen.
#define FL_SLOT_G(var, at, bound) Value* var = (at)->global;
#define FL_SLOT_L(var, at, bound)                                        \
  uint64_t var##Index = static_cast<uint64_t>(int64_t{fp} + FL_ARG(at)); \
  if (var##Index >= static_cast<uint64_t>(bound)) [[unlikely]]           \
    FL_FALLBACK;                                                         \
  Value* var = base + var##Index;
// An int source: a variable holding an int, or a constant.
#define FL_INT_G(var, at, bound)                      \
  FL_SLOT_G(var##Slot, at, bound)                     \
  if (var##Slot->type != ValueType::Int) [[unlikely]] \
    FL_FALLBACK;                                      \
  int32_t var = var##Slot->AsInt();
#define FL_INT_L(var, at, bound)                      \
  FL_SLOT_L(var##Slot, at, bound)                     \
  if (var##Slot->type != ValueType::Int) [[unlikely]] \
    FL_FALLBACK;                                      \
  int32_t var = var##Slot->AsInt();
#define FL_INT_K(var, at, bound) int32_t var = FL_ARG_INT(at);
#define FL_W_G 3
#define FL_W_L 3
#define FL_W_K 5
#define FL_OP_Add(a, b) static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b))
#define FL_OP_Sub(a, b) static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b))
#define FL_OP_Mult(a, b) static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b))
#define FL_OP_Div(a, b) IntDiv(a, b)
#define FL_OP_Mod(a, b) IntMod(a, b)
// The conditional jump after the comparison at `at`, on its outcome c (-1,
// 0, 1): which outcomes jump, and where to, are in the run's map entry.
#define FL_BRANCH_ON(c, at)                                  \
  {                                                          \
    DispatchEntry entry = ip->entry;                         \
    if (BranchTaken(entry, c)) FL_GOTO(BranchTarget(entry)); \
    ip = (at) + 4;                                           \
    FL_STRAIGHT_ON;                                          \
  }
#define FL_COMPARE_AND_BRANCH(a, b, at) \
  {                                     \
    int c = ((a) > (b)) - ((a) < (b));  \
    FL_BRANCH_ON(c, at)                 \
  }

// Element `offset` of the array whose first slot is the operand at `at`.
#define FL_ELEMENT_G(var, at, offset, bound)             \
  uint64_t var##Index = uint64_t{FL_ARG(at)} + (offset); \
  if (var##Index >= globalCount) [[unlikely]]            \
    FL_FALLBACK;                                         \
  Value* var = globals + var##Index;
#define FL_ELEMENT_L(var, at, offset, bound)                                        \
  uint64_t var##Index = static_cast<uint64_t>(int64_t{fp} + FL_ARG(at) + (offset)); \
  if (var##Index >= static_cast<uint64_t>(bound)) [[unlikely]]                      \
    FL_FALLBACK;                                                                    \
  Value* var = base + var##Index;
// x Array Get: the element at index x pushed (a negative index reads the
// first element, as Array makes it).
#define FL_FAMILY_ArrayLoad(x, where)                                            \
  {                                                                              \
    FL_ROOM_OR_FALLBACK(1);                                                      \
    FL_INT_##x(index, ip, sp - base) FL_ELEMENT_##where(                         \
        slot, ip + FL_W_##x + 1, std::max(index, 0), sp - base) Value v = *slot; \
    if (v.IsString() && !texts.TryShare(v.payload)) [[unlikely]]                 \
      FL_FALLBACK;                                                               \
    FL_COPY(*sp++, v);                                                           \
    ip += FL_W_##x + 4;                                                          \
    FL_NEXT;                                                                     \
  }
// x Array Set Pop: the top stored at index x and dropped (a local other
// than the top itself).
#define FL_FAMILY_ArrayStorePop(x, where)                                                   \
  {                                                                                         \
    FL_VALUES_OR_FALLBACK(1);                                                               \
    FL_ROOM_OR_FALLBACK(1);                                                                 \
    FL_INT_##x(index, ip, sp - base) FL_ELEMENT_##where(                                    \
        slot, ip + FL_W_##x + 1, std::max(index, 0), sp - 1 - base) FL_MOVE_TOP_INTO(slot); \
    ip += FL_W_##x + 5;                                                                     \
    FL_NEXT;                                                                                \
  }
// K x Array Set Pop: an int constant stored at index x (`a[i] = 0`). The
// element must lie below the stack's top, where the plain steps find it
// before they push.
#define FL_FAMILY_ArrayStoreConst(x, where)                                                  \
  {                                                                                          \
    FL_ROOM_OR_FALLBACK(2);                                                                  \
    FL_INT_##x(index, ip + 5, sp - base) FL_ELEMENT_##where(                                 \
        slot, ip + 5 + FL_W_##x + 1, std::max(index, 0), sp - base) FreeValue(texts, *slot); \
    FL_COPY(*slot, IntValue(FL_ARG_INT(ip)));                                                \
    ip += FL_W_##x + 10;                                                                     \
    FL_NEXT;                                                                                 \
  }
// The text appended by `s = s + y`: a string constant, or a variable's
// text (not the target's own) or int.
#define FL_TAIL_S(tail, shorter)                                                        \
  uint32_t tailIndex = FL_ARG(ip + 3);                                                  \
  if (tailIndex >= s.stringUnits) [[unlikely]]                                          \
    FL_FALLBACK_TO(shorter);                                                            \
  const char16_t* tailStart = s.stringTable + tailIndex;                                \
  size_t tailLength = 0;                                                                \
  while (tailIndex + tailLength < s.stringUnits && tailStart[tailLength]) ++tailLength; \
  std::u16string_view tail(tailStart, tailLength);
#define FL_TAIL_VARIABLE(tail, y, shorter)                           \
  char16_t digits[kIntUnits];                                        \
  std::u16string_view tail;                                          \
  if (y->type == ValueType::String && y->payload != slot->payload) { \
    tail = texts.View(y->payload);                                   \
  } else if (y->type == ValueType::Int) {                            \
    tail = FormatInt(y->AsInt(), digits);                            \
  } else {                                                           \
    FL_FALLBACK_TO(shorter);                                         \
  }
#define FL_TAIL_G(tail, shorter) \
  FL_SLOT_G(y, ip + 3, 0)        \
  FL_TAIL_VARIABLE(tail, y, shorter)
#define FL_TAIL_L(tail, shorter)  \
  FL_SLOT_L(y, ip + 3, sp - base) \
  FL_TAIL_VARIABLE(tail, y, shorter)
// GetG s, y, Add, SetG s, Pop: y appended to the text of s where it lies,
// when s alone holds it; the text the plain steps would make is the same.
#define FL_FAMILY_Append(y, shorter)                                          \
  {                                                                           \
    FL_ROOM_OR_FALLBACK(2);                                                   \
    Value* slot = ip->global;                                                 \
    if ((ip + 7)->global != slot) [[unlikely]]                                \
      FL_FALLBACK_TO(shorter);                                                \
    if (slot->type != ValueType::String) FL_FALLBACK_TO(shorter);             \
    FL_TAIL_##y(tail, shorter) if (!texts.AppendInPlace(slot->payload, tail)) \
        FL_FALLBACK_TO(shorter);                                              \
    ip += 11;                                                                 \
    FL_NEXT;                                                                  \
  }
// x y op SetG z Pop: z = x op y on ints, nothing left on the stack; else
// the fused x y op.
#define FL_FAMILY_Assign(x, y, operation)                                                \
  {                                                                                      \
    FL_ROOM_OR_FALLBACK(2);                                                              \
    FL_INT_##x(a, ip, sp - base) FL_INT_##y(b, ip + FL_W_##x, sp - base) Value* target = \
        (ip + FL_W_##x + FL_W_##y + 1)->global;                                          \
    FreeValue(texts, *target);                                                           \
    *target = IntValue(FL_OP_##operation(a, b));                                         \
    ip += FL_W_##x + FL_W_##y + 5;                                                       \
    FL_NEXT;                                                                             \
  }
// y op SetG z Pop: z = top op y on ints, the top dropped; else the fused
// y op.
#define FL_FAMILY_TopAssign(y, operation)                                     \
  {                                                                           \
    FL_VALUES_OR_FALLBACK(1);                                                 \
    FL_ROOM_OR_FALLBACK(1);                                                   \
    if (sp[-1].type != ValueType::Int) [[unlikely]]                           \
      FL_FALLBACK;                                                            \
    FL_INT_##y(b, ip, sp - base) Value* target = (ip + FL_W_##y + 1)->global; \
    int32_t result = FL_OP_##operation(sp[-1].AsInt(), b);                    \
    --sp;                                                                     \
    FreeValue(texts, *target);                                                \
    *target = IntValue(result);                                               \
    ip += FL_W_##y + 5;                                                       \
    FL_NEXT;                                                                  \
  }
// x y op: both pushed, computed, one int left.
#define FL_FAMILY_Push2(x, y, operation)                                         \
  {                                                                              \
    FL_ROOM_OR_FALLBACK(2);                                                      \
    FL_INT_##x(a, ip, sp - base) FL_INT_##y(b, ip + FL_W_##x, sp - base)* sp++ = \
        IntValue(FL_OP_##operation(a, b));                                       \
    ip += FL_W_##x + FL_W_##y + 1;                                               \
    FL_NEXT;                                                                     \
  }
// y op: the top combined with y in place.
#define FL_FAMILY_Top(y, operation)                                                       \
  {                                                                                       \
    FL_VALUES_OR_FALLBACK(1);                                                             \
    FL_ROOM_OR_FALLBACK(1);                                                               \
    if (sp[-1].type != ValueType::Int) [[unlikely]]                                       \
      FL_FALLBACK;                                                                        \
    FL_INT_##y(b, ip, sp - base) sp[-1] = IntValue(FL_OP_##operation(sp[-1].AsInt(), b)); \
    ip += FL_W_##y + 1;                                                                   \
    FL_NEXT;                                                                              \
  }
// x y compare branch.
#define FL_FAMILY_Branch2(x, y)                                          \
  {                                                                      \
    FL_ROOM_OR_FALLBACK(2);                                              \
    FL_INT_##x(a, ip, sp - base) FL_INT_##y(b, ip + FL_W_##x, sp - base) \
        FL_COMPARE_AND_BRANCH(a, b, ip + FL_W_##x + FL_W_##y)            \
  }
// y compare branch: the top against y.
// A source's value as it stands, not shared: it is only compared.
#define FL_VALUE_G(var, at, bound) \
  FL_SLOT_G(var##Slot, at, bound)  \
  Value var = *var##Slot;
#define FL_VALUE_L(var, at, bound) \
  FL_SLOT_L(var##Slot, at, bound)  \
  Value var = *var##Slot;
#define FL_VALUE_K(var, at, bound) Value var = IntValue(FL_ARG_INT(at));
// Two ints, or two texts (the left one on the stack, freed as the plain
// comparison frees it; a text that is neither live nor null is left to the
// plain steps, which read it as null).
#define FL_COMPARE_TOP_WITH(c, b)                                               \
  int c;                                                                        \
  if (sp[-1].type == ValueType::Int && b.type == ValueType::Int) {              \
    int32_t left = sp[-1].AsInt(), right = b.AsInt();                           \
    c = (left > right) - (left < right);                                        \
  } else if (sp[-1].type == ValueType::String && b.type == ValueType::String && \
             texts.CompareLiveOrNull(sp[-1].payload, b.payload, c)) {           \
    texts.Free(sp[-1].payload);                                                 \
  } else {                                                                      \
    FL_FALLBACK;                                                                \
  }
// y compare branch: the top against y.
#define FL_FAMILY_Branch1(y)                                       \
  {                                                                \
    FL_VALUES_OR_FALLBACK(1);                                      \
    FL_ROOM_OR_FALLBACK(1);                                        \
    FL_VALUE_##y(b, ip, sp - base) FL_COMPARE_TOP_WITH(c, b)-- sp; \
    FL_BRANCH_ON(c, ip + FL_W_##y)                                 \
  }
// Array x y compare branch, with the int index on top: element x compared
// with y where both lie, nothing shared and nothing freed, the index
// dropped; the plain steps share both and the comparison frees them again.
// Ints, or texts that are live or null (compared where they lie, with one
// lookup each). A local y must lie below the index
// (the plain steps would find the element in its place).
#define FL_FAMILY_ArrayBranch(where, y)                                                           \
  {                                                                                               \
    FL_VALUES_OR_FALLBACK(1);                                                                     \
    FL_ROOM_OR_FALLBACK(1);                                                                       \
    if (sp[-1].type != ValueType::Int) [[unlikely]]                                               \
      FL_FALLBACK;                                                                                \
    FL_ELEMENT_##where(slot, ip + 1, std::max(sp[-1].AsInt(), 0), sp - 1 - base) Value x = *slot; \
    FL_VALUE_##y(b, ip + 4, sp - 1 - base) int c;                                                 \
    if (x.type == ValueType::Int && b.type == ValueType::Int) {                                   \
      c = (x.AsInt() > b.AsInt()) - (x.AsInt() < b.AsInt());                                      \
    } else if (x.type != ValueType::String || b.type != ValueType::String ||                      \
               !texts.CompareLiveOrNull(x.payload, b.payload, c)) {                               \
      FL_FALLBACK;                                                                                \
    }                                                                                             \
    --sp;                                                                                         \
    FL_BRANCH_ON(c, ip + 4 + FL_W_##y)                                                            \
  }
// compare branch: the two values on top, ints or texts (both freed, as
// the plain comparison frees them).
#define FL_FAMILY_Branch0()            \
  {                                    \
    FL_VALUES_OR_FALLBACK(2);          \
    FL_COMPARE_TOP_TWO(c, FL_FALLBACK) \
    sp -= 2;                           \
    FL_BRANCH_ON(c, ip)                \
  }
// An int variable stepped, then compared with a constant, and a branch.
#define FL_FAMILY_StepBranch(where, delta)                                 \
  {                                                                        \
    FL_ROOM_OR_FALLBACK(2);                                                \
    FL_SLOT_##where(slot, ip, sp - base) if (slot->type != ValueType::Int) \
        [[unlikely]] FL_FALLBACK;                                          \
    slot->payload += static_cast<uint32_t>(delta);                         \
    int32_t a = slot->AsInt(), b = FL_ARG_INT(ip + 3);                     \
    FL_COMPARE_AND_BRANCH(a, b, ip + 8)                                    \
  }
// An int variable stepped, the pushed value dropped.
#define FL_FAMILY_StepPop(where, delta)                                    \
  {                                                                        \
    FL_ROOM_OR_FALLBACK(1);                                                \
    FL_SLOT_##where(slot, ip, sp - base) if (slot->type != ValueType::Int) \
        [[unlikely]] FL_FALLBACK;                                          \
    slot->payload += static_cast<uint32_t>(delta);                         \
    ip += 4;                                                               \
    FL_NEXT;                                                               \
  }
// Set, then pop: the top stored (a local other than the top itself).
#define FL_FAMILY_SetPop(where)                                      \
  {                                                                  \
    FL_VALUES_OR_FALLBACK(1);                                        \
    FL_SLOT_##where(slot, ip, sp - 1 - base) FL_MOVE_TOP_INTO(slot); \
    ip += 4;                                                         \
    FL_NEXT;                                                         \
  }
// UnLink Ret after the result is set: the frame's link and the return
// address on top, the `count` arguments below them. The dropped values are
// freed before the result and the two on top are read, so that none of
// those is held across the freeing. Freeing leaves the stack's slots as
// they were (it drops a holder of a text), so `result` may read any slot;
// a text it returns must have been shared before.
#define FL_LEAVE_FRAME(count, result)                                        \
  {                                                                          \
    FreeValue(texts, s.returnValue);                                         \
    s.returnValue = VoidValue();                                             \
    Value* const arguments = sp - 2 - (count);                               \
    if ((count) == 1) /* most functions take one argument */                 \
      FreeValue(texts, *arguments);                                          \
    else                                                                     \
      for (uint32_t i = 0; i < (count); ++i) FreeValue(texts, arguments[i]); \
    const Value returned = (result);                                         \
    fp = static_cast<int32_t>(sp[-1].payload);                               \
    const uint32_t address = sp[-2].payload;                                 \
    sp = arguments;                                                          \
    FL_COPY(*sp++, returned);                                                \
    FL_GOTO(address);                                                        \
  }
// SetRet UnLink Ret: the top returned from the frame.
#define FL_FAMILY_Return()                     \
  {                                            \
    const uint32_t count = FL_ARG(ip + 2);     \
    FL_VALUES_OR_FALLBACK(int64_t{count} + 3); \
    --sp;                                      \
    FL_LEAVE_FRAME(count, sp[0])               \
  }
// GetL SetRet UnLink Ret: a local returned (`return x`). Its text is
// shared before the arguments are freed, as the plain steps share it when
// they push it; the slot still holds the same value after the freeing.
#define FL_FAMILY_ReturnLocal()                                          \
  {                                                                      \
    const uint32_t count = FL_ARG(ip + 5);                               \
    FL_ROOM_OR_FALLBACK(1);                                              \
    FL_VALUES_OR_FALLBACK(int64_t{count} + 2);                           \
    FL_SLOT_L(slot, ip, sp - base)                                       \
    if (slot->IsString() && !texts.TryShare(slot->payload)) [[unlikely]] \
      FL_FALLBACK;                                                       \
    FL_LEAVE_FRAME(count, *slot)                                         \
  }
// op SetRet UnLink Ret on two ints (`return a + b`); else the plain op.
#define FL_FAMILY_ReturnTop(operation)                                               \
  {                                                                                  \
    const uint32_t count = FL_ARG(ip + 3);                                           \
    FL_VALUES_OR_FALLBACK(int64_t{count} + 4);                                       \
    if (sp[-2].type != ValueType::Int || sp[-1].type != ValueType::Int) [[unlikely]] \
      FL_FALLBACK;                                                                   \
    sp -= 2;                                                                         \
    FL_LEAVE_FRAME(count, IntValue(FL_OP_##operation(sp[0].AsInt(), sp[1].AsInt()))) \
  }
// Call a Link, the call at `at` and the Link in `entry`: the return
// address and the frame's link pushed in one step (room checked).
#define FL_CALL_LINK(entry, at)                                               \
  {                                                                           \
    *sp++ = {ValueType::ReturnAddress, (at)->returnAddress};                  \
    *sp++ = {ValueType::FrameLink, static_cast<uint32_t>(fp)};                \
    fp = static_cast<int32_t>(int64_t{sp - base} - CallLinkCount(entry) - 2); \
    FL_GOTO(CallLinkTarget(entry) + 2);                                       \
  }
  FL_FUSED_CASE(CallLink) {
    FL_ROOM_OR_FALLBACK(2);
    FL_CALL_LINK(ip->entry, ip);
  }
// x y op Call: the result passed to a Link.
#define FL_FAMILY_Push2Call(x, y, operation)                                     \
  {                                                                              \
    FL_ROOM_OR_FALLBACK(3);                                                      \
    FL_INT_##x(a, ip, sp - base) FL_INT_##y(b, ip + FL_W_##x, sp - base)* sp++ = \
        IntValue(FL_OP_##operation(a, b));                                       \
    FL_CALL_LINK(ip->entry, ip + FL_W_##x + FL_W_##y + 1);                       \
  }
#define FL_FAMILY_ArrayTop(where, action) FL_ARRAY_##action(where)
#define FL_UNPACK(...) __VA_ARGS__
#define FL_FUSED_HANDLER(family, name, args, pattern) FL_FUSED_CASE(name) FL_FAMILY_##family args
  ZX_FUSIONS(FL_FUSED_HANDLER)
#undef FL_FUSED_HANDLER
#undef FL_UNPACK
#undef FL_FAMILY_ArrayTop
#undef FL_ARRAY_GET
#undef FL_ARRAY_SET
#undef FL_ARRAY_INDEX
#undef FL_ARRAY_ELEMENT_G
#undef FL_ARRAY_ELEMENT_L
#undef FL_FAMILY_Append
#undef FL_FAMILY_Assign
#undef FL_FAMILY_Push2Call
#undef FL_CALL_LINK
#undef FL_FAMILY_TopAssign
#undef FL_TAIL_S
#undef FL_TAIL_G
#undef FL_TAIL_L
#undef FL_TAIL_VARIABLE
#undef FL_FAMILY_ArrayLoad
#undef FL_FAMILY_ArrayStorePop
#undef FL_FAMILY_ArrayStoreConst
#undef FL_ELEMENT_G
#undef FL_ELEMENT_L
#undef FL_FAMILY_Push2
#undef FL_FAMILY_Top
#undef FL_FAMILY_Branch2
#undef FL_FAMILY_Branch1
#undef FL_FAMILY_ArrayBranch
#undef FL_FAMILY_Branch0
#undef FL_COMPARE_TOP_TWO
#undef FL_FAMILY_StepBranch
#undef FL_FAMILY_StepPop
#undef FL_FAMILY_SetPop
#undef FL_FAMILY_Return
#undef FL_FAMILY_ReturnLocal
#undef FL_FAMILY_ReturnTop
#undef FL_LEAVE_FRAME
#undef FL_COMPARE_AND_BRANCH
#undef FL_BRANCH_ON
#undef FL_COMPARE_TOP_WITH
#undef FL_VALUE_G
#undef FL_VALUE_L
#undef FL_VALUE_K
#undef FL_OP_Add
#undef FL_OP_Sub
#undef FL_OP_Mult
#undef FL_OP_Div
#undef FL_OP_Mod
#undef FL_W_G
#undef FL_W_L
#undef FL_W_K
#undef FL_INT_G
#undef FL_INT_L
#undef FL_INT_K
#undef FL_SLOT_G
#undef FL_SLOT_L
#undef FL_ROOM_OR_FALLBACK
#undef FL_VALUES_OR_FALLBACK

  FL_DEFAULT FL_SLOW;
  FL_END_DISPATCH

slow:
  // One checked step, with the registers written back; a pending array
  // index keeps the next instruction there too.
  s.pc = static_cast<int32_t>(FL_PC());
slow_at_pc:
  s.stackTop = static_cast<uint32_t>(sp - base);
  s.framePointer = fp;
  do {
    SettleStack();
    if (!FetchLoop<false, true>()) return;
    // A sealed stack (a growth failed) is left to the checked loop until it
    // changes size again.
  } while (s.pending >= 0 || s.stackSealed);
  FL_LOAD();
  FL_RESUME();

#undef FL_PC
#undef FL_LOAD
#undef FL_STORE
#undef FL_ENTER
#undef FL_GOTO
#undef FL_STRAIGHT_ON
#undef FL_RESUME
#undef FL_ARG
#undef FL_ARG_INT
#undef FL_SLOW
#undef FL_NEED_ROOM
#undef FL_NEED_VALUES
#undef FL_LOCAL
#undef FL_GLOBAL
#undef FL_SHARE
#undef FL_MOVE_TOP_INTO
#undef FL_COPY
#undef FL_NEXT
#undef FL_CASE
#undef FL_FUSED_CASE
#undef FL_FALLBACK
#undef FL_FALLBACK_TO
#undef FL_DEFAULT
#undef FL_BEGIN_DISPATCH
#undef FL_END_DISPATCH
}

}  // namespace zx

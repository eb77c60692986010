// The fast path of the fetch loop. The machine's registers live in locals:
// pc (as a pointer into the code's decoded entries), the stack pointer and
// the end of the stack's block, the frame pointer, the globals. The common
// instructions run here on every operand pair the value rules allow for
// them (ints, chars and floats unified as numbers, texts joined), decoded
// once per run (an instruction whose operand runs past the code's end is
// decoded as none), with the stop checked where control moves (a
// jump taken, a call, a return, a builtin call): a straight run between
// them is bounded by the code's size.
//
// Everything else goes to the checked loop for exactly one instruction: a
// pending array index, a stack that must grow, an operand near the code's
// end, an error, a stop, Halt, and the pairs that only the checked loop
// takes (a text compared with a number, and the errors). A fast
// handler decides before it changes anything, so the checked step always
// sees the instruction untouched. The registers are written back before
// that step (and before any call that can look at the machine or report a
// failure) and read again after it.
//
// Every width, every offset inside a fused run and every stack depth a run
// needs comes from the instruction table (opcodes.h) and the table of runs
// (fusion.h); no handler writes one of its own.

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>

#include "vm/dispatch.h"
#include "vm/float_math.h"
#include "vm/fusion.h"
#include "vm/int_math.h"
#include "vm/opcodes.h"
#include "vm/vm.h"

namespace zx {
namespace {

uint64_t NanosecondsSince(std::chrono::steady_clock::time_point started) {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now() - started)
                                   .count());
}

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
// past the globals), for a call or builtin call the address after it, and
// for a constant the value it pushes. The code itself stays what the
// checked loop, traces and errors read.
struct Decoded {
  void* handler;
  union {
    Value* global;
    uint32_t returnAddress;
    Value constant;
  };
  DispatchEntry entry;
  uint32_t operand;
};

// A constant of a fused run as its handler reads it: its type known while
// the handler is compiled, its value read from its entry where it is used.
template <ValueType kType>
struct KnownConstant {
  static constexpr ValueType type = kType;
  const Decoded* at;
  int32_t AsInt() const { return static_cast<int32_t>(at->operand); }
  float AsFloat() const { return at->constant.AsFloat(); }
  operator Value() const { return at->constant; }
};

static_assert(kOpInfo[static_cast<uint8_t>(Op::CallBI)].operandBytes == 1,
              "every row a CallBI can name has its entry among the plain forms");

// The bytes of an instruction, operand included.
constexpr uint32_t Length(Op op) {
  return 1 + kOpInfo[static_cast<uint8_t>(op)].operandBytes;
}
// How many values an instruction of fixed stack effect takes and leaves.
constexpr int Pops(Op op) {
  return kOpInfo[static_cast<uint8_t>(op)].pops;
}
constexpr int Pushes(Op op) {
  return kOpInfo[static_cast<uint8_t>(op)].pushes;
}

// A fused run spans at most six instructions of at most five bytes each.
constexpr uint32_t kRunReach = 32;
static_assert([] {
  for (int r = kFirstFused; r < static_cast<int>(Fused::CallLink); ++r)
    if (RunLength(static_cast<Fused>(r)) > kRunReach) return false;
  return true;
}());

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
// that last entry at most. Every entry from fastEnd on, and that of an
// instruction whose operand runs past the code's end, sends its
// instruction to the checked loop, which reports it.
//
// A float constant's value is read from `floatTable`; one whose index is
// past the table is the checked loop's.
std::vector<Decoded> DecodeCode(const uint8_t* code, uint32_t size, uint32_t fastEnd,
                                Value* globals, uint32_t globalCount, const uint8_t* floatTable,
                                uint32_t floatCount, void* const* jump, bool fuse) {
  const uint32_t reach = std::min(size, fastEnd + kRunReach);
  std::vector<DispatchEntry> map;
  if (fuse) {
    map = FuseCode(code, reach, globalCount, floatCount);
  } else {
    map.resize(reach);
    for (uint32_t i = 0; i < reach; ++i)
      map[i] = code[i] < kOpcodeCount ? code[i] : kNotAnInstruction;
  }
  std::vector<Decoded> decoded(size_t{reach} + 1);
  for (uint32_t i = 0; i <= reach; ++i) {
    Decoded& d = decoded[i];
    const bool whole = i < size && code[i] < kOpcodeCount &&
                       uint64_t{i} + Length(static_cast<Op>(code[i])) <= size;
    d.entry = i < fastEnd && whole ? map[i] : kNotAnInstruction;
    d.handler = jump != nullptr ? jump[DispatchNumber(d.entry)] : nullptr;
    // The last entry, and a byte that is no opcode, have no operand.
    if (i == reach || code[i] >= kOpcodeCount) continue;
    d.operand = OperandAt(code, size, i);
    if (kOpInfo[code[i]].kind == OperandKind::Global && d.operand < globalCount) {
      d.global = globals + d.operand;
    } else if (code[i] == static_cast<uint8_t>(Op::CInt)) {
      d.constant = IntValue(static_cast<int32_t>(d.operand));
    } else if (code[i] == static_cast<uint8_t>(Op::CChar)) {
      d.constant = CharValue(static_cast<int32_t>(d.operand));
    } else if (code[i] == static_cast<uint8_t>(Op::CFloat)) {
      if (d.operand < floatCount) {
        d.constant = {ValueType::Float, ReadLe32(floatTable + size_t{4} * d.operand)};
      } else {
        d.entry = kNotAnInstruction;
        d.handler = jump != nullptr ? jump[kNotAnInstruction] : nullptr;
      }
    } else if (code[i] == static_cast<uint8_t>(Op::Call) ||
               code[i] == static_cast<uint8_t>(Op::CallBI))
      d.returnAddress = i + Length(static_cast<Op>(code[i]));
  }
  return decoded;
}

// The decoding of an observed run with marked offsets (observer.h): each
// marked instruction is sent to the checked loop, where the observer looks
// before it runs, and a fused entry that would pass over a marked
// instruction (one inside its run, or the Link that a call fused with it
// enters past) runs its first instruction plainly instead. The plain
// handlers step from entry to entry; the one that takes two instructions
// (Array and its variable) hands over when the second is no fast entry.
void ApplyMarks(std::vector<Decoded>& decoded, const std::vector<uint8_t>& marks,
                const uint8_t* code, void* const* jump) {
  const size_t entries = decoded.size() - 1;  // the last one is past the reach
  auto marked = [&](size_t at) { return at < marks.size() && marks[at] != 0; };
  auto plain = [&](Decoded& d, uint8_t number) {
    d.entry = number;
    d.handler = jump != nullptr ? jump[number] : nullptr;
  };
  for (size_t i = 0; i < entries; ++i) {
    const uint8_t number = DispatchNumber(decoded[i].entry);
    if (number < kFirstFused || number == kNotAnInstruction) continue;
    const Fused run = static_cast<Fused>(number);
    bool passesMark = false;
    if (run == Fused::CallLink) {
      passesMark = marked(CallLinkTarget(decoded[i].entry));
    } else if (IsLoop(run)) {
      // Its step and jump, and the test it makes in the test's place.
      const uint32_t test = decoded[i + RunOffset(LoopStep(run), 2)].operand;
      for (size_t at = i + 1; at < i + RunLength(LoopStep(run)) && !passesMark; ++at)
        passesMark = marked(at);
      for (size_t at = test; at < test + RunLength(LoopTest(run)) && !passesMark; ++at)
        passesMark = marked(at);
    } else {
      for (size_t at = i + 1; at < i + RunLength(run) && !passesMark; ++at) passesMark = marked(at);
      const int last = PatternOf(run).element[PatternOf(run).length - 1];
      if (last == static_cast<int>(Op::Call))
        passesMark = passesMark || marked(CallLinkTarget(decoded[i].entry));
    }
    if (passesMark) plain(decoded[i], code[i]);
  }
  for (size_t i = 0; i < entries && i < marks.size(); ++i)
    if (marks[i] != 0) plain(decoded[i], kNotAnInstruction);
}

// ---------------------------------------------------------------- the value rules

// The machine's numbers: ints, chars and floats. Two of them meet as
// UnifyTypes makes them meet: a float makes both floats; else an int makes
// both ints; two chars stay chars.
constexpr bool IsNumber(ValueType t) {
  static_assert(ValueType::Int < ValueType::Char && ValueType::Char < ValueType::Float &&
                    ValueType::Float < ValueType::String,
                "the numbers are the first types");
  return static_cast<uint32_t>(t) <= static_cast<uint32_t>(ValueType::Float);
}
// Two ints, with one test: the int type is 0.
constexpr bool BothInts(ValueType a, ValueType b) {
  static_assert(ValueType::Int == ValueType{0}, "the int type is zero");
  return (static_cast<uint32_t>(a) | static_cast<uint32_t>(b)) == 0;
}
constexpr bool IsNumberOrText(ValueType t) {
  return static_cast<uint32_t>(t) <= static_cast<uint32_t>(ValueType::String);
}
inline float FloatOf(const Value& v) {
  return v.type == ValueType::Float  ? v.AsFloat()
         : v.type == ValueType::Char ? static_cast<float>(v.AsChar())
                                     : static_cast<float>(v.AsInt());
}
inline int32_t IntOf(const Value& v) {
  return v.type == ValueType::Char ? v.AsChar() : v.AsInt();
}

enum class Arith { Add, Sub, Mult, Div, Mod };

template <Arith A>
int32_t IntOp(int32_t a, int32_t b) {
  const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
  if constexpr (A == Arith::Add) return static_cast<int32_t>(ua + ub);
  if constexpr (A == Arith::Sub) return static_cast<int32_t>(ua - ub);
  if constexpr (A == Arith::Mult) return static_cast<int32_t>(ua * ub);
  if constexpr (A == Arith::Div) return IntDiv(a, b);
  if constexpr (A == Arith::Mod) return IntMod(a, b);
}
// A float remainder is no operation of the machine (the checked loop's
// error), so it has no float form.
template <Arith A>
float FloatOp(float a, float b) {
  if constexpr (A == Arith::Add) return a + b;
  if constexpr (A == Arith::Sub) return a - b;
  if constexpr (A == Arith::Mult) return a * b;
  if constexpr (A == Arith::Div) return FloatDiv(a, b);
  return a;
}

// What the helpers below give for a pair they have no fast form for. No
// arithmetic makes a void, and no order is 2. Values go in and out by
// value, so that the handlers keep them in registers.
inline constexpr Value kNoFastForm = {ValueType::Void, 0};
inline constexpr int kNoOrder = 2;

// `l` op `r` for two numbers, as the checked loop computes it after
// unifying them; kNoFastForm for a float remainder (an error) and anything
// that is no two numbers.
template <Arith A>
inline Value NumberArith(const Value l, const Value r) {
  if (l.type == ValueType::Float && r.type == ValueType::Float) {
    if (A == Arith::Mod) return kNoFastForm;
    return FloatValue(FloatOp<A>(l.AsFloat(), r.AsFloat()));
  }
  if (!IsNumber(l.type) || !IsNumber(r.type)) return kNoFastForm;
  if (l.type == ValueType::Float || r.type == ValueType::Float) {
    if (A == Arith::Mod) return kNoFastForm;
    return FloatValue(FloatOp<A>(FloatOf(l), FloatOf(r)));
  }
  if (l.type == ValueType::Char && r.type == ValueType::Char)
    return CharValue(IntOp<A>(l.AsChar(), r.AsChar()));
  return IntValue(IntOp<A>(IntOf(l), IntOf(r)));
}

// The order of two floats, or kNoOrder when either is not a number.
inline int FloatOrder(float x, float y) {
  if (x < y) return -1;
  if (x > y) return 1;
  return x == y ? 0 : kNoOrder;
}
// The order of two numbers (-1, 0, 1) as the machine compares them;
// kNoOrder for anything but two numbers, and for a float not-a-number,
// which is unordered: only NEq holds for it, which no order can say.
inline int NumberOrder(const Value a, const Value b) {
  if (!IsNumber(a.type) || !IsNumber(b.type)) return kNoOrder;
  if (a.type == ValueType::Float || b.type == ValueType::Float) {
    const float x = FloatOf(a), y = FloatOf(b);
    if (x != x || y != y) return kNoOrder;
    return (x > y) - (x < y);
  }
  const int32_t x = IntOf(a), y = IntOf(b);
  return (x > y) - (x < y);
}
// Where a handler leaves its int path for the others: the values are read
// again from where they lie, so that the int path does not load them whole
// beforehand for paths it rarely takes.
inline void ColdReads() {
#if defined(__GNUC__)
  asm volatile("" ::: "memory");
#endif
}

// Whether a comparison holds for two numbers, floats by IEEE's relations
// (a not-a-number is unordered); the others by their order.
template <Op R>
bool Holds(int c) {
  if constexpr (R == Op::Eq) return c == 0;
  if constexpr (R == Op::NEq) return c != 0;
  if constexpr (R == Op::LT) return c < 0;
  if constexpr (R == Op::LTE) return c <= 0;
  if constexpr (R == Op::GT) return c > 0;
  if constexpr (R == Op::GTE) return c >= 0;
}
template <Op R>
bool FloatHolds(float a, float b) {
  if constexpr (R == Op::Eq) return a == b;
  if constexpr (R == Op::NEq) return a != b;
  if constexpr (R == Op::LT) return a < b;
  if constexpr (R == Op::LTE) return a <= b;
  if constexpr (R == Op::GT) return a > b;
  if constexpr (R == Op::GTE) return a >= b;
}

// A number converted in place as ConvertValue converts it, for the targets
// that make no text; false for anything else.
inline bool ConvertNumber(Value& v, ValueType to) {
  switch (v.type) {
    case ValueType::Int:
      if (to == ValueType::Char) v = CharValue(v.AsInt());
      if (to == ValueType::Float) v = FloatValue(static_cast<float>(v.AsInt()));
      return to != ValueType::String;
    case ValueType::Char:
      if (to == ValueType::Int) v = IntValue(v.AsChar());
      if (to == ValueType::Float) v = FloatValue(static_cast<float>(v.AsChar()));
      return to != ValueType::String;
    case ValueType::Float:
      if (to == ValueType::Int) v = IntValue(TruncateToInt(v.AsFloat()));
      if (to == ValueType::Char) v = CharValue(TruncateToInt(v.AsFloat()));
      return to != ValueType::String;
    default:
      return false;
  }
}

// The two values at `pair` (one of them at least a text, neither beyond a
// text) added as the machine adds texts: the number side reads as its text
// as UnifyTypes would make it, the two are joined, and the sum takes the
// left one's place. A left text that nothing but the stack holds (a sum
// being built, `a + b + c`, or `"n = " + n`) grows where it is; its text is
// the same. A number's digits are joined from where they are written and
// never become a text of their own.
void AddTexts(TextStore& texts, Value* pair) {
  const Value l = pair[0], r = pair[1];
  TextHandle sum;
  if (!l.IsString()) {
    NumberUnits room;
    sum = texts.Join(NumberText(l, room), r.payload);
    texts.Free(r.payload);
  } else if (!r.IsString()) {
    NumberUnits room;
    const std::u16string_view tail = NumberText(r, room);
    if (texts.AppendInPlace(l.payload, tail)) return;
    sum = texts.Join(l.payload, tail);
    texts.Free(l.payload);
  } else {
    if (l.payload != r.payload && texts.AppendInPlace(l.payload, texts.View(r.payload))) {
      texts.Free(r.payload);
      return;
    }
    sum = texts.Join(l.payload, r.payload);
    texts.Free(l.payload);
    texts.Free(r.payload);
  }
  pair[0] = StringValue(sum);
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

template <bool kCount, bool kProfile>
bool Vm::FastLoop() {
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

#if ZX_COMPUTED_GOTO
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
#define ZX_LOOP_LABEL(name, where, y) kJump[static_cast<uint8_t>(Fused::name)] = &&fused_##name;
  ZX_LOOPS(ZX_LOOP_LABEL)
#undef ZX_LOOP_LABEL
#else
  void* const* const kJump = nullptr;
#endif
  std::vector<Decoded> decoded = DecodeCode(code, s.codeSize, fastEnd, globals, globalCount,
                                            s.floatTable, s.floatCount, kJump, !kCount);
  if (markCount_ != 0) ApplyMarks(decoded, marks_, code, kJump);
  marksChanged_ = false;
  // ip is the entry of the instruction at pc; the byte offset itself is
  // worked out only where it is seen (a return address, a checked step).
  const Decoded* const entries = decoded.data();
  const Decoded* ip = entries;

  // ---------------------------------------------------------------- the registers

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

  // ---------------------------------------------------------------- moving on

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
  // Control moves (a jump, call or return); a profile counts it as an
  // arrival at `at`, where the instruction it moves to begins.
#define FL_GOTO_COUNTED(target, at)                       \
  do {                                                    \
    CountTransfer();                                      \
    if constexpr (kProfile) counts->Arrive(uint32_t(at)); \
    FL_ENTER(target);                                     \
  } while (0)
#define FL_GOTO(target) FL_GOTO_COUNTED(target, target)
  // A conditional jump not taken: on to the next entry. It counts as a
  // transfer, and the stop is looked at only when the count ended the run.
#define FL_STRAIGHT_ON                                   \
  do {                                                   \
    if constexpr (kProfile) counts->StraightOn(FL_PC()); \
    if (CountTransfer()) [[unlikely]]                    \
      FL_ENTER(FL_PC());                                 \
    FL_NEXT;                                             \
  } while (0)
  // Past one plain instruction: on to the next entry.
#define FL_STEP(name)       \
  do {                      \
    ip += Length(Op::name); \
    FL_NEXT;                \
  } while (0)
  // After something that may have reported a failure (a text made): on,
  // with the stop looked at, as the checked loop looks at it before its
  // next instruction.
#define FL_STEP_CHECKED(name) FL_ENTER(FL_PC() + Length(Op::name))
  // After a builtin or a checked step: on from s.pc.
#define FL_RESUME() FL_ENTER(static_cast<uint32_t>(s.pc))
#define FL_ARG(at) ((at)->operand)
#define FL_ARG_INT(at) static_cast<int32_t>((at)->operand)
#define FL_SLOW goto slow

  // ---------------------------------------------------------------- checks and values

#define FL_NEED_ROOM(n)                \
  if (sp + (n) > pushEnd) [[unlikely]] \
  FL_SLOW
#define FL_NEED_VALUES(n)                      \
  if ((n) > 0 && sp < base + (n)) [[unlikely]] \
  FL_SLOW
  // The frame's slot that the instruction at `at` names, or the checked
  // step when the frame does not hold it (a forged frame pointer, a local
  // beyond the top).
#define FL_LOCAL(var, at)                                                \
  uint64_t var##Index = static_cast<uint64_t>(int64_t{fp} + FL_ARG(at)); \
  if (var##Index >= static_cast<uint64_t>(sp - base)) [[unlikely]]       \
    FL_SLOW;                                                             \
  Value* var = base + var##Index
#define FL_GLOBAL(var, at)         \
  Value* var = (at)->global;       \
  if (var == nullptr) [[unlikely]] \
  FL_SLOW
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
  do {                                                                               \
    Value moved = *--sp;                                                             \
    if (moved.IsString() && !texts.IsLive(moved.payload)) moved.payload = kNullText; \
    FreeValue(texts, *(slot));                                                       \
    FL_COPY(*(slot), moved);                                                         \
  } while (0)
  // A copy of a value for a new holder: a shared text, or the checked step
  // when only a copy of the text would do.
#define FL_SHARE(v)                                                \
  if ((v).IsString() && !texts.TryShare((v).payload)) [[unlikely]] \
  FL_SLOW

  // Counting: every plain handler counts its instruction when it starts,
  // and the checked step takes back the count of a handler that handed its
  // instruction over.
#define FL_COUNT \
  if constexpr (kCount) ++steps.fast

#if ZX_COMPUTED_GOTO
  // Each handler dispatches the next instruction itself: one indirect jump
  // per instruction, predicted from where it stands.
#define FL_NEXT goto*(ip->handler)
  // A fused run that cannot run whole: its first instruction, plainly.
#define FL_FALLBACK goto* kJump[code[FL_PC()]]
#define FL_FALLBACK_TO(label) goto label
#define FL_CASE(name) fast_##name : FL_COUNT;
#define FL_FUSED_CASE(name) fused_##name:
#define FL_DEFAULT \
  fast_slow:       \
  FL_COUNT;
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
#define FL_CASE(name)                  \
  case static_cast<uint8_t>(Op::name): \
    FL_COUNT;
#define FL_FUSED_CASE(name) case static_cast<uint8_t>(Fused::name):
#define FL_DEFAULT \
  default:         \
    FL_COUNT;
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

  // ---------------------------------------------------------------- constants

  FL_CASE(CInt) {
    FL_NEED_ROOM(Pushes(Op::CInt));
    FL_COPY(*sp++, ip->constant);
    FL_STEP(CInt);
  }
  FL_CASE(CChar) {
    FL_NEED_ROOM(Pushes(Op::CChar));
    FL_COPY(*sp++, ip->constant);
    FL_STEP(CChar);
  }
  FL_CASE(CFloat) {
    FL_NEED_ROOM(Pushes(Op::CFloat));
    FL_COPY(*sp++, ip->constant);
    FL_STEP(CFloat);
  }
  // A string constant: a new text of its characters up to its zero (or the
  // table's end), as the checked loop makes it; a failure to make it ends
  // the run, which the next step sees.
  FL_CASE(CString) {
    const uint32_t index = FL_ARG(ip);
    if (index >= s.stringUnits) FL_SLOW;
    FL_NEED_ROOM(Pushes(Op::CString));
    const char16_t* start = s.stringTable + index;
    size_t length = 0;
    while (index + length < s.stringUnits && start[length]) ++length;
    FL_STORE();
    *sp++ = StringValue(DupString(std::u16string_view(start, length)));
    FL_STEP_CHECKED(CString);
  }

  // ---------------------------------------------------------------- variables

  // A variable pushed, or the top stored in it (and left there). The top is
  // shared before the slot is freed: a local's slot may be the top itself.
#define FL_GET(name, WHERE)         \
  {                                 \
    WHERE(slot, ip);                \
    FL_NEED_ROOM(Pushes(Op::name)); \
    Value v = *slot;                \
    FL_SHARE(v);                    \
    FL_COPY(*sp++, v);              \
    FL_STEP(name);                  \
  }
#define FL_SET(name, WHERE)         \
  {                                 \
    WHERE(slot, ip);                \
    FL_NEED_VALUES(Pops(Op::name)); \
    Value v = sp[-1];               \
    FL_SHARE(v);                    \
    FreeValue(texts, *slot);        \
    FL_COPY(*slot, v);              \
    FL_STEP(name);                  \
  }
  FL_CASE(GetG) FL_GET(GetG, FL_GLOBAL);
  FL_CASE(GetL) FL_GET(GetL, FL_LOCAL);
  FL_CASE(SetG) FL_SET(SetG, FL_GLOBAL);
  FL_CASE(SetL) FL_SET(SetL, FL_LOCAL);
#undef FL_GET
#undef FL_SET

  // ---------------------------------------------------------------- steps

  // Increment and decrement of an int or char; the "A" forms push the value
  // after the step, the "B" forms before.
#define FL_INCREMENT(name, WHERE, delta, after)                                 \
  {                                                                             \
    WHERE(slot, ip);                                                            \
    if (slot->type != ValueType::Int && slot->type != ValueType::Char) FL_SLOW; \
    FL_NEED_ROOM(Pushes(Op::name));                                             \
    const uint32_t before = slot->payload;                                      \
    if (slot->type == ValueType::Int)                                           \
      slot->payload += static_cast<uint32_t>(delta);                            \
    else                                                                        \
      slot->payload = (slot->payload + (delta)) & 0xFF;                         \
    *sp++ = {slot->type, (after) ? slot->payload : before};                     \
    FL_STEP(name);                                                              \
  }
  FL_CASE(IncGA) FL_INCREMENT(IncGA, FL_GLOBAL, 1, true);
  FL_CASE(DecGA) FL_INCREMENT(DecGA, FL_GLOBAL, -1, true);
  FL_CASE(IncGB) FL_INCREMENT(IncGB, FL_GLOBAL, 1, false);
  FL_CASE(DecGB) FL_INCREMENT(DecGB, FL_GLOBAL, -1, false);
  FL_CASE(IncLA) FL_INCREMENT(IncLA, FL_LOCAL, 1, true);
  FL_CASE(DecLA) FL_INCREMENT(DecLA, FL_LOCAL, -1, true);
  FL_CASE(IncLB) FL_INCREMENT(IncLB, FL_LOCAL, 1, false);
  FL_CASE(DecLB) FL_INCREMENT(DecLB, FL_LOCAL, -1, false);
#undef FL_INCREMENT

  // ---------------------------------------------------------------- arithmetic

  // The two values on top combined in place: two ints first, then any two
  // numbers as they unify, then (Add) texts joined with texts or numbers.
  // A float remainder and a text in the others are the checked loop's
  // errors.
#define FL_ARITH(name)                                                                      \
  {                                                                                         \
    FL_NEED_VALUES(Pops(Op::name));                                                         \
    Value& l = sp[-2];                                                                      \
    const Value r = sp[-1];                                                                 \
    if (BothInts(l.type, r.type)) [[likely]] {                                              \
      l = IntValue(IntOp<Arith::name>(l.AsInt(), r.AsInt()));                               \
    } else if (const Value v = NumberArith<Arith::name>(l, r); v.type != ValueType::Void) { \
      l = v;                                                                                \
    } else if (Arith::name == Arith::Add && (l.IsString() || r.IsString()) &&               \
               (l.IsString() || IsNumber(l.type)) && (r.IsString() || IsNumber(r.type))) {  \
      AddTexts(texts, sp - 2);                                                              \
    } else {                                                                                \
      FL_SLOW;                                                                              \
    }                                                                                       \
    --sp;                                                                                   \
    FL_STEP(name);                                                                          \
  }
  FL_CASE(Add) FL_ARITH(Add);
  FL_CASE(Sub) FL_ARITH(Sub);
  FL_CASE(Mult) FL_ARITH(Mult);
  FL_CASE(Div) FL_ARITH(Div);
  FL_CASE(Mod) FL_ARITH(Mod);
#undef FL_ARITH

  // A number negated in its type; a text is the checked loop's error, and
  // a value of no arithmetic (read as an int) is left to it too.
  FL_CASE(Neg) {
    FL_NEED_VALUES(Pops(Op::Neg));
    Value& v = sp[-1];
    if (v.type == ValueType::Int)
      v = IntValue(IntOp<Arith::Sub>(0, v.AsInt()));
    else if (v.type == ValueType::Char)
      v = CharValue(-v.AsChar());
    else if (v.type == ValueType::Float)
      v = FloatValue(0.0f - v.AsFloat());
    else
      FL_SLOW;
    FL_STEP(Neg);
  }

  // ---------------------------------------------------------------- truth

  // Every value has a truth (TruthValue, which frees a text); an int's is
  // read at once.
#define FL_TRUTH(v) \
  if ((v).type != ValueType::Int) TruthValue(texts, v)
  FL_CASE(Not) {
    FL_NEED_VALUES(Pops(Op::Not));
    Value v = sp[-1];
    FL_TRUTH(v);
    sp[-1] = IntValue(v.payload == 0 ? 1 : 0);
    FL_STEP(Not);
  }
#define FL_LOGIC(name, relation)                                            \
  {                                                                         \
    FL_NEED_VALUES(Pops(Op::name));                                         \
    Value l = sp[-2], r = sp[-1];                                           \
    FL_TRUTH(l);                                                            \
    FL_TRUTH(r);                                                            \
    sp[-2] = IntValue(((l.payload != 0) relation(r.payload != 0)) ? 1 : 0); \
    --sp;                                                                   \
    FL_STEP(name);                                                          \
  }
  FL_CASE(And) FL_LOGIC(And, &&);
  FL_CASE(Or) FL_LOGIC(Or, ||);
#undef FL_LOGIC

  // ---------------------------------------------------------------- comparison

  // The order c (-1, 0, 1) of the two values on top: two numbers, or two
  // texts, or a text and a number made a text, compared and freed as the
  // plain comparison frees them; anything else goes to `otherwise`.
#define FL_ORDER_OF_TOP_TWO(c, otherwise)                                              \
  int c;                                                                               \
  if (BothInts(sp[-2].type, sp[-1].type)) [[likely]] {                                 \
    const int32_t left = sp[-2].AsInt(), right = sp[-1].AsInt();                       \
    c = (left > right) - (left < right);                                               \
  } else if ((c = NumberOrder(sp[-2], sp[-1])) != kNoOrder) {                          \
  } else if ((sp[-2].type == ValueType::String || sp[-1].type == ValueType::String) && \
             IsNumberOrText(sp[-2].type) && IsNumberOrText(sp[-1].type)) {             \
    Value l = sp[-2], r = sp[-1];                                                      \
    UnifyTypes(texts, l, r);                                                           \
    c = CompareValues(texts, l, r);                                                    \
    FreeValue(texts, l);                                                               \
    FreeValue(texts, r);                                                               \
  } else {                                                                             \
    otherwise;                                                                         \
  }
  // A comparison whose result is pushed: a float pair by IEEE's relations
  // (not-a-number included), any other pair by its order.
#define FL_COMPARE(name)                                                        \
  {                                                                             \
    FL_NEED_VALUES(Pops(Op::name));                                             \
    bool holds;                                                                 \
    if ((sp[-2].type == ValueType::Float || sp[-1].type == ValueType::Float) && \
        IsNumber(sp[-2].type) && IsNumber(sp[-1].type)) {                       \
      holds = FloatHolds<Op::name>(FloatOf(sp[-2]), FloatOf(sp[-1]));           \
    } else {                                                                    \
      FL_ORDER_OF_TOP_TWO(c, FL_SLOW);                                          \
      holds = Holds<Op::name>(c);                                               \
    }                                                                           \
    sp[-2] = IntValue(holds ? 1 : 0);                                           \
    --sp;                                                                       \
    FL_STEP(name);                                                              \
  }
  FL_CASE(Eq) FL_COMPARE(Eq);
  FL_CASE(NEq) FL_COMPARE(NEq);
  FL_CASE(LT) FL_COMPARE(LT);
  FL_CASE(LTE) FL_COMPARE(LTE);
  FL_CASE(GT) FL_COMPARE(GT);
  FL_CASE(GTE) FL_COMPARE(GTE);
#undef FL_COMPARE

  // ---------------------------------------------------------------- jumps and calls

  FL_CASE(Jmp) {
    FL_GOTO(FL_ARG(ip));
  }
  // A conditional jump on an int; straight on, there is no stop check, as
  // for any instruction that does not move control (the run from here is
  // bounded).
#define FL_JUMP_IF(name, relation)                   \
  {                                                  \
    FL_NEED_VALUES(Pops(Op::name));                  \
    if (sp[-1].type != ValueType::Int) FL_SLOW;      \
    --sp;                                            \
    if (sp->payload relation 0) FL_GOTO(FL_ARG(ip)); \
    ip += Length(Op::name);                          \
    FL_STRAIGHT_ON;                                  \
  }
  FL_CASE(JmpZ) FL_JUMP_IF(JmpZ, ==);
  FL_CASE(JmpNZ) FL_JUMP_IF(JmpNZ, !=);
#undef FL_JUMP_IF
  FL_CASE(Call) {
    FL_NEED_ROOM(Pushes(Op::Call));
    *sp++ = {ValueType::ReturnAddress, ip->returnAddress};
    FL_GOTO(FL_ARG(ip));
  }
  FL_CASE(Ret) {
    const uint32_t count = FL_ARG(ip);
    FL_NEED_VALUES(int64_t{count} + 1);
    const uint32_t address = (--sp)->Bits();
    for (uint32_t i = 0; i < count; ++i) FreeValue(texts, *--sp);
    FL_COPY(*sp++, s.returnValue);
    s.returnValue = VoidValue();
    FL_GOTO(address);
  }
  FL_CASE(SetRet) {
    FL_NEED_VALUES(Pops(Op::SetRet));
    FreeValue(texts, s.returnValue);
    --sp;
    FL_COPY(s.returnValue, *sp);
    FL_STEP(SetRet);
  }
  FL_CASE(SetRet0) {
    FreeValue(texts, s.returnValue);
    s.returnValue = IntValue(0);
    FL_STEP(SetRet0);
  }
  FL_CASE(Pop) {
    FL_NEED_VALUES(Pops(Op::Pop));
    FreeValue(texts, *--sp);
    FL_STEP(Pop);
  }
  FL_CASE(PopN) {
    const uint32_t count = FL_ARG(ip);
    FL_NEED_VALUES(int64_t{count});
    for (uint32_t i = 0; i < count; ++i) FreeValue(texts, *--sp);
    FL_STEP(PopN);
  }
  FL_CASE(Link) {
    FL_NEED_ROOM(Pushes(Op::Link));
    const uint32_t count = FL_ARG(ip);
    *sp++ = {ValueType::FrameLink, static_cast<uint32_t>(fp)};
    fp = static_cast<int32_t>(int64_t{sp - base} - count - 2);
    FL_STEP(Link);
  }
  FL_CASE(UnLink) {
    FL_NEED_VALUES(Pops(Op::UnLink));
    fp = static_cast<int32_t>((--sp)->Bits());
    FL_STEP(UnLink);
  }
  FL_CASE(SwapTEXT) {
    FL_NEED_VALUES(Pops(Op::SwapTEXT));
    std::swap(sp[-1], sp[-2]);
    FL_STEP(SwapTEXT);
  }

  // ---------------------------------------------------------------- builtins

  FL_CASE(CallBI) {
    const uint32_t row = FL_ARG(ip);
    // A plain form reads its arguments where they lie and sees nothing
    // else of the machine but the texts (a text it fails to make shows the
    // heap's box and is null), so the registers stay where they are; the
    // return slot is emptied and the arguments freed as after any builtin.
    if (const PlainBuiltin plainForm = plain_[row]) {
      const uint32_t count = static_cast<uint32_t>(kBuiltins[row].argCount);
      if (sp >= base + count) [[likely]] {
        FreeValue(texts, s.returnValue);
        s.returnValue = VoidValue();
        Value* const arguments = sp - count;
        [[maybe_unused]] const bool timed = kProfile && counts->SamplePlain();
        [[maybe_unused]] const auto started =
            timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
        const Value result = plainForm(texts, arguments);
        if constexpr (kProfile)
          if (timed)
            counts->BuiltinTime(FL_PC(), NanosecondsSince(started) * ExecCounts::kPlainSampleEvery);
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
    const uint32_t next = ip->returnAddress;
    SettleStack();
    [[maybe_unused]] const auto started =
        kProfile ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    const BuiltinOutcome outcome = InvokeBuiltin(row);
    if constexpr (kProfile) counts->BuiltinTime(FL_PC(), NanosecondsSince(started));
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

  // ---------------------------------------------------------------- conversions

  // A number to a number in place; to a text (and a text to anything) as
  // ConvertValue makes it, which sees only the texts (a text it fails to
  // make shows the heap's box and is null).
#define FL_CONVERT(name, to)                                               \
  {                                                                        \
    FL_NEED_VALUES(Pops(Op::name));                                        \
    if (sp[-1].type == (to) || ConvertNumber(sp[-1], (to))) FL_STEP(name); \
    ConvertValue(texts, sp[-1], (to));                                     \
    FL_STEP(name);                                                         \
  }
  FL_CASE(vmToInt) FL_CONVERT(vmToInt, ValueType::Int);
  FL_CASE(ToChar) FL_CONVERT(ToChar, ValueType::Char);
  FL_CASE(ToFloat) FL_CONVERT(ToFloat, ValueType::Float);
  FL_CASE(ToString) FL_CONVERT(ToString, ValueType::String);
#undef FL_CONVERT

  // ---------------------------------------------------------------- arrays

  // Array and the variable instruction after it, with the int index on top:
  // the element read in place of the index, or the value below the index
  // stored in it (and left on the stack, as Set leaves it). A local element
  // lies below the index.
#define FL_ARRAY_ELEMENT_G(slot)                                  \
  uint64_t slot##Index = FL_ARG(ip + Length(Op::Array)) + offset; \
  if (slot##Index >= globalCount) [[unlikely]]                    \
    FL_SLOW;                                                      \
  Value* slot = globals + slot##Index
#define FL_ARRAY_ELEMENT_L(slot)                                                    \
  uint64_t slot##Index =                                                            \
      static_cast<uint64_t>(int64_t{fp} + FL_ARG(ip + Length(Op::Array)) + offset); \
  if (slot##Index >= static_cast<uint64_t>(sp - 1 - base)) [[unlikely]]             \
    FL_SLOW;                                                                        \
  Value* slot = base + slot##Index
#define FL_ARRAY_INDEX()                          \
  FL_NEED_VALUES(Pops(Op::Array));                \
  if (sp[-1].type != ValueType::Int) [[unlikely]] \
    FL_SLOW;                                      \
  const int64_t offset = std::max(sp[-1].AsInt(), 0)
#define FL_ARRAY_GET(where, variable)               \
  {                                                 \
    FL_ARRAY_INDEX();                               \
    FL_ARRAY_ELEMENT_##where(slot);                 \
    Value v = *slot;                                \
    FL_SHARE(v);                                    \
    FL_COPY(sp[-1], v);                             \
    ip += Length(Op::Array) + Length(Op::variable); \
    FL_NEXT;                                        \
  }
#define FL_ARRAY_SET(where, variable)                     \
  {                                                       \
    FL_NEED_VALUES(Pops(Op::Array) + Pops(Op::variable)); \
    FL_ARRAY_INDEX();                                     \
    FL_ARRAY_ELEMENT_##where(slot);                       \
    Value v = sp[-2];                                     \
    FL_SHARE(v);                                          \
    FreeValue(texts, *slot);                              \
    FL_COPY(*slot, v);                                    \
    --sp;                                                 \
    ip += Length(Op::Array) + Length(Op::variable);       \
    FL_NEXT;                                              \
  }
  FL_CASE(Array) {
    // Most pairs are fused runs (ArrayTop); an int index for the variable
    // instruction that follows is the way arrays are read and written, and
    // anything else is the checked loop's.
    // The variable instruction must be whole (its entry says so).
    const Decoded* const variable = ip + Length(Op::Array);
    if (DispatchNumber(variable->entry) == kNotAnInstruction) FL_SLOW;
    switch (static_cast<Op>(code[FL_PC() + Length(Op::Array)])) {
      case Op::GetG:
        FL_ARRAY_GET(G, GetG);
      case Op::SetG:
        FL_ARRAY_SET(G, SetG);
      case Op::GetL:
        FL_ARRAY_GET(L, GetL);
      case Op::SetL:
        FL_ARRAY_SET(L, SetL);
      default:
        FL_SLOW;
    }
  }

  // ---------------------------------------------------------------- the checked loop's

  FL_CASE(Halt) FL_SLOW;

  // ---------------------------------------------------------------- fused runs
  //
  // The runs of fusion.h, one section a family. Each handler checks
  // everything its run needs before it changes anything; otherwise it
  // hands the run's first instruction to its plain handler
  // (FL_FALLBACK), which runs the instructions one by one. `kRun` is the
  // run being handled: the offsets of its instructions, its length and
  // the stack it needs come from its row of the table.

#define FL_AT(k) (ip + RunOffset(kRun, (k)))
#define FL_PAST_RUN() ip += RunLength(kRun)
#define FL_ROOM_OR_FALLBACK(n)                    \
  if ((n) > 0 && sp + (n) > pushEnd) [[unlikely]] \
  FL_FALLBACK
#define FL_VALUES_OR_FALLBACK(n)               \
  if ((n) > 0 && sp < base + (n)) [[unlikely]] \
  FL_FALLBACK
  // The stack the run's plain steps would check: the values it takes and
  // the room it needs.
#define FL_RUN_STACK()                   \
  FL_VALUES_OR_FALLBACK(RunTakes(kRun)); \
  FL_ROOM_OR_FALLBACK(RunRoom(kRun))

  // -- operand sources: a global (G), a local (L) or an int constant (K)

  // The slot of a G or L operand at `at`; a local must lie below `bound`.
  // The globals of a fused run were checked when it was chosen.
#define FL_SLOT_G(var, at, bound) Value* var = (at)->global
#define FL_SLOT_L(var, at, bound)                                        \
  uint64_t var##Index = static_cast<uint64_t>(int64_t{fp} + FL_ARG(at)); \
  if (var##Index >= static_cast<uint64_t>(bound)) [[unlikely]]           \
    FL_FALLBACK;                                                         \
  Value* var = base + var##Index
  // An int source: a variable holding an int, or a constant.
#define FL_INT_G(var, at, bound)                      \
  FL_SLOT_G(var##Slot, at, bound);                    \
  if (var##Slot->type != ValueType::Int) [[unlikely]] \
    FL_FALLBACK;                                      \
  const int32_t var = var##Slot->AsInt()
#define FL_INT_L(var, at, bound)                      \
  FL_SLOT_L(var##Slot, at, bound);                    \
  if (var##Slot->type != ValueType::Int) [[unlikely]] \
    FL_FALLBACK;                                      \
  const int32_t var = var##Slot->AsInt()
#define FL_INT_K(var, at, bound) const int32_t var = FL_ARG_INT(at)
  // A source's value as it stands, not shared: it is only read, where it
  // lies (a variable's slot, a constant's entry): half by half on the int
  // path, and by the other paths after ColdReads().
#define FL_VALUE_G(var, at, bound) \
  FL_SLOT_G(var##Slot, at, bound); \
  const Value& var = *var##Slot
#define FL_VALUE_L(var, at, bound) \
  FL_SLOT_L(var##Slot, at, bound); \
  const Value& var = *var##Slot
#define FL_VALUE_K(var, at, bound)          \
  const KnownConstant<ValueType::Int> var { \
    at                                      \
  }
#define FL_VALUE_F(var, at, bound)            \
  const KnownConstant<ValueType::Float> var { \
    at                                        \
  }

  // -- branches: the conditional jump after the run's comparison, on its
  // outcome c (-1, 0, 1); which outcomes jump, and where to, are in the
  // run's map entry.

#define FL_BRANCH_ON(c)                                      \
  do {                                                       \
    const DispatchEntry entry = ip->entry;                   \
    if (BranchTaken(entry, c)) FL_GOTO(BranchTarget(entry)); \
    FL_PAST_RUN();                                           \
    FL_STRAIGHT_ON;                                          \
  } while (0)
#define FL_COMPARE_AND_BRANCH(a, b)          \
  do {                                       \
    const int c = ((a) > (b)) - ((a) < (b)); \
    FL_BRANCH_ON(c);                         \
  } while (0)

  // -- arrays: element `offset` of the array whose first slot is the
  // operand at `at`.

#define FL_ELEMENT_G(var, at, offset, bound)             \
  uint64_t var##Index = uint64_t{FL_ARG(at)} + (offset); \
  if (var##Index >= globalCount) [[unlikely]]            \
    FL_FALLBACK;                                         \
  Value* var = globals + var##Index
#define FL_ELEMENT_L(var, at, offset, bound)                                        \
  uint64_t var##Index = static_cast<uint64_t>(int64_t{fp} + FL_ARG(at) + (offset)); \
  if (var##Index >= static_cast<uint64_t>(bound)) [[unlikely]]                      \
    FL_FALLBACK;                                                                    \
  Value* var = base + var##Index

  // ArrayLoad: x Array Get, the element at index x pushed (a negative
  // index reads the first element, as Array makes it).
#define FL_FAMILY_ArrayLoad(x, where)                                  \
  {                                                                    \
    FL_RUN_STACK();                                                    \
    FL_INT_##x(index, FL_AT(0), sp - base);                            \
    FL_ELEMENT_##where(slot, FL_AT(2), std::max(index, 0), sp - base); \
    Value v = *slot;                                                   \
    if (v.IsString() && !texts.TryShare(v.payload)) [[unlikely]]       \
      FL_FALLBACK;                                                     \
    FL_COPY(*sp++, v);                                                 \
    FL_PAST_RUN();                                                     \
    FL_NEXT;                                                           \
  }
  // ArrayStorePop: x Array Set Pop, the top stored at index x and dropped
  // (a local other than the top itself).
#define FL_FAMILY_ArrayStorePop(x, where)                                  \
  {                                                                        \
    FL_RUN_STACK();                                                        \
    FL_INT_##x(index, FL_AT(0), sp - base);                                \
    FL_ELEMENT_##where(slot, FL_AT(2), std::max(index, 0), sp - 1 - base); \
    FL_MOVE_TOP_INTO(slot);                                                \
    FL_PAST_RUN();                                                         \
    FL_NEXT;                                                               \
  }
  // ArrayStoreConst: K x Array Set Pop, an int constant stored at index x
  // (`a[i] = 0`). The element must lie below the stack's top, where the
  // plain steps find it before they push.
#define FL_FAMILY_ArrayStoreConst(x, where)                            \
  {                                                                    \
    FL_RUN_STACK();                                                    \
    FL_INT_##x(index, FL_AT(1), sp - base);                            \
    FL_ELEMENT_##where(slot, FL_AT(3), std::max(index, 0), sp - base); \
    FreeValue(texts, *slot);                                           \
    FL_COPY(*slot, IntValue(FL_ARG_INT(FL_AT(0))));                    \
    FL_PAST_RUN();                                                     \
    FL_NEXT;                                                           \
  }

  // -- Append: GetG s, y, Add, SetG s, Pop, y appended to the text of s
  // where it lies, when s alone holds it; the text the plain steps would
  // make is the same. The tail: a string constant, or a variable's text
  // (not the target's own) or int.

#define FL_TAIL_S(tail, shorter)                                                        \
  const uint32_t tailIndex = FL_ARG(FL_AT(1));                                          \
  if (tailIndex >= s.stringUnits) [[unlikely]]                                          \
    FL_FALLBACK_TO(shorter);                                                            \
  const char16_t* tailStart = s.stringTable + tailIndex;                                \
  size_t tailLength = 0;                                                                \
  while (tailIndex + tailLength < s.stringUnits && tailStart[tailLength]) ++tailLength; \
  const std::u16string_view tail(tailStart, tailLength)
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
  FL_SLOT_G(y, FL_AT(1), 0);     \
  FL_TAIL_VARIABLE(tail, y, shorter)
#define FL_TAIL_L(tail, shorter)     \
  FL_SLOT_L(y, FL_AT(1), sp - base); \
  FL_TAIL_VARIABLE(tail, y, shorter)
#define FL_FAMILY_Append(y, shorter)                                        \
  {                                                                         \
    FL_RUN_STACK();                                                         \
    Value* slot = FL_AT(0)->global;                                         \
    if (FL_AT(3)->global != slot) [[unlikely]]                              \
      FL_FALLBACK_TO(shorter);                                              \
    if (slot->type != ValueType::String) FL_FALLBACK_TO(shorter);           \
    FL_TAIL_##y(tail, shorter);                                             \
    if (!texts.AppendInPlace(slot->payload, tail)) FL_FALLBACK_TO(shorter); \
    FL_PAST_RUN();                                                          \
    FL_NEXT;                                                                \
  }

  // -- arithmetic on sources: two numbers of any kinds meet as the plain
  // handlers make them meet (two ints first); a text, a float remainder or
  // anything else falls back to the plain steps, which take every pair.

  // result = a op b, or the fallback before anything changed.
#define FL_NUMBER_OP(result, a, b, operation)                                     \
  Value result;                                                                   \
  if (BothInts((a).type, (b).type)) [[likely]] {                                  \
    result = IntValue(IntOp<Arith::operation>((a).AsInt(), (b).AsInt()));         \
  } else if (Arith::operation != Arith::Mod && (a).type == ValueType::Float &&    \
             (b).type == ValueType::Float) {                                      \
    result = FloatValue(FloatOp<Arith::operation>((a).AsFloat(), (b).AsFloat())); \
  } else {                                                                        \
    ColdReads();                                                                  \
    result = NumberArith<Arith::operation>((a), (b));                             \
    if (result.type == ValueType::Void) [[unlikely]]                              \
      FL_FALLBACK;                                                                \
  }
  // A number stored into a variable: the old value is freed after the
  // store, so that the number need not be kept across the freeing.
#define FL_STORE_NUMBER(target, number) \
  do {                                  \
    const Value replaced = *(target);   \
    *(target) = (number);               \
    FreeValue(texts, replaced);         \
  } while (0)
  // Assign: x y op SetG z Pop, z = x op y, nothing left on the stack.
#define FL_FAMILY_Assign(x, y, operation)  \
  {                                        \
    FL_RUN_STACK();                        \
    FL_VALUE_##x(a, FL_AT(0), sp - base);  \
    FL_VALUE_##y(b, FL_AT(1), sp - base);  \
    FL_NUMBER_OP(result, a, b, operation); \
    Value* target = FL_AT(3)->global;      \
    FL_STORE_NUMBER(target, result);       \
    FL_PAST_RUN();                         \
    FL_NEXT;                               \
  }
  // TopAssign: y op SetG z Pop, z = top op y, the top (a number) dropped.
#define FL_FAMILY_TopAssign(y, operation)       \
  {                                             \
    FL_RUN_STACK();                             \
    FL_VALUE_##y(b, FL_AT(0), sp - base);       \
    FL_NUMBER_OP(result, sp[-1], b, operation); \
    Value* target = FL_AT(2)->global;           \
    --sp;                                       \
    FL_STORE_NUMBER(target, result);            \
    FL_PAST_RUN();                              \
    FL_NEXT;                                    \
  }
  // Top2Assign: op SetG z Pop, z = the two on top combined (numbers; the
  // sum of texts is the plain Add's).
#define FL_FAMILY_Top2Assign(operation)              \
  {                                                  \
    FL_RUN_STACK();                                  \
    FL_NUMBER_OP(result, sp[-2], sp[-1], operation); \
    Value* target = FL_AT(1)->global;                \
    sp -= 2;                                         \
    FL_STORE_NUMBER(target, result);                 \
    FL_PAST_RUN();                                   \
    FL_NEXT;                                         \
  }
  // Push2: x y op, the result pushed.
#define FL_FAMILY_Push2(x, y, operation)   \
  {                                        \
    FL_RUN_STACK();                        \
    FL_VALUE_##x(a, FL_AT(0), sp - base);  \
    FL_VALUE_##y(b, FL_AT(1), sp - base);  \
    FL_NUMBER_OP(result, a, b, operation); \
    *sp++ = result;                        \
    FL_PAST_RUN();                         \
    FL_NEXT;                               \
  }
  // Top: y op, the top combined with y in place.
#define FL_FAMILY_Top(y, operation)             \
  {                                             \
    FL_RUN_STACK();                             \
    FL_VALUE_##y(b, FL_AT(0), sp - base);       \
    FL_NUMBER_OP(result, sp[-1], b, operation); \
    sp[-1] = result;                            \
    FL_PAST_RUN();                              \
    FL_NEXT;                                    \
  }

  // -- comparisons and branches

  // The order c of two values read where they lie, nothing shared and
  // nothing freed (the plain steps share both and the comparison frees
  // them again): numbers, or texts that are live or null, compared with
  // one lookup each (for Eq and NEq only as equal or not). Only in a run
  // whose entry holds its relation (BranchEntry).
#define FL_ORDER_OF_PLACED(c, a, b)                                                           \
  int c = 0;                                                                                  \
  if (BothInts((a).type, (b).type)) [[likely]] {                                              \
    c = ((a).AsInt() > (b).AsInt()) - ((a).AsInt() < (b).AsInt());                            \
  } else if ((a).type == ValueType::Float && (b).type == ValueType::Float) {                  \
    if ((c = FloatOrder((a).AsFloat(), (b).AsFloat())) == kNoOrder) [[unlikely]]              \
      FL_FALLBACK;                                                                            \
  } else if ((a).type == ValueType::String && (b).type == ValueType::String) {                \
    if (!(AsksOnlyEquality(ip->entry)                                                         \
              ? texts.EqualLiveOrNull(Value(a).payload, Value(b).payload, c)                  \
              : texts.CompareLiveOrNull(Value(a).payload, Value(b).payload, c))) [[unlikely]] \
      FL_FALLBACK;                                                                            \
  } else if (ColdReads(), (c = NumberOrder((a), (b))) == kNoOrder) [[unlikely]] {             \
    FL_FALLBACK;                                                                              \
  }
  // Branch2: x y compare branch.
#define FL_FAMILY_Branch2(x, y)           \
  {                                       \
    FL_RUN_STACK();                       \
    FL_VALUE_##x(a, FL_AT(0), sp - base); \
    FL_VALUE_##y(b, FL_AT(1), sp - base); \
    FL_ORDER_OF_PLACED(c, a, b);          \
    FL_BRANCH_ON(c);                      \
  }
  // Compare2: x y compare, its truth pushed as the plain comparison pushes
  // it (a float not-a-number falls back: its relations are IEEE's).
#define FL_FAMILY_Compare2(x, y)                         \
  {                                                      \
    FL_RUN_STACK();                                      \
    FL_VALUE_##x(a, FL_AT(0), sp - base);                \
    FL_VALUE_##y(b, FL_AT(1), sp - base);                \
    FL_ORDER_OF_PLACED(c, a, b);                         \
    *sp++ = IntValue(BranchTaken(ip->entry, c) ? 1 : 0); \
    FL_PAST_RUN();                                       \
    FL_NEXT;                                             \
  }
  // Branch1: y compare branch, the top against y; a text on top is freed,
  // as the plain comparison frees it.
#define FL_FAMILY_Branch1(y)                           \
  {                                                    \
    FL_RUN_STACK();                                    \
    FL_VALUE_##y(b, FL_AT(0), sp - base);              \
    FL_ORDER_OF_PLACED(c, sp[-1], b);                  \
    if (sp[-1].IsString()) texts.Free(sp[-1].payload); \
    --sp;                                              \
    FL_BRANCH_ON(c);                                   \
  }
  // ArrayBranch: Array x y compare branch, with the int index on top:
  // element x compared with y where both lie, the index dropped. A local y
  // must lie below the index (the plain steps would find the element in
  // its place).
#define FL_FAMILY_ArrayBranch(where, y)                                             \
  {                                                                                 \
    FL_RUN_STACK();                                                                 \
    if (sp[-1].type != ValueType::Int) [[unlikely]]                                 \
      FL_FALLBACK;                                                                  \
    FL_ELEMENT_##where(slot, FL_AT(1), std::max(sp[-1].AsInt(), 0), sp - 1 - base); \
    const Value& x = *slot;                                                         \
    FL_VALUE_##y(b, FL_AT(2), sp - 1 - base);                                       \
    FL_ORDER_OF_PLACED(c, x, b);                                                    \
    --sp;                                                                           \
    FL_BRANCH_ON(c);                                                                \
  }
  // IndexBranch: x Array GetG y compare branch, an element of a global
  // array at the index x compared with y where both lie (`if (a[i] ==
  // key)`). A local y must lie below the run's start (the plain steps
  // would find the element there).
#define FL_FAMILY_IndexBranch(x, y)                              \
  {                                                              \
    FL_RUN_STACK();                                              \
    FL_INT_##x(index, FL_AT(0), sp - base);                      \
    FL_ELEMENT_G(slot, FL_AT(2), std::max(index, 0), sp - base); \
    const Value& element = *slot;                                \
    FL_VALUE_##y(b, FL_AT(3), sp - base);                        \
    FL_ORDER_OF_PLACED(c, element, b);                           \
    FL_BRANCH_ON(c);                                             \
  }
  // Branch0: compare branch on the two values on top, numbers or texts
  // (both freed, as the plain comparison frees them).
#define FL_FAMILY_Branch0()              \
  {                                      \
    FL_RUN_STACK();                      \
    FL_ORDER_OF_TOP_TWO(c, FL_FALLBACK); \
    sp -= 2;                             \
    FL_BRANCH_ON(c);                     \
  }
  // LogicBranch: And or Or, then a branch on its truth (`if (a || b)`),
  // every value's truth taken as the plain And and Or take it.
#define FL_FAMILY_LogicBranch(relation)                                \
  {                                                                    \
    FL_RUN_STACK();                                                    \
    Value l = sp[-2], r = sp[-1];                                      \
    if (!BothInts(l.type, r.type)) [[unlikely]] {                      \
      FL_TRUTH(l);                                                     \
      FL_TRUTH(r);                                                     \
    }                                                                  \
    sp -= 2;                                                           \
    FL_BRANCH_ON(((l.payload != 0) relation(r.payload != 0)) ? 1 : 0); \
  }
  // StepBranch: an int variable stepped, then compared with a constant,
  // and a branch.
#define FL_FAMILY_StepBranch(where, delta)                     \
  {                                                            \
    FL_RUN_STACK();                                            \
    FL_SLOT_##where(slot, FL_AT(0), sp - base);                \
    if (slot->type != ValueType::Int) [[unlikely]]             \
      FL_FALLBACK;                                             \
    slot->payload += static_cast<uint32_t>(delta);             \
    const int32_t a = slot->AsInt(), b = FL_ARG_INT(FL_AT(1)); \
    FL_COMPARE_AND_BRANCH(a, b);                               \
  }

  // -- stores and steps whose pushed value is dropped

  // StepPop: an int variable stepped, the pushed value dropped.
#define FL_FAMILY_StepPop(where, delta)            \
  {                                                \
    FL_RUN_STACK();                                \
    FL_SLOT_##where(slot, FL_AT(0), sp - base);    \
    if (slot->type != ValueType::Int) [[unlikely]] \
      FL_FALLBACK;                                 \
    slot->payload += static_cast<uint32_t>(delta); \
    FL_PAST_RUN();                                 \
    FL_NEXT;                                       \
  }
  // StepJump: an int variable stepped (up or down, as the entry says), the
  // pushed value dropped, and a jump: the end of a loop's body (`i++`).
#define FL_FAMILY_StepJump(where)                                 \
  {                                                               \
    FL_RUN_STACK();                                               \
    FL_SLOT_##where(slot, FL_AT(0), sp - base);                   \
    if (slot->type != ValueType::Int) [[unlikely]]                \
      FL_FALLBACK;                                                \
    slot->payload += static_cast<uint32_t>(StepDelta(ip->entry)); \
    FL_GOTO(FL_ARG(FL_AT(2)));                                    \
  }
  // SetPop: Set, then pop, the top stored (a local other than the top
  // itself).
#define FL_FAMILY_SetPop(where)                     \
  {                                                 \
    FL_RUN_STACK();                                 \
    FL_SLOT_##where(slot, FL_AT(0), sp - 1 - base); \
    FL_MOVE_TOP_INTO(slot);                         \
    FL_PAST_RUN();                                  \
    FL_NEXT;                                        \
  }

  // -- returns: UnLink Ret after the result is set, the frame's link and
  // the return address on top, the `count` arguments below them (Ret's
  // operand: these runs take as many values as it says, so they count
  // them themselves). The dropped values are freed before the result and
  // the two on top are read, so that none of those is held across the
  // freeing. Freeing leaves the stack's slots as they were (it drops a
  // holder of a text), so `result` may read any slot; a text it returns
  // must have been shared before.

#define FL_LEAVE_FRAME(count, result)                                        \
  do {                                                                       \
    if (s.returnValue.type != ValueType::Void) [[unlikely]] {                \
      FreeValue(texts, s.returnValue);                                       \
      s.returnValue = VoidValue();                                           \
    }                                                                        \
    Value* const arguments = sp - 2 - (count);                               \
    if ((count) == 1) /* most functions take one argument */                 \
      FreeValue(texts, *arguments);                                          \
    else                                                                     \
      for (uint32_t i = 0; i < (count); ++i) FreeValue(texts, arguments[i]); \
    const Value returned = (result);                                         \
    fp = static_cast<int32_t>(sp[-1].Bits());                                \
    const uint32_t address = sp[-2].Bits();                                  \
    sp = arguments;                                                          \
    FL_COPY(*sp++, returned);                                                \
    FL_GOTO(address);                                                        \
  } while (0)
  // Return: SetRet UnLink Ret, the top returned from the frame.
#define FL_FAMILY_Return()                     \
  {                                            \
    const uint32_t count = FL_ARG(FL_AT(2));   \
    FL_VALUES_OR_FALLBACK(int64_t{count} + 3); \
    --sp;                                      \
    FL_LEAVE_FRAME(count, sp[0]);              \
  }
  // ReturnLocal: GetL SetRet UnLink Ret, a local returned (`return x`).
  // Its text is shared before the arguments are freed, as the plain steps
  // share it when they push it; the slot still holds the same value after
  // the freeing.
#define FL_FAMILY_ReturnLocal()                                          \
  {                                                                      \
    const uint32_t count = FL_ARG(FL_AT(3));                             \
    FL_ROOM_OR_FALLBACK(Pushes(Op::GetL));                               \
    FL_VALUES_OR_FALLBACK(int64_t{count} + 2);                           \
    FL_SLOT_L(slot, FL_AT(0), sp - base);                                \
    if (slot->IsString() && !texts.TryShare(slot->payload)) [[unlikely]] \
      FL_FALLBACK;                                                       \
    FL_LEAVE_FRAME(count, *slot);                                        \
  }
  // ReturnTop: op SetRet UnLink Ret on two numbers (`return a + b`); else
  // the plain op.
#define FL_FAMILY_ReturnTop(operation)                                                      \
  {                                                                                         \
    const uint32_t count = FL_ARG(FL_AT(3));                                                \
    FL_VALUES_OR_FALLBACK(int64_t{count} + 4);                                              \
    if (sp[-2].type != ValueType::Int || sp[-1].type != ValueType::Int) [[unlikely]]        \
      FL_FALLBACK;                                                                          \
    sp -= 2;                                                                                \
    FL_LEAVE_FRAME(count, IntValue(IntOp<Arith::operation>(sp[0].AsInt(), sp[1].AsInt()))); \
  }

  // -- calls into a Link: the return address and the frame's link pushed
  // in one step (room checked), the call at `at` and the Link in `entry`.

#define FL_CALL_LINK(entry, at)                                                       \
  do {                                                                                \
    *sp++ = {ValueType::ReturnAddress, (at)->returnAddress};                          \
    *sp++ = {ValueType::FrameLink, static_cast<uint32_t>(fp)};                        \
    fp = static_cast<int32_t>(int64_t{sp - base} - CallLinkCount(entry) - 2);         \
    FL_GOTO_COUNTED(CallLinkTarget(entry) + Length(Op::Link), CallLinkTarget(entry)); \
  } while (0)
  FL_FUSED_CASE(CallLink) {
    FL_ROOM_OR_FALLBACK(Pushes(Op::Call) + Pushes(Op::Link));
    FL_CALL_LINK(ip->entry, ip);
  }
  // Push1Call: x Call, a variable's value (its text shared, as the plain
  // push shares it) or a constant passed to a Link (`f(x)`).
#define FL_FAMILY_Push1Call(x)                                             \
  {                                                                        \
    FL_ROOM_OR_FALLBACK(RunRoom(kRun) + Pushes(Op::Link));                 \
    FL_VALUE_##x(a, FL_AT(0), sp - base);                                  \
    Value passed = a;                                                      \
    if (passed.IsString() && !texts.TryShare(passed.payload)) [[unlikely]] \
      FL_FALLBACK;                                                         \
    FL_COPY(*sp++, passed);                                                \
    FL_CALL_LINK(ip->entry, FL_AT(1));                                     \
  }
  // Push2Call: x y op Call, the result passed to a Link (which pushes one
  // more, the frame's link).
#define FL_FAMILY_Push2Call(x, y, operation)               \
  {                                                        \
    FL_ROOM_OR_FALLBACK(RunRoom(kRun) + Pushes(Op::Link)); \
    FL_VALUE_##x(a, FL_AT(0), sp - base);                  \
    FL_VALUE_##y(b, FL_AT(1), sp - base);                  \
    FL_NUMBER_OP(result, a, b, operation);                 \
    *sp++ = result;                                        \
    FL_CALL_LINK(ip->entry, FL_AT(3));                     \
  }

  // -- loops: a StepJump whose jump lands on the loop's test of the same
  // variable against y (a Branch2 run), the test made here on ints (else
  // the plain steps). Everything the step, the jump and the test would
  // check is checked before the variable changes, the test's place first:
  // a stop, or a test that is no fast entry, leaves it all to the plain
  // steps. Then the jump and the test's branch count as the plain ones
  // count.
#define FL_LOOP(name, where, y)                                                   \
  FL_FUSED_CASE(name) {                                                           \
    constexpr Fused kStep = LoopStep(Fused::name), kTest = LoopTest(Fused::name); \
    const uint32_t test = FL_ARG(ip + RunOffset(kStep, 2));                       \
    if (test >= fastLimit_.load(std::memory_order_relaxed)) [[unlikely]]          \
      FL_FALLBACK;                                                                \
    FL_ROOM_OR_FALLBACK(std::max(RunRoom(kStep), RunRoom(kTest)));                \
    FL_SLOT_##where(slot, ip, sp - base);                                         \
    if (slot->type != ValueType::Int) [[unlikely]]                                \
      FL_FALLBACK;                                                                \
    const Decoded* const testAt = entries + test;                                 \
    FL_INT_##y(b, testAt + RunOffset(kTest, 1), sp - base);                       \
    slot->payload += static_cast<uint32_t>(StepDelta(ip->entry));                 \
    const int32_t a = slot->AsInt();                                              \
    if constexpr (kProfile) counts->Arrive(test);                                 \
    ip = testAt;                                                                  \
    if (CountTransfer()) [[unlikely]]                                             \
      FL_ENTER(test);                                                             \
    [[maybe_unused]] constexpr Fused kRun = kTest;                                \
    FL_COMPARE_AND_BRANCH(a, b);                                                  \
  }
  ZX_LOOPS(FL_LOOP)

  // -- ArrayTop: Array and its variable instruction, as the plain Array
  // handler does them.
#define FL_FAMILY_ArrayTop(where, action) FL_ARRAY_TOP_##action(where)
#define FL_ARRAY_TOP_GET(where) FL_ARRAY_GET(where, Get##where)
#define FL_ARRAY_TOP_SET(where) FL_ARRAY_SET(where, Set##where)

#define FL_FUSED_HANDLER(family, name, args, pattern)    \
  FL_FUSED_CASE(name) {                                  \
    [[maybe_unused]] constexpr Fused kRun = Fused::name; \
    FL_FAMILY_##family args                              \
  }
  ZX_FUSIONS(FL_FUSED_HANDLER)
#undef FL_FUSED_HANDLER

  FL_DEFAULT FL_SLOW;
  FL_END_DISPATCH

slow:
  // One checked step, with the registers written back; a pending array
  // index keeps the next instruction there too.
  if constexpr (kCount) --steps.fast;
  s.pc = static_cast<int32_t>(FL_PC());
slow_at_pc:
  s.stackTop = static_cast<uint32_t>(sp - base);
  s.framePointer = fp;
  do {
    SettleStack();
    // An observer looks here, and only here: the fast handlers never see it.
    if (observer_ != nullptr) [[unlikely]]
      ObserveStep();
    if (!(kProfile ? CountedStep<false>() : FetchLoop<false, true>())) return false;
    // A sealed stack (a growth failed) is left to the checked loop until it
    // changes size again.
  } while (s.pending >= 0 || s.stackSealed);
  // The observer changed the marks: the caller comes back with the code
  // decoded anew (a decoding that could change under the handlers costs
  // them a register).
  if (marksChanged_) [[unlikely]]
    return true;
  FL_LOAD();
  FL_RESUME();
}

template bool Vm::FastLoop<false>();
template bool Vm::FastLoop<true>();
template bool Vm::FastLoop<false, true>();

}  // namespace zx

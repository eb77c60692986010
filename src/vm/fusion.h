// Superinstructions of the fast loop: short runs of instructions that the
// common programs execute together (read two variables and add, compare
// with a constant and branch, store and pop, ...). They are chosen once per
// run from a copy of the code, the dispatch map: at the start of each such
// run the map holds the fused instruction's number instead of the first
// opcode. The fast loop decodes the operands beside the map; the code
// itself stays as it is, and the checked loop, the disassembler and errors
// see only real instructions.
//
// A fused handler does the whole run or nothing: when a value has another
// type than the common one, a frame does not hold a local, or the stack
// must grow, it hands the first instruction to its plain handler, which
// then runs the instructions one by one. A jump into the middle of a run
// finds the map entry of the instruction it lands on, fused or not, since
// every entry is decided by the bytes from there on alone.
//
// One table below drives both the choice (FuseCode) and the handlers of
// the fast loop.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "vm/opcodes.h"

namespace zx {

// Operand sources of the fused forms: a global (G), a local (L), an int
// constant (K) or a float constant (F), each one instruction that pushes a
// value; S is a string constant.
//
// X(family, name, family arguments, instruction pattern). A pattern lists
// opcodes; `Compare` stands for any of Eq ... GTE, `Branch` for JmpZ or
// JmpNZ, and `StepG` and `StepL` for any increment or decrement of a global
// or a local (the step, up or down, is then in the run's entry).
#define ZX_FUSE_ARITH(X, x, y, ox, oy)                \
  X(Push2, x##y##_Add, (x, y, Add), (ox, oy, Add))    \
  X(Push2, x##y##_Sub, (x, y, Sub), (ox, oy, Sub))    \
  X(Push2, x##y##_Mult, (x, y, Mult), (ox, oy, Mult)) \
  X(Push2, x##y##_Div, (x, y, Div), (ox, oy, Div))    \
  X(Push2, x##y##_Mod, (x, y, Mod), (ox, oy, Mod))
// x op y passed to a function (`f(n - 1)`): the Call's target must be a
// Link, as for CallLink, or the run is not fused.
#define ZX_FUSE_CALL(X, x, y, ox, oy)                             \
  X(Push2Call, x##y##_Add_Call, (x, y, Add), (ox, oy, Add, Call)) \
  X(Push2Call, x##y##_Sub_Call, (x, y, Sub), (ox, oy, Sub, Call))
#define ZX_FUSE_ASSIGN(X, x, y, ox, oy)                            \
  X(Assign, x##y##_Add_Set, (x, y, Add), (ox, oy, Add, SetG, Pop)) \
  X(Assign, x##y##_Sub_Set, (x, y, Sub), (ox, oy, Sub, SetG, Pop)) \
  X(Assign, x##y##_Mult_Set, (x, y, Mult), (ox, oy, Mult, SetG, Pop))
#define ZX_FUSE_TOP_ASSIGN(X, y, oy)                           \
  X(TopAssign, y##_Add_Set, (y, Add), (oy, Add, SetG, Pop))    \
  X(TopAssign, y##_Sub_Set, (y, Sub), (oy, Sub, SetG, Pop))    \
  X(TopAssign, y##_Mult_Set, (y, Mult), (oy, Mult, SetG, Pop)) \
  X(TopAssign, y##_Div_Set, (y, Div), (oy, Div, SetG, Pop))    \
  X(TopAssign, y##_Mod_Set, (y, Mod), (oy, Mod, SetG, Pop))
#define ZX_FUSE_TOP(X, y, oy)             \
  X(Top, y##_Add, (y, Add), (oy, Add))    \
  X(Top, y##_Sub, (y, Sub), (oy, Sub))    \
  X(Top, y##_Mult, (y, Mult), (oy, Mult)) \
  X(Top, y##_Div, (y, Div), (oy, Div))    \
  X(Top, y##_Mod, (y, Mod), (oy, Mod))

// x compare y with its truth pushed (`a < b || c > d`, `f = a == b`);
// after the rows that branch on it.
#define ZX_FUSE_COMPARE(X, x, ox)                        \
  X(Compare2, x##G_Compare, (x, G), (ox, GetG, Compare)) \
  X(Compare2, x##L_Compare, (x, L), (ox, GetL, Compare)) \
  X(Compare2, x##K_Compare, (x, K), (ox, CInt, Compare)) \
  X(Compare2, x##F_Compare, (x, F), (ox, CFloat, Compare))
// The two values on top combined and stored (`z = a * b + c * d`).
#define ZX_FUSE_TOP2_ASSIGN(X)                       \
  X(Top2Assign, Add_Set, (Add), (Add, SetG, Pop))    \
  X(Top2Assign, Sub_Set, (Sub), (Sub, SetG, Pop))    \
  X(Top2Assign, Mult_Set, (Mult), (Mult, SetG, Pop)) \
  X(Top2Assign, Div_Set, (Div), (Div, SetG, Pop))    \
  X(Top2Assign, Mod_Set, (Mod), (Mod, SetG, Pop))

// Every pair of two sources that the two-source families take, with the
// instructions that push them.
#define ZX_FUSE_EACH_PAIR(FAMILY, X) \
  FAMILY(X, G, G, GetG, GetG)        \
  FAMILY(X, G, L, GetG, GetL)        \
  FAMILY(X, G, K, GetG, CInt)        \
  FAMILY(X, L, G, GetL, GetG)        \
  FAMILY(X, L, L, GetL, GetL)        \
  FAMILY(X, L, K, GetL, CInt)        \
  FAMILY(X, G, F, GetG, CFloat)      \
  FAMILY(X, L, F, GetL, CFloat)

#define ZX_FUSIONS(X)                                                                  \
  X(Append, Append_S, (S, fast_GetG), (GetG, CString, Add, SetG, Pop))                 \
  X(Append, Append_G, (G, fused_GG_Add_Set), (GetG, GetG, Add, SetG, Pop))             \
  X(Append, Append_L, (L, fused_GL_Add_Set), (GetG, GetL, Add, SetG, Pop))             \
  ZX_FUSE_EACH_PAIR(ZX_FUSE_ASSIGN, X)                                                 \
  X(ArrayStorePop, GG_Store, (G, G), (GetG, Array, SetG, Pop))                         \
  X(ArrayStorePop, GL_Store, (G, L), (GetG, Array, SetL, Pop))                         \
  X(ArrayStorePop, LG_Store, (L, G), (GetL, Array, SetG, Pop))                         \
  X(ArrayStorePop, LL_Store, (L, L), (GetL, Array, SetL, Pop))                         \
  X(ArrayStoreConst, K_GG_Store, (G, G), (CInt, GetG, Array, SetG, Pop))               \
  X(ArrayStoreConst, K_GL_Store, (G, L), (CInt, GetG, Array, SetL, Pop))               \
  X(ArrayStoreConst, K_LG_Store, (L, G), (CInt, GetL, Array, SetG, Pop))               \
  X(ArrayStoreConst, K_LL_Store, (L, L), (CInt, GetL, Array, SetL, Pop))               \
  X(IndexBranch, G_Array_G_Branch, (G, G), (GetG, Array, GetG, GetG, Compare, Branch)) \
  X(IndexBranch, G_Array_L_Branch, (G, L), (GetG, Array, GetG, GetL, Compare, Branch)) \
  X(IndexBranch, G_Array_K_Branch, (G, K), (GetG, Array, GetG, CInt, Compare, Branch)) \
  X(IndexBranch, L_Array_G_Branch, (L, G), (GetL, Array, GetG, GetG, Compare, Branch)) \
  X(IndexBranch, L_Array_L_Branch, (L, L), (GetL, Array, GetG, GetL, Compare, Branch)) \
  X(IndexBranch, L_Array_K_Branch, (L, K), (GetL, Array, GetG, CInt, Compare, Branch)) \
  X(ArrayLoad, GG_Load, (G, G), (GetG, Array, GetG))                                   \
  X(ArrayLoad, GL_Load, (G, L), (GetG, Array, GetL))                                   \
  X(ArrayLoad, LG_Load, (L, G), (GetL, Array, GetG))                                   \
  X(ArrayLoad, LL_Load, (L, L), (GetL, Array, GetL))                                   \
  X(ArrayBranch, Array_GetG_G_Branch, (G, G), (Array, GetG, GetG, Compare, Branch))    \
  X(ArrayBranch, Array_GetG_L_Branch, (G, L), (Array, GetG, GetL, Compare, Branch))    \
  X(ArrayBranch, Array_GetG_K_Branch, (G, K), (Array, GetG, CInt, Compare, Branch))    \
  X(ArrayBranch, Array_GetL_G_Branch, (L, G), (Array, GetL, GetG, Compare, Branch))    \
  X(ArrayBranch, Array_GetL_L_Branch, (L, L), (Array, GetL, GetL, Compare, Branch))    \
  X(ArrayBranch, Array_GetL_K_Branch, (L, K), (Array, GetL, CInt, Compare, Branch))    \
  X(ArrayTop, Array_GetG, (G, GET), (Array, GetG))                                     \
  X(ArrayTop, Array_SetG, (G, SET), (Array, SetG))                                     \
  X(ArrayTop, Array_GetL, (L, GET), (Array, GetL))                                     \
  X(ArrayTop, Array_SetL, (L, SET), (Array, SetL))                                     \
  X(StepBranch, IncGA_K_Branch, (G, 1), (IncGA, CInt, Compare, Branch))                \
  X(StepBranch, DecGA_K_Branch, (G, -1), (DecGA, CInt, Compare, Branch))               \
  X(StepBranch, IncLA_K_Branch, (L, 1), (IncLA, CInt, Compare, Branch))                \
  X(StepBranch, DecLA_K_Branch, (L, -1), (DecLA, CInt, Compare, Branch))               \
  X(Branch2, GG_Branch, (G, G), (GetG, GetG, Compare, Branch))                         \
  X(Branch2, GL_Branch, (G, L), (GetG, GetL, Compare, Branch))                         \
  X(Branch2, GK_Branch, (G, K), (GetG, CInt, Compare, Branch))                         \
  X(Branch2, LG_Branch, (L, G), (GetL, GetG, Compare, Branch))                         \
  X(Branch2, LL_Branch, (L, L), (GetL, GetL, Compare, Branch))                         \
  X(Branch2, LK_Branch, (L, K), (GetL, CInt, Compare, Branch))                         \
  X(Branch2, GF_Branch, (G, F), (GetG, CFloat, Compare, Branch))                       \
  X(Branch2, LF_Branch, (L, F), (GetL, CFloat, Compare, Branch))                       \
  ZX_FUSE_COMPARE(X, G, GetG)                                                          \
  ZX_FUSE_COMPARE(X, L, GetL)                                                          \
  X(Return, SetRet_UnLink_Ret, (), (SetRet, UnLink, Ret))                              \
  X(ReturnLocal, GetL_Return, (), (GetL, SetRet, UnLink, Ret))                         \
  X(ReturnTop, Add_Return, (Add), (Add, SetRet, UnLink, Ret))                          \
  X(ReturnTop, Sub_Return, (Sub), (Sub, SetRet, UnLink, Ret))                          \
  X(ReturnTop, Mult_Return, (Mult), (Mult, SetRet, UnLink, Ret))                       \
  X(Push1Call, G_Call, (G), (GetG, Call))                                              \
  X(Push1Call, L_Call, (L), (GetL, Call))                                              \
  X(Push1Call, K_Call, (K), (CInt, Call))                                              \
  ZX_FUSE_CALL(X, G, K, GetG, CInt)                                                    \
  ZX_FUSE_CALL(X, L, K, GetL, CInt)                                                    \
  X(Branch1, G_Branch, (G), (GetG, Compare, Branch))                                   \
  X(Branch1, L_Branch, (L), (GetL, Compare, Branch))                                   \
  X(Branch1, K_Branch, (K), (CInt, Compare, Branch))                                   \
  X(Branch1, F_Branch, (F), (CFloat, Compare, Branch))                                 \
  ZX_FUSE_EACH_PAIR(ZX_FUSE_ARITH, X)                                                  \
  X(Branch0, Compare_Branch, (), (Compare, Branch))                                    \
  X(LogicBranch, And_Branch, (&&), (And, Branch))                                      \
  X(LogicBranch, Or_Branch, (||), (Or, Branch))                                        \
  ZX_FUSE_TOP_ASSIGN(X, G, GetG)                                                       \
  ZX_FUSE_TOP_ASSIGN(X, L, GetL)                                                       \
  ZX_FUSE_TOP_ASSIGN(X, K, CInt)                                                       \
  ZX_FUSE_TOP_ASSIGN(X, F, CFloat)                                                     \
  ZX_FUSE_TOP(X, G, GetG)                                                              \
  ZX_FUSE_TOP(X, L, GetL)                                                              \
  ZX_FUSE_TOP(X, K, CInt)                                                              \
  ZX_FUSE_TOP(X, F, CFloat)                                                            \
  ZX_FUSE_TOP2_ASSIGN(X)                                                               \
  X(SetPop, SetG_Pop, (G), (SetG, Pop))                                                \
  X(SetPop, SetL_Pop, (L), (SetL, Pop))                                                \
  X(StepJump, StepG_Pop_Jmp, (G), (StepG, Pop, Jmp))                                   \
  X(StepJump, StepL_Pop_Jmp, (L), (StepL, Pop, Jmp))                                   \
  X(StepPop, IncGA_Pop, (G, 1), (IncGA, Pop))                                          \
  X(StepPop, IncGB_Pop, (G, 1), (IncGB, Pop))                                          \
  X(StepPop, DecGA_Pop, (G, -1), (DecGA, Pop))                                         \
  X(StepPop, DecGB_Pop, (G, -1), (DecGB, Pop))                                         \
  X(StepPop, IncLA_Pop, (L, 1), (IncLA, Pop))                                          \
  X(StepPop, IncLB_Pop, (L, 1), (IncLB, Pop))                                          \
  X(StepPop, DecLA_Pop, (L, -1), (DecLA, Pop))                                         \
  X(StepPop, DecLB_Pop, (L, -1), (DecLB, Pop))

// The loops (below): X(name, the step's variable, the test's y).
#define ZX_LOOPS(X)     \
  X(StepG_Loop_K, G, K) \
  X(StepG_Loop_G, G, G) \
  X(StepG_Loop_L, G, L) \
  X(StepL_Loop_K, L, K) \
  X(StepL_Loop_G, L, G) \
  X(StepL_Loop_L, L, L)

// The patterns as data: each run's instructions (an opcode, or kCompare
// for any of Eq ... GTE, kBranch for JmpZ or JmpNZ), read by the matcher
// and, through the shapes below, by the fast loop's handlers, so that no
// handler writes a width or a stack depth of its own.
inline constexpr int kCompare = -1;
inline constexpr int kBranch = -2;
inline constexpr int kStepG = -3;
inline constexpr int kStepL = -4;
inline constexpr int kRunMost = 6;
struct RunPattern {
  int element[kRunMost] = {};
  int length = 0;
};
namespace fusion_table {
template <typename... T>
constexpr RunPattern Pattern(T... elements) {
  static_assert(sizeof...(T) <= kRunMost);
  RunPattern p;
  ((p.element[p.length++] = static_cast<int>(elements)), ...);
  return p;
}
#define ZX_FUSION_UNPACK(...) __VA_ARGS__
constexpr auto Patterns() {
  using enum Op;
  constexpr int Compare = kCompare;
  constexpr int Branch = kBranch;
  constexpr int StepG = kStepG;
  constexpr int StepL = kStepL;
#define ZX_FUSION_PATTERN(family, name, args, pattern) Pattern(ZX_FUSION_UNPACK pattern),
  return std::array{ZX_FUSIONS(ZX_FUSION_PATTERN)};
#undef ZX_FUSION_PATTERN
}
#undef ZX_FUSION_UNPACK
}  // namespace fusion_table
inline constexpr auto kRunPatterns = fusion_table::Patterns();

// Numbers of the fused instructions in the dispatch map, right above the
// opcodes; kNotAnInstruction marks a byte that is no opcode.
inline constexpr uint8_t kFirstFused = kOpcodeCount;
enum class Fused : uint8_t {
  kBefore = kFirstFused - 1,
#define ZX_FUSED_ENUM(family, name, args, pattern) name,
  ZX_FUSIONS(ZX_FUSED_ENUM)
#undef ZX_FUSED_ENUM
  // A Call whose target is a Link: the return address and the frame's link
  // pushed in one step. Not a row of the table, since the two instructions
  // do not follow each other in the code.
  CallLink,
// A loop's step and its jump back (StepJump) where the jump lands on the
// loop's test of the same variable against a constant, a global or a
// local (a Branch2 run: `for (i = 0; i < n; i++)`): the test is made
// here, as a counted loop's own instruction would make it. Not rows of
// the table either: the test lies elsewhere in the code.
#define ZX_LOOP_ENUM(name, where, y) name,
  ZX_LOOPS(ZX_LOOP_ENUM)
#undef ZX_LOOP_ENUM
      kEnd
};
inline constexpr uint8_t kNotAnInstruction = 255;
static_assert(static_cast<unsigned>(Fused::kEnd) <= kNotAnInstruction,
              "the fused instructions fit the dispatch map's byte");

// The opcodes a pattern element stands for.
constexpr bool ElementMatches(int element, uint8_t op) {
  switch (element) {
    case kCompare:
      return op >= uint8_t(Op::Eq) && op <= uint8_t(Op::GTE);
    case kBranch:
      return op == uint8_t(Op::JmpZ) || op == uint8_t(Op::JmpNZ);
    case kStepG:
      return op == uint8_t(Op::IncGA) || op == uint8_t(Op::DecGA) || op == uint8_t(Op::IncGB) ||
             op == uint8_t(Op::DecGB);
    case kStepL:
      return op == uint8_t(Op::IncLA) || op == uint8_t(Op::DecLA) || op == uint8_t(Op::IncLB) ||
             op == uint8_t(Op::DecLB);
    default:
      return op == element;
  }
}
// A pattern element's bytes and stack effect, from the instruction table:
// every opcode an element stands for has those of the first.
constexpr const OpInfo& ElementInfo(int element) {
  return kOpInfo[element == kCompare  ? static_cast<int>(Op::Eq)
                 : element == kBranch ? static_cast<int>(Op::JmpZ)
                 : element == kStepG  ? static_cast<int>(Op::IncGA)
                 : element == kStepL  ? static_cast<int>(Op::IncLA)
                                      : element];
}
constexpr uint32_t ElementBytes(int element) {
  return 1 + ElementInfo(element).operandBytes;
}
static_assert(
    [] {
      for (int element : {kCompare, kBranch, kStepG, kStepL})
        for (int op = 0; op < kOpcodeCount; ++op)
          if (ElementMatches(element, uint8_t(op))) {
            const OpInfo &a = kOpInfo[op], &b = ElementInfo(element);
            if (a.operandBytes != b.operandBytes || a.pops != b.pops || a.pushes != b.pushes)
              return false;
          }
      return true;
    }(),
    "the opcodes of an element share its width and stack effect");

// The shape of a fused run: where each of its instructions starts, from
// the run's start, and its length.
constexpr const RunPattern& PatternOf(Fused run) {
  return kRunPatterns[static_cast<int>(run) - kFirstFused];
}

// A loop run: its step and jump, and the test it makes in the test's
// place.
constexpr bool IsLoop(Fused run) {
#define ZX_IS_LOOP(name, where, y) run == Fused::name ||
  return ZX_LOOPS(ZX_IS_LOOP) false;
#undef ZX_IS_LOOP
}
constexpr Fused LoopStep(Fused loop) {
#define ZX_LOOP_STEP(name, where, y) \
  if (loop == Fused::name) return Fused::Step##where##_Pop_Jmp;
  ZX_LOOPS(ZX_LOOP_STEP)
#undef ZX_LOOP_STEP
  return loop;
}
constexpr Fused LoopTest(Fused loop) {
#define ZX_LOOP_TEST(name, where, y) \
  if (loop == Fused::name) return Fused::where##y##_Branch;
  ZX_LOOPS(ZX_LOOP_TEST)
#undef ZX_LOOP_TEST
  return loop;
}
constexpr uint32_t RunOffset(Fused run, int k) {
  uint32_t at = 0;
  for (int i = 0; i < k; ++i) at += ElementBytes(PatternOf(run).element[i]);
  return at;
}
constexpr uint32_t RunLength(Fused run) {
  return RunOffset(run, PatternOf(run).length);
}
// The values a run takes from below it before it can start (the most any
// instruction of it pops beyond what the run pushed before), and the
// deepest it goes above its start: what its plain steps would check.
// Only for runs whose instructions pop and push fixed counts.
constexpr int RunTakes(Fused run) {
  int depth = 0, takes = 0;
  const RunPattern& p = PatternOf(run);
  for (int i = 0; i < p.length; ++i) {
    const OpInfo& info = ElementInfo(p.element[i]);
    takes = std::max(takes, info.pops - depth);
    depth += info.pushes - info.pops;
  }
  return takes;
}
constexpr int RunRoom(Fused run) {
  int depth = 0, room = 0;
  const RunPattern& p = PatternOf(run);
  for (int i = 0; i < p.length; ++i) {
    const OpInfo& info = ElementInfo(p.element[i]);
    depth += info.pushes - info.pops;
    room = std::max(room, depth);
  }
  return room;
}

// The dispatch map of `code`: for each byte, in the low 8 bits of its entry,
// the byte's opcode (kNotAnInstruction for a byte that is none), or a fused
// number where a run of the table begins at an instruction of the code's
// straight-line reading. A run is fused only when each global it names is
// below `globalCount` and each float constant below `floatCount`, so that
// its handler need not check them again; array elements are still checked
// as they are reached.
//
// A run that ends in a comparison and a conditional jump has the jump
// decoded in the rest of its entry (BranchEntry): the handler reads it with
// the dispatch number instead of decoding two opcodes and the target. A
// run that ends in the comparison has there which outcomes make it true,
// as the taken outcomes of a jump on it (target 0).
using DispatchEntry = uint32_t;
std::vector<DispatchEntry> FuseCode(const uint8_t* code, uint32_t size, uint32_t globalCount,
                                    uint32_t floatCount);

// The fields of an entry: the dispatch number in the low byte (an opcode,
// a fused number or kNotAnInstruction), and above it what a fused run
// decoded of its last instruction.
inline constexpr uint32_t kDispatchBits = 8;
inline constexpr uint8_t DispatchNumber(DispatchEntry entry) {
  return static_cast<uint8_t>(entry);
}

// A run that ends in a branch: three bits of which outcomes of the
// comparison take the jump (less, equal, greater; JmpZ's inversion
// included), one set when they do not tell less from greater (Eq and NEq),
// then the jump's 16-bit target.
inline constexpr uint32_t kBranchTakenShift = kDispatchBits;
inline constexpr uint32_t kEqualityOnlyBit = 1u << (kBranchTakenShift + 3);
inline constexpr uint32_t kBranchTargetShift = kBranchTakenShift + 4;
inline constexpr DispatchEntry BranchEntry(uint8_t fused, uint32_t takenMask, uint32_t target) {
  const bool equalityOnly = (takenMask & 1) == ((takenMask >> 2) & 1);
  return fused | takenMask << kBranchTakenShift | (equalityOnly ? kEqualityOnlyBit : 0) |
         target << kBranchTargetShift;
}
// Whether only equality is asked of a run's comparison: a text compare
// then needs no order.
inline bool AsksOnlyEquality(DispatchEntry entry) {
  return (entry & kEqualityOnlyBit) != 0;
}
// A run that steps a variable: the step (1 or -1) above the number.
inline constexpr DispatchEntry StepEntry(uint8_t fused, int32_t delta) {
  return fused | static_cast<uint32_t>(delta) << kDispatchBits;
}
inline int32_t StepDelta(DispatchEntry entry) {
  return static_cast<int32_t>(entry) >> kDispatchBits;
}

// `comparison` is the outcome -1, 0 or 1.
inline bool BranchTaken(DispatchEntry entry, int comparison) {
  return (entry >> (kBranchTakenShift + 1 + comparison)) & 1;
}
inline uint32_t BranchTarget(DispatchEntry entry) {
  return entry >> kBranchTargetShift;
}

// The entry of a CallLink, or of a run that ends in a call (Push1Call,
// Push2Call): the
// Link's count in a byte, then the call's 16-bit target.
inline constexpr uint32_t kCallLinkCountShift = kDispatchBits;
inline constexpr uint32_t kCallLinkTargetShift = kCallLinkCountShift + 8;
inline constexpr DispatchEntry CallLinkEntry(uint8_t fused, uint32_t count, uint32_t target) {
  return fused | count << kCallLinkCountShift | target << kCallLinkTargetShift;
}
inline uint32_t CallLinkCount(DispatchEntry entry) {
  return (entry >> kCallLinkCountShift) & 0xFF;
}
inline uint32_t CallLinkTarget(DispatchEntry entry) {
  return entry >> kCallLinkTargetShift;
}

// A run that branches on a truth (And, Or) gives the outcome 1 (greater)
// for true and 0 (equal) for false.
inline constexpr uint32_t kTruthHolds = 0b100;

// For a comparison opcode, which outcomes of compare(a, b) (bit 0: less,
// bit 1: equal, bit 2: greater) make it true.
constexpr uint32_t RelationMask(uint8_t op) {
  switch (static_cast<Op>(op)) {
    case Op::Eq:
      return 0b010;
    case Op::NEq:
      return 0b101;
    case Op::LT:
      return 0b001;
    case Op::LTE:
      return 0b011;
    case Op::GT:
      return 0b100;
    case Op::GTE:
      return 0b110;
    default:
      return 0;
  }
}

}  // namespace zx

#include "vm/fusion.h"

#include <initializer_list>
#include <optional>
#include <span>

namespace zx {
namespace {

using enum Op;
constexpr int Compare = kCompare;
constexpr int Branch = kBranch;

struct Row {
  uint8_t fused;
  const int* pattern;
  int length;
};

constexpr auto kRows = [] {
  std::array<Row, kRunPatterns.size()> rows{};
  for (size_t r = 0; r < rows.size(); ++r)
    rows[r] = {static_cast<uint8_t>(kFirstFused + r), kRunPatterns[r].element,
               kRunPatterns[r].length};
  return rows;
}();

constexpr bool RowsArePairsAtLeast() {
  for (const Row& row : kRows)
    if (row.length < 2) return false;
  return true;
}
static_assert(RowsArePairsAtLeast(), "the index below looks at two instructions");
static_assert(std::size(kRows) < 256, "row numbers fit a byte");

constexpr bool Matches(int element, uint8_t op) {
  return ElementMatches(element, op);
}

// The rows whose first element matches `first`, in the table's order.
struct RowsFrom {
  uint8_t row[std::size(kRows)] = {};
  size_t count = 0;
};
constexpr RowsFrom RowsBeginningWith(int first) {
  RowsFrom from;
  for (size_t r = 0; r < std::size(kRows); ++r)
    if (Matches(kRows[r].pattern[0], uint8_t(first))) from.row[from.count++] = uint8_t(r);
  return from;
}

// Calls `add(first, second, row)` for every row that can begin with the
// pair, pair by pair and in the table's order within a pair.
template <typename Add>
constexpr void ForEachPairRow(Add add) {
  for (int first = 0; first < kOpcodeCount; ++first) {
    const RowsFrom from = RowsBeginningWith(first);
    for (int second = 0; second < kOpcodeCount; ++second)
      for (size_t i = 0; i < from.count; ++i)
        if (Matches(kRows[from.row[i]].pattern[1], uint8_t(second)))
          add(first, second, from.row[i]);
  }
}

constexpr size_t PairEntries() {
  size_t n = 0;
  ForEachPairRow([&](int, int, uint8_t) { ++n; });
  return n;
}

// The rows that can begin with each pair of opcodes, in the table's
// order: a code of any size is read in one pass with a handful of tries
// an instruction. Built by the compiler, so a run's start neither builds
// nor clears it.
struct PairIndex {
  uint16_t start[kOpcodeCount * kOpcodeCount + 1] = {};
  uint8_t rows[PairEntries()] = {};
  constexpr PairIndex() {
    size_t n = 0;
    int next = 0;  // the first pair whose start is not yet set
    ForEachPairRow([&](int first, int second, uint8_t row) {
      for (int pair = first * kOpcodeCount + second; next <= pair; ++next)
        start[next] = static_cast<uint16_t>(n);
      rows[n++] = row;
    });
    for (; next <= kOpcodeCount * kOpcodeCount; ++next) start[next] = static_cast<uint16_t>(n);
  }
  std::span<const uint8_t> For(uint8_t first, uint8_t second) const {
    const size_t pair = size_t{first} * kOpcodeCount + second;
    return {rows + start[pair], rows + start[pair + 1]};
  }
};
static_assert(PairEntries() < 65536, "offsets fit 16 bits");

constexpr PairIndex kPairIndex;

// Whether a call to `target` lands on a Link whose count is in the code.
bool CallsLink(const uint8_t* code, uint32_t size, uint32_t target) {
  return uint64_t{target} + 1 < size && code[target] == uint8_t(Link);
}

// The run of the table that begins at `pc`, if one does: its map entry
// and where it ends. The first row that fits, in the table's order.
struct Run {
  DispatchEntry entry;
  uint64_t end;
};
std::optional<Run> RunAt(const uint8_t* code, uint32_t size, uint64_t pc, uint32_t globalCount,
                         uint32_t floatCount) {
  if (pc >= size || code[pc] >= kOpcodeCount) return std::nullopt;
  const uint64_t second = pc + 1 + kOpInfo[code[pc]].operandBytes;
  if (second >= size || code[second] >= kOpcodeCount) return std::nullopt;
  for (uint8_t r : kPairIndex.For(code[pc], code[second])) {
    const Row& row = kRows[r];
    uint64_t at = pc;
    uint64_t compareAt = 0, branchAt = 0;
    bool compares = false, branches = false;
    int32_t step = 0;
    bool fits = true;
    for (int k = 0; k < row.length && fits; ++k) {
      fits = at < size && code[at] < kOpcodeCount && Matches(row.pattern[k], code[at]);
      if (!fits) break;
      if (row.pattern[k] == Compare) {
        compareAt = at;
        compares = true;
      } else if (row.pattern[k] == Branch) {
        branchAt = at;
        branches = true;
      } else if (row.pattern[k] == kStepG || row.pattern[k] == kStepL) {
        const Op op = static_cast<Op>(code[at]);
        step = op == IncGA || op == IncGB || op == IncLA || op == IncLB ? 1 : -1;
      }
      const OpInfo& info = kOpInfo[code[at]];
      at += 1 + info.operandBytes;
      // Every global and float constant of a run is one the applet has:
      // the handlers take that as checked.
      if (info.kind == OperandKind::Global)
        fits = at <= size && ReadBe16(code + at - 2) < globalCount;
      else if (info.kind == OperandKind::Float)
        fits = at <= size && ReadBe16(code + at - 2) < floatCount;
    }
    if (!fits || at > size) continue;
    // What the run's outcome must be for its condition to hold: the
    // comparison's relation, or for a truth (no comparison) greater.
    const uint32_t holds = compares ? RelationMask(code[compareAt]) : kTruthHolds;
    if (branches) {
      // A jump when it holds (JmpNZ), or when it does not (JmpZ).
      const uint32_t taken = holds ^ (code[branchAt] == uint8_t(JmpZ) ? 7u : 0u);
      return Run{BranchEntry(row.fused, taken, ReadBe16(code + branchAt + 1)), at};
    }
    // A comparison that ends its run: which outcomes make it true.
    if (compares) return Run{BranchEntry(row.fused, holds, 0), at};
    if (row.pattern[row.length - 1] == static_cast<int>(Call)) {
      // A run that ends in a call is fused only with the Link it calls.
      const uint32_t target = ReadBe16(code + at - 2);
      if (!CallsLink(code, size, target)) continue;
      return Run{CallLinkEntry(row.fused, code[target + 1], target), at};
    }
    if (step != 0) return Run{StepEntry(row.fused, step), at};
    return Run{row.fused, at};
  }
  return std::nullopt;
}

// The loop run that the step and jump at `pc` (a StepJump run) makes with
// the test it jumps to, if the test is a Branch2 run on the same variable.
std::optional<Fused> LoopAt(const std::vector<DispatchEntry>& map, const uint8_t* code,
                            uint32_t size, uint32_t pc) {
  const Fused step = static_cast<Fused>(DispatchNumber(map[pc]));
  const uint32_t jump = pc + RunOffset(step, 2);
  const uint32_t test = ReadBe16(code + jump + 1);
  if (test >= size) return std::nullopt;
  for (int l = 0; l < static_cast<int>(Fused::kEnd); ++l) {
    const Fused loop = static_cast<Fused>(l);
    if (!IsLoop(loop)) continue;
    if (LoopStep(loop) != step || uint8_t(LoopTest(loop)) != DispatchNumber(map[test])) continue;
    // The test's variable is its first instruction's operand, the step's
    // its own; both are two bytes, and the test lies whole in the code.
    if (ReadBe16(code + test + 1) != ReadBe16(code + pc + 1)) return std::nullopt;
    return loop;
  }
  return std::nullopt;
}

}  // namespace

std::vector<DispatchEntry> FuseCode(const uint8_t* code, uint32_t size, uint32_t globalCount,
                                    uint32_t floatCount) {
  std::vector<DispatchEntry> map(size);
  for (uint32_t i = 0; i < size; ++i) map[i] = code[i] < kOpcodeCount ? code[i] : kNotAnInstruction;
  // The straight-line reading: the instructions as they follow each other
  // from the start. A byte that is no opcode is skipped alone.
  for (uint32_t pc = 0; pc < size;) {
    if (code[pc] >= kOpcodeCount) {
      ++pc;
      continue;
    }
    const uint64_t second = uint64_t{pc} + 1 + kOpInfo[code[pc]].operandBytes;
    // A run is left to its plain first instruction when the run that
    // begins at its second instruction reaches further: coming straight
    // on, the longer one then runs whole (`GetL i` plainly, then `Array
    // GetG a GetL k Eq JmpZ`, the element compared where it lies, instead
    // of the element pushed and a comparison of the top).
    if (const std::optional<Run> run = RunAt(code, size, pc, globalCount, floatCount)) {
      const std::optional<Run> next = RunAt(code, size, second, globalCount, floatCount);
      if (!next || next->end <= run->end) map[pc] = run->entry;
    }
    if (map[pc] == uint8_t(Call) && uint64_t{pc} + 2 < size) {
      uint32_t target = ReadBe16(code + pc + 1);
      if (CallsLink(code, size, target))
        map[pc] = CallLinkEntry(static_cast<uint8_t>(Fused::CallLink), code[target + 1], target);
    }
    pc += 1 + kOpInfo[code[pc]].operandBytes;
  }
  // Once every test is known: a loop's step and jump back made one with
  // the test.
  for (uint32_t pc = 0; pc < size; ++pc) {
    const uint8_t number = DispatchNumber(map[pc]);
    if (number != uint8_t(Fused::StepG_Pop_Jmp) && number != uint8_t(Fused::StepL_Pop_Jmp))
      continue;
    if (const std::optional<Fused> loop = LoopAt(map, code, size, pc))
      map[pc] = StepEntry(uint8_t(*loop), StepDelta(map[pc]));
  }
  return map;
}

}  // namespace zx

/*
 * Turns the execution counts of one run into two text reports, a callgrind profile and an lcov
 * tracefile. Each report builds its own Analysis, whose constructor decodes the bytecode, splits
 * it into functions, charges instructions and time to them and derives what calls cost; the report
 * functions then just format the result. Offsets, instruction indexes and function indexes are
 * separate number spaces, and the Analysis maps translate between them. The input's counts pointer
 * is dereferenced unchecked, so it must be set.
 */
#include "profile/run_report.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>
#include <utility>

#include "vm/builtin_table.h"
#include "vm/opcodes.h"

namespace zx {
namespace {

constexpr const char* kOutermost = "(outermost)";
constexpr const char* kBuiltinFile = "(builtins)";

// An operand stays 0 when the instruction has none, or when its bytes would run past the end of
// the code.
struct Instruction {
  uint32_t offset = 0;
  uint8_t op = 0;
  uint32_t operand = 0;  // a target or a builtin row
};

struct Cost {
  uint64_t ir = 0;
  uint64_t ns = 0;
  Cost& operator+=(const Cost& other) {
    ir += other.ir;
    ns += other.ns;
    return *this;
  }
};

// Calls from one source line of a caller to one callee, summed over the instructions on that line.
// Count() fills in the calls, and for builtins the time; SolveInclusive() fills in the cost for
// functions.
struct Site {
  uint64_t calls = 0;
  Cost inclusive;
};

// The time of builtins is kept out of `self` and `lines`; it is found in `builtins` alone. A
// callee is named by its index in Analysis::functions, a builtin by its row in kBuiltins.
struct Function {
  uint32_t entry = 0;
  std::string name;
  uint64_t calls = 0;
  Cost self;
  std::map<int, Cost> lines;                          // by source line
  std::map<std::pair<size_t, int>, Site> callees;     // (function, line)
  std::map<std::pair<uint32_t, int>, Site> builtins;  // (row, line)
};

bool Is(uint8_t op, Op which) {
  return op == static_cast<uint8_t>(which);
}

// Four digits are a minimum: 3 gives L0003 and 12345 gives L12345. The longest 32-bit offset has
// ten digits, which the buffer holds.
std::string LabelName(uint32_t offset) {
  char name[24];
  std::snprintf(name, sizeof name, "L%04u", offset);
  return name;
}

class Analysis {
 public:
  // The order matters: functions are found among decoded instructions, owners need the function
  // starts, Count() indexes by owner and reads ran_, and SolveInclusive() works on the sums and
  // call sites Count() leaves.
  explicit Analysis(const RunReportInput& input) : input_(input) {
    Read();
    ran_ = InstructionCounts(input.code, *input.counts);
    FindFunctions();
    AssignOwners();
    Count();
    SolveInclusive();
  }

  std::vector<Function> functions;
  std::vector<Cost> builtinTotals = std::vector<Cost>(std::size(kBuiltins));
  std::vector<uint64_t> builtinCalls = std::vector<uint64_t>(std::size(kBuiltins));
  Cost total;

  // The entry in force is the last one at or before the offset: with entries at 0, 6 and 10,
  // offset 7 belongs to the entry at 6. An offset before the first entry gives 0, meaning no line.
  // The entries must be sorted.
  int LineOf(uint32_t offset) const {
    const auto& entries = input_.source.entries;
    auto after = std::upper_bound(entries.begin(), entries.end(), offset,
                                  [](uint32_t o, const LineEntry& e) { return o < e.offset; });
    return after == entries.begin() ? 0 : std::prev(after)->line;
  }
  const std::vector<Instruction>& code() const { return code_; }
  uint64_t Ran(uint32_t offset) const { return offset < ran_.size() ? ran_[offset] : 0; }
  // Asked for the offset just after a conditional jump, which may be the end of the code, hence
  // the range check.
  uint64_t StraightOn(uint32_t offset) const {
    const auto& s = input_.counts->straightOn;
    return offset < s.size() ? s[offset] : 0;
  }
  uint32_t Length(size_t index) const {
    return InstructionLength(input_.code, code_[index].offset);
  }

 private:
  // Decodes in one sweep from offset 0. Offsets inside an instruction keep -1 in indexAt_, so a
  // jump or call into the middle of one is recognised as having no instruction.
  void Read() {
    std::span<const uint8_t> bytes = input_.code;
    indexAt_.assign(bytes.size() + 1, -1);
    for (uint32_t offset = 0; offset < bytes.size(); offset += InstructionLength(bytes, offset)) {
      Instruction in{offset, bytes[offset], 0};
      const uint32_t width = InstructionLength(bytes, offset) - 1;
      if (offset + 1 + width <= bytes.size()) {
        if (width == 1) in.operand = bytes[offset + 1];
        if (width == 2) in.operand = ReadBe16(bytes.data() + offset + 1);
      }
      indexAt_[offset] = static_cast<int>(code_.size());
      code_.push_back(in);
    }
  }

  int IndexAt(uint32_t offset) const { return offset < indexAt_.size() ? indexAt_[offset] : -1; }

  // Offset 0 stays first, so functions[0] is the outermost code, which Count() and
  // SolveInclusive() rely on. Calls to 40, 12 and 40 give the entries 0, 12, 40.
  void FindFunctions() {
    std::vector<uint32_t> entries{0};
    for (const Instruction& in : code_)
      if (Is(in.op, Op::Call) && in.operand != 0 && IndexAt(in.operand) >= 0)
        entries.push_back(in.operand);
    std::sort(entries.begin() + 1, entries.end());
    entries.erase(std::unique(entries.begin() + 1, entries.end()), entries.end());
    for (uint32_t entry : entries) {
      functionAt_[entry] = functions.size();
      Function& f = functions.emplace_back();
      f.entry = entry;
      f.name = entry == 0 ? kOutermost : LabelName(entry);
    }
  }

  // Each function takes what its start reaches without a call, up to
  // another function's start; what none reaches goes with the code before it.
  void AssignOwners() {
    // Functions are walked in order of entry, so code that two of them jump to belongs to the one
    // with the lower entry.
    owner_.assign(code_.size(), -1);
    for (size_t f = 0; f < functions.size(); ++f) {
      std::vector<int> todo{IndexAt(functions[f].entry)};
      while (!todo.empty()) {
        const int index = todo.back();
        todo.pop_back();
        // Covers a jump target that is no instruction, and ends loops, as an instruction already
        // owned is not walked again.
        if (index < 0 || owner_[index] >= 0) continue;
        const Instruction& in = code_[index];
        if (index != IndexAt(functions[f].entry) && functionAt_.contains(in.offset)) continue;
        owner_[index] = static_cast<int>(f);
        // A Call goes on to the next instruction, where its callee returns; its target is not
        // followed, as that is a function of its own. A conditional jump adds both ways.
        const bool goesOn = !Is(in.op, Op::Jmp) && !Is(in.op, Op::Ret) && !Is(in.op, Op::Halt);
        if (goesOn && index + 1 < static_cast<int>(code_.size())) todo.push_back(index + 1);
        if (Is(in.op, Op::Jmp) || IsConditionalJump(in.op)) todo.push_back(IndexAt(in.operand));
      }
    }
    // Leaves no -1 behind, which Count() needs because it indexes functions by owner unchecked.
    // Owners 0, -1, -1, 1 become 0, 0, 0, 1.
    for (size_t i = 0; i < owner_.size(); ++i)
      if (owner_[i] < 0) owner_[i] = i == 0 ? 0 : owner_[i - 1];
  }

  // The first pass finds the totals that the time per instruction depends on; the second charges
  // each instruction to its function and line.
  void Count() {
    const ExecCounts& counts = *input_.counts;
    uint64_t instructions = 0, builtinNs = 0;
    for (const Instruction& in : code_) {
      instructions += Ran(in.offset);
      if (Is(in.op, Op::CallBI)) builtinNs += counts.builtinNs[in.offset];
    }
    // The machine's own time, shared out by the instructions' counts.
    const uint64_t machineNs = counts.runNs > builtinNs ? counts.runNs - builtinNs : 0;
    const long double nsPerInstruction =
        instructions ? static_cast<long double>(machineNs) / instructions : 0;
    long double shared = 0;
    uint64_t given = 0;
    // The run itself enters offset 0 without a Call. Set before the loop, which adds to it for
    // Calls whose target is 0.
    functions[0].calls = Ran(0) > 0 ? 1 : 0;
    for (size_t i = 0; i < code_.size(); ++i) {
      const Instruction& in = code_[i];
      const uint64_t ran = Ran(in.offset);
      // Rounded so that the parts add up to the whole.
      shared += ran * nsPerInstruction;
      // Rounds the running sum and hands out the difference. With 10 ns over three instructions
      // run once each, the sums 3.33, 6.67 and 10 round to 3, 7 and 10, giving 3, 4 and 3;
      // rounding each share alone would lose 1 ns.
      const uint64_t ns = static_cast<uint64_t>(std::llround(shared)) - given;
      given += ns;
      Function& f = functions[owner_[i]];
      const int line = LineOf(in.offset);
      const Cost cost{ran, ns};
      f.self += cost;
      if (ran) f.lines[line] += cost;
      total += cost;
      if (Is(in.op, Op::Call) && functionAt_.contains(in.operand) && ran) {
        const size_t callee = functionAt_.at(in.operand);
        functions[callee].calls += ran;
        f.callees[{callee, line}].calls += ran;
      }
      // The CallBI instruction has already been charged to the caller like any other, so just the
      // builtin's measured time is added here, and a builtin's `ir` stays 0.
      if (Is(in.op, Op::CallBI) && ran && in.operand < std::size(kBuiltins)) {
        Site& site = f.builtins[{in.operand, line}];
        site.calls += ran;
        site.inclusive.ns += counts.builtinNs[in.offset];
        builtinTotals[in.operand].ns += counts.builtinNs[in.offset];
        builtinCalls[in.operand] += ran;
        total.ns += counts.builtinNs[in.offset];
      }
    }
  }

  // What a call costs with everything it calls. Counts alone tell how
  // often each call site ran, not what each call went on to do, so every
  // call of a function costs the same share. A recursion (functions that
  // call each other round) is taken as a whole: a call into it from
  // outside costs its share of everything the recursion does, and a call
  // inside it the callee's own share only, so that nothing is counted
  // twice over.
  void SolveInclusive() {
    const size_t n = functions.size();
    // In each pair, element 0 is instructions and element 1 is nanoseconds.
    std::vector<std::array<long double, 2>> own(n), perCall(n);
    for (size_t f = 0; f < n; ++f) {
      Cost c = functions[f].self;
      for (const auto& [key, site] : functions[f].builtins) c.ns += site.inclusive.ns;
      own[f] = {static_cast<long double>(c.ir), static_cast<long double>(c.ns)};
    }
    const std::vector<std::vector<size_t>> rounds = Recursions();
    std::vector<size_t> roundOf(n);
    for (size_t r = 0; r < rounds.size(); ++r)
      for (size_t f : rounds[r]) roundOf[f] = r;
    std::vector<std::array<long double, 2>> alone(n);  // own and what is called outside
    // Callees' rounds come first (Recursions gives them in that order).
    for (const std::vector<size_t>& round : rounds) {
      std::array<long double, 2> whole{0, 0};
      long double entered = 0;
      for (size_t f : round) {
        alone[f] = own[f];
        for (const auto& [key, site] : functions[f].callees) {
          // A callee in the same recursion has no perCall yet, and its cost enters `whole` through
          // its own `alone`.
          if (roundOf[key.first] == roundOf[f]) continue;
          for (int e = 0; e < 2; ++e) alone[f][e] += site.calls * perCall[key.first][e];
        }
        for (int e = 0; e < 2; ++e) whole[e] += alone[f][e];
      }
      // Counts the calls that come from outside the recursion. For a function that does not
      // recurse, these are all its calls.
      for (size_t g = 0; g < n; ++g)
        for (const auto& [key, site] : functions[g].callees)
          if (roundOf[key.first] == roundOf[round[0]] && roundOf[g] != roundOf[key.first])
            entered += site.calls;
      if (round[0] == 0 || std::find(round.begin(), round.end(), size_t{0}) != round.end())
        entered += 1;  // the run enters the outermost code
      // Members share one figure: a recursion that costs 100 in all and is entered 4 times costs
      // 25 per entry, whichever member is called. One that is never entered costs 0.
      for (size_t f : round)
        for (int e = 0; e < 2; ++e) perCall[f][e] = entered > 0 ? whole[e] / entered : 0;
    }
    for (size_t f = 0; f < n; ++f)
      for (auto& [key, site] : functions[f].callees) {
        const size_t callee = key.first;
        const bool inside = roundOf[callee] == roundOf[f];
        const long double calls = static_cast<long double>(functions[callee].calls);
        std::array<long double, 2> each = perCall[callee];
        // Take a function that costs 100 alone, called twice from outside and 8 times by itself.
        // An outside call costs 100 / 2 = 50, an inside one 100 / 10 = 10.
        if (inside)
          for (int e = 0; e < 2; ++e) each[e] = calls > 0 ? alone[callee][e] / calls : 0;
        site.inclusive = {static_cast<uint64_t>(std::llround(site.calls * each[0])),
                          static_cast<uint64_t>(std::llround(site.calls * each[1]))};
      }
  }

  // The call graph's strongly connected parts (Tarjan's), callees' first.
  std::vector<std::vector<size_t>> Recursions() const {
    // `index` is the order of discovery, `low` the smallest index known to be reachable on the
    // stack. If 0 calls 1, 1 calls 2 and 2 calls 1, the result is {2, 1}, then {0};
    // SolveInclusive() needs that order to find perCall ready.
    const size_t n = functions.size();
    std::vector<std::vector<size_t>> rounds;
    std::vector<int> index(n, -1), low(n, 0);
    std::vector<bool> onStack(n, false);
    std::vector<size_t> stack;
    int next = 0;
    // Iterative, as a call chain may be as long as the code allows.
    struct Frame {
      size_t f;
      std::vector<size_t> callees;
      size_t at = 0;
    };
    for (size_t root = 0; root < n; ++root) {
      if (index[root] >= 0) continue;
      std::vector<Frame> frames;
      auto enter = [&](size_t f) {
        index[f] = low[f] = next++;
        stack.push_back(f);
        onStack[f] = true;
        Frame frame{f, {}, 0};
        for (const auto& [key, site] : functions[f].callees) frame.callees.push_back(key.first);
        frames.push_back(std::move(frame));
      };
      enter(root);
      while (!frames.empty()) {
        Frame& top = frames.back();
        if (top.at < top.callees.size()) {
          const size_t c = top.callees[top.at++];
          // enter() may reallocate `frames`, so `top` must not be used after it; the loop fetches
          // it afresh. A callee already off the stack belongs to a finished part and must not
          // lower `low`.
          if (index[c] < 0)
            enter(c);
          else if (onStack[c])
            low[top.f] = std::min(low[top.f], index[c]);
          continue;
        }
        const size_t f = top.f;
        frames.pop_back();
        // Does what the return from a recursive call would: the caller can reach whatever its
        // callee can.
        if (!frames.empty()) low[frames.back().f] = std::min(low[frames.back().f], low[f]);
        if (low[f] != index[f]) continue;
        std::vector<size_t> round;
        size_t member;
        do {
          member = stack.back();
          stack.pop_back();
          onStack[member] = false;
          round.push_back(member);
        } while (member != f);
        rounds.push_back(std::move(round));
      }
    }
    return rounds;
  }

  // Held by reference, so the input must outlive the Analysis.
  const RunReportInput& input_;
  std::vector<Instruction> code_;
  std::vector<int> indexAt_;
  std::vector<uint64_t> ran_;
  std::map<uint32_t, size_t> functionAt_;
  std::vector<int> owner_;
};

// The order must match the "events: Ir ns" header line.
std::string Cost2(const Cost& c) {
  return std::to_string(c.ir) + " " + std::to_string(c.ns);
}

}  // namespace

std::string CallgrindProfile(const RunReportInput& input) {
  Analysis a(input);
  std::string out =
      "# callgrind format\n"
      "version: 1\n"
      "creator: zxshell 0.1.0\n"
      "cmd: " +
      input.command +
      "\n"
      "positions: line\n"
      "event: Ir : VM instructions\n"
      "event: ns : Wall time (ns)\n"
      "events: Ir ns\n"
      "summary: " +
      Cost2(a.total) + "\n\n";
  // Names are given once, then by number.
  const size_t builtinBase = a.functions.size() + 1;
  // Ids 1 to n are the functions and those from builtinBase on the builtin rows: with 3 functions,
  // row 5 has id 9. Slot 0 is unused.
  std::vector<bool> named(builtinBase + std::size(kBuiltins), false);
  auto fnName = [&](size_t id, const std::string& name) {
    std::string ref = "(" + std::to_string(id) + ")";
    // The name goes with the first use in the text, so calls must be made in the order their
    // results are appended.
    if (!named[id]) {
      named[id] = true;
      ref += " " + name;
    }
    return ref;
  };
  out += "fl=(1) " + input.source.path + "\n";
  bool builtinFileNamed = false;
  auto builtinFile = [&] {
    std::string ref = "(2)";
    if (!std::exchange(builtinFileNamed, true)) ref += std::string(" ") + kBuiltinFile;
    return ref;
  };
  for (size_t f = 0; f < a.functions.size(); ++f) {
    const Function& fn = a.functions[f];
    if (fn.calls == 0 && fn.self.ir == 0) continue;
    out += "fn=" + fnName(f + 1, fn.name) + "\n";
    for (const auto& [line, cost] : fn.lines)
      out += std::to_string(line) + " " + Cost2(cost) + "\n";
    for (const auto& [key, site] : fn.callees) {
      const Function& callee = a.functions[key.first];
      out += "cfl=(1)\ncfn=" + fnName(key.first + 1, callee.name) +
             "\ncalls=" + std::to_string(site.calls) + " " +
             std::to_string(a.LineOf(callee.entry)) + "\n" + std::to_string(key.second) + " " +
             Cost2(site.inclusive) + "\n";
    }
    // Builtins have no source line, so the target position is 0, the line their own blocks use
    // below.
    for (const auto& [key, site] : fn.builtins)
      out += "cfl=" + builtinFile() +
             "\ncfn=" + fnName(builtinBase + key.first, std::string(kBuiltins[key.first].name)) +
             "\ncalls=" + std::to_string(site.calls) + " 0\n" + std::to_string(key.second) + " " +
             Cost2(site.inclusive) + "\n";
  }
  for (size_t row = 0; row < std::size(kBuiltins); ++row) {
    if (a.builtinCalls[row] == 0) continue;
    out += "\nfl=" + builtinFile() +
           "\nfn=" + fnName(builtinBase + row, std::string(kBuiltins[row].name)) + "\n0 " +
           Cost2(a.builtinTotals[row]) + "\n";
  }
  out += "\ntotals: " + Cost2(a.total) + "\n";
  return out;
}

std::string LcovTracefile(const RunReportInput& input, const std::string& testName) {
  Analysis a(input);
  std::string out = "TN:" + testName + "\nSF:" + input.source.path + "\n";
  size_t hit = 0;
  for (const Function& fn : a.functions)
    out += "FN:" + std::to_string(a.LineOf(fn.entry)) + "," + fn.name + "\n";
  for (const Function& fn : a.functions) {
    out += "FNDA:" + std::to_string(fn.calls) + "," + fn.name + "\n";
    hit += fn.calls > 0;
  }
  out += "FNF:" + std::to_string(a.functions.size()) + "\nFNH:" + std::to_string(hit) + "\n";
  // Each conditional jump: branch 0 taken, branch 1 not taken.
  size_t branches = 0, branchesHit = 0;
  std::map<int, uint64_t> lines;  // a line's count: its first instruction's
  const std::vector<Instruction>& code = a.code();
  for (size_t i = 0; i < code.size(); ++i) {
    const Instruction& in = code[i];
    const int line = a.LineOf(in.offset);
    if (line <= 0) continue;
    const uint64_t ran = a.Ran(in.offset);
    // Keeps the first count seen, and code runs by ascending offset: a line whose instructions ran
    // 10 and then 3 times reports 10.
    lines.try_emplace(line, ran);
    if (!IsConditionalJump(in.op)) continue;
    // A jump run 10 times with 3 arrivals straight on was taken 7 times. The minimum keeps the
    // unsigned subtraction from wrapping.
    const uint64_t notTaken = std::min(ran, a.StraightOn(in.offset + a.Length(i)));
    const uint64_t taken = ran - notTaken;
    // A dash marks a jump that never ran, as distinct from a branch of a jump that ran but never
    // went that way, which gives 0.
    auto count = [&](uint64_t c) { return ran ? std::to_string(c) : std::string("-"); };
    out += "BRDA:" + std::to_string(line) + ",0,0," + count(taken) + "\n";
    out += "BRDA:" + std::to_string(line) + ",0,1," + count(notTaken) + "\n";
    branches += 2;
    branchesHit += (taken > 0) + (notTaken > 0);
  }
  out += "BRF:" + std::to_string(branches) + "\nBRH:" + std::to_string(branchesHit) + "\n";
  size_t linesHit = 0;
  for (const auto& [line, count] : lines) {
    out += "DA:" + std::to_string(line) + "," + std::to_string(count) + "\n";
    linesHit += count > 0;
  }
  out += "LF:" + std::to_string(lines.size()) + "\nLH:" + std::to_string(linesHit) +
         "\nend_of_record\n";
  return out;
}

}  // namespace zx

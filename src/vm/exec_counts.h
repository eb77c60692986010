// What a profile and a coverage report are made of, counted where control
// moves rather than at every instruction, so that a counted run stays on
// the fast loop with its fused runs: how often control arrived at each
// code offset by a jump taken, a call or a return (and the start), how
// often a conditional jump was not taken (by the offset it went on to),
// and the time of the builtin calls by their CallBI. How often each
// instruction ran follows from these over the code's straight-line
// reading (InstructionCounts): an instruction runs as often as the one
// before it, unless that one moved control, plus the arrivals at it.
//
// Set Vm::counts before the run; the loops count on the applet thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zx {

struct ExecCounts {
  explicit ExecCounts(uint32_t codeSize)
      : arrivals(size_t{codeSize} + 1),
        straightOn(size_t{codeSize} + 1),
        builtinNs(size_t{codeSize} + 1) {}

  // Offsets past the code (a return to a forged address) count nowhere.
  void Arrive(uint32_t at) {
    if (at < arrivals.size()) ++arrivals[at];
  }
  void StraightOn(uint32_t at) {
    if (at < straightOn.size()) ++straightOn[at];
  }
  // The run ended before the instruction at `at` ran, although control was
  // on its way there.
  void EndedBefore(uint32_t at) {
    if (at < arrivals.size()) --arrivals[at];
  }
  void BuiltinTime(uint32_t at, uint64_t ns) {
    if (at < builtinNs.size()) builtinNs[at] += ns;
  }
  // A plain form (a builtin that only reads its arguments) takes a few
  // nanoseconds, less than reading the clock twice: one call in
  // kPlainSampleEvery is timed, and stands for the others.
  static constexpr uint32_t kPlainSampleEvery = 16;
  bool SamplePlain() { return ++plainCalls_ % kPlainSampleEvery == 0; }

  std::vector<int64_t> arrivals;
  std::vector<uint64_t> straightOn;
  std::vector<uint64_t> builtinNs;  // by the offset of the CallBI
  uint64_t runNs = 0;               // the whole run, start to end

 private:
  uint32_t plainCalls_ = 0;
};

// How often the instruction at each offset ran, for the instructions of
// the code's straight-line reading from offset 0 (0 at the other offsets).
std::vector<uint64_t> InstructionCounts(std::span<const uint8_t> code, const ExecCounts& counts);

// The instruction's length at `offset` (an undefined opcode is one byte).
uint32_t InstructionLength(std::span<const uint8_t> code, uint32_t offset);
// Whether the instruction moves control so that the next one in the
// straight-line reading does not follow it by itself: a jump, a call, a
// return, Halt, a conditional jump (whose way on is counted apart).
bool EndsStraightRun(uint8_t op);
bool IsConditionalJump(uint8_t op);

}  // namespace zx

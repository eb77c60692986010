// A run's profile and coverage, made from what the loops counted
// (vm/exec_counts.h) over the applet's code and the source its
// instructions come from (the disassembly, or the assembler source through
// its line map):
//
//  - functions: the outermost code (from offset 0) and every Call target,
//    named as zxdis labels them (L0003); an instruction belongs to the
//    function from whose start it is reached without a call, jumps
//    followed;
//  - the callgrind format (callgrind_annotate, KCachegrind): per source
//    line the VM instructions run and their wall time as two events, calls
//    between functions with their counts and inclusive costs, and each
//    builtin as a function of its own that the calls reach, with its time;
//  - an lcov tracefile (genhtml, lcov -a): each line's count, the functions
//    with their calls, each conditional jump taken and not taken.
//
// Time is measured around every builtin call; the machine's own time (the
// run's less the builtins') is shared out over the instructions by their
// counts. Inclusive costs follow from the calls counted at each call site:
// each call of a function costs the same (its average), the one figure
// that counts alone can give; recursion included.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vm/exec_counts.h"
#include "vm/line_map.h"

namespace zx {

// Where each instruction of the code comes from.
struct SourceLines {
  std::string path;                // the source file, as the reports name it
  std::vector<LineEntry> entries;  // ascending offsets
};

struct RunReportInput {
  std::span<const uint8_t> code;
  const ExecCounts* counts = nullptr;
  SourceLines source;
  std::string command;  // the applet, for the profile's header
};

std::string CallgrindProfile(const RunReportInput& input);
// `testName`: the tracefile's TN (letters, digits and '_'; may be empty).
std::string LcovTracefile(const RunReportInput& input, const std::string& testName);

}  // namespace zx

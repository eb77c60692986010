// --profile FILE and --coverage FILE: an observer of the run that has the
// loops count (vm/exec_counts.h) and, when the run ends, writes what they
// counted as a callgrind profile and as an lcov tracefile
// (profile/run_report.h). Lines are those of the assembler source when the
// applet has a line map from zxasm beside it that matches its code, else
// of its disassembly, which is written beside FILE as APPLET.zxdis (the
// same name for every run of an applet, so that `lcov -a` merges the
// tracefiles of several runs).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/options.h"
#include "shell/report_file.h"
#include "vm/exec_counts.h"
#include "vm/observer.h"
#include "vm/output.h"

namespace zx {

class RunReports final : public RunObserver {
 public:
  RunReports(const Options& options, Output& err) : options_(options), err_(err) {}
  bool wanted() const { return !options_.profile.empty() || !options_.coverage.empty(); }

  // Before the run: makes the files, so that one that cannot be written is
  // a mistake of the command line; false with `*error`.
  bool Create(std::string* error);
  // After the run, the applet thread joined: writes the reports, or takes
  // the files away again when no run came to count (no applet file). Here
  // rather than at the run's end, so that the close deadline, which waits
  // for the applet thread, never waits for the writing.
  void Finish();

  // ---- RunObserver (applet thread) ----
  void RunStarting(Vm& vm) override;
  void BeforeInstruction(Vm&, uint32_t, bool) override {}
  void RunEnded(Vm& vm) override;

 private:
  void Write(ReportFile& file, const std::string& text);
  void WriteReports();

  const Options& options_;
  Output& err_;
  ReportFile profile_;
  ReportFile coverage_;
  std::optional<ExecCounts> counts_;
  std::vector<uint8_t> code_;  // the code that ran, kept from the run's end
  bool ended_ = false;
};

}  // namespace zx

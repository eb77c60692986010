// The counts of a profiled run (vm/exec_counts.h), counted only where
// control moves, against the instructions an observer sees one by one on
// the checked loop: every instruction's count and every conditional jump's
// outcome, for the machine's own cases (fused runs, returns, calls into a
// Link, array runs, code that ends in a loop) and the benchmarks' kinds of
// loops, on the fast loop and on the checked loop alike.
#include "vm/exec_counts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "asm/assembler.h"
#include "test_run.h"
#include "vm/observer.h"
#include "vm/opcodes.h"
#include "vm/vm.h"

namespace zx {
namespace {

struct Outcomes {
  std::map<uint32_t, uint64_t> ran;       // by offset
  std::map<uint32_t, uint64_t> notTaken;  // by the conditional jump's offset
  bool operator==(const Outcomes&) const = default;
};

// Sees every instruction, and where the one before went.
class EveryStep : public RunObserver {
 public:
  bool EveryInstruction() const override { return true; }
  void BeforeInstruction(Vm& vm, uint32_t pc, bool) override {
    // The loop looks once more before it finds the run stopped (an error, a
    // return to a negative address): that instruction never runs.
    if (!vm.running() || pc >= vm.state.codeSize) return;
    ++seen.ran[pc];
    if (last && IsConditionalJump(vm.state.code[*last]) &&
        pc == *last + InstructionLength({vm.state.code, vm.state.codeSize}, *last))
      ++seen.notTaken[*last];
    last = pc;
  }
  Outcomes seen;
  std::optional<uint32_t> last;
};

// Has the loops count, and reads what they counted when the run ends.
class Counted : public RunObserver {
 public:
  void RunStarting(Vm& vm) override {
    counts.emplace(vm.state.codeSize);
    vm.counts = &*counts;
  }
  void BeforeInstruction(Vm&, uint32_t, bool) override {}
  void RunEnded(Vm& vm) override {
    const std::span<const uint8_t> code(vm.state.code, vm.state.codeSize);
    const std::vector<uint64_t> ran = InstructionCounts(code, *counts);
    for (uint32_t at = 0; at < code.size(); at += InstructionLength(code, at)) {
      if (ran[at]) found.ran[at] = ran[at];
      if (!IsConditionalJump(code[at])) continue;
      const uint64_t on = counts->straightOn[at + InstructionLength(code, at)];
      if (on) found.notTaken[at] = on;
    }
    vm.counts = nullptr;
  }
  std::optional<ExecCounts> counts;
  Outcomes found;
};

// The offsets whose counts differ, for the message.
std::string Differences(const std::map<uint32_t, uint64_t>& a,
                        const std::map<uint32_t, uint64_t>& b) {
  std::string out;
  std::map<uint32_t, std::pair<uint64_t, uint64_t>> both;
  for (const auto& [at, n] : a) both[at].first = n;
  for (const auto& [at, n] : b) both[at].second = n;
  for (const auto& [at, n] : both)
    if (n.first != n.second)
      out += " @" + std::to_string(at) + ": " + std::to_string(n.first) + " counted, " +
             std::to_string(n.second) + " seen;";
  return out;
}

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void RunWith(const std::string& path, RunObserver& observer, bool checked) {
  test::TestRun run;
  run.vm.checkedLoop = checked;
  run.vm.Observe(&observer);
  run.vm.EnterAppletThread();
  std::thread thread([&] { run.vm.AppletThreadMain(&path); });
  thread.join();
}

class ExecCountsTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ExecCountsTest, CountsAtTransfersAreEveryInstructionsCounts) {
  assembler::AssembleResult assembled = assembler::Assemble(Read(GetParam()), GetParam());
  ASSERT_TRUE(assembled.ok()) << (assembled.errors.empty() ? "" : assembled.errors[0]);
  char name[] = "/tmp/zx-counts-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, assembled.bytes.data(), assembled.bytes.size()),
            static_cast<ssize_t>(assembled.bytes.size()));
  close(fd);
  EveryStep truth;
  RunWith(name, truth, false);
  for (bool checked : {false, true}) {
    Counted counted;
    RunWith(name, counted, checked);
    const char* loop = checked ? "checked loop:" : "fast loop:";
    EXPECT_TRUE(counted.found.ran == truth.seen.ran)
        << loop << Differences(counted.found.ran, truth.seen.ran);
    EXPECT_TRUE(counted.found.notTaken == truth.seen.notTaken)
        << loop << Differences(counted.found.notTaken, truth.seen.notTaken);
  }
  std::remove(name);
}

std::vector<std::string> Cases() {
  std::vector<std::string> cases;
  for (const auto& entry : std::filesystem::directory_iterator(ZX_TESTS_DIR "/applets/vm"))
    if (entry.path().extension() == ".zxs") cases.push_back(entry.path().string());
  std::sort(cases.begin(), cases.end());
  return cases;
}

INSTANTIATE_TEST_SUITE_P(MachineCases, ExecCountsTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return std::filesystem::path(info.param).stem().string();
                         });

}  // namespace
}  // namespace zx

// The machine's observer (vm/observer.h) and the line maps (vm/line_map.h):
// a mark is seen exactly as often as its instruction runs, wherever it
// lies (inside a fused run, at a Link a call enters past, after an Array),
// attention reaches a loop of fused instructions, a run-time error is seen
// before its box; the assembler's and the disassembler's lines name the
// instructions at their offsets.
#include "vm/observer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <sstream>
#include <thread>

#include "asm/assembler.h"
#include "asm/disassembler.h"
#include "test_run.h"
#include "vm/line_map.h"
#include "vm/opcodes.h"
#include "vm/vm.h"

namespace zx {
namespace {

// Counts up a loop, calls a function of one argument that recurses (a
// CallLink, a call of a variable, a Push2Call), reads and writes an array
// element, compares and branches on ints and floats and on an Or, runs a
// counted loop (its step and jump back made one with its test), and
// prints.
constexpr std::string_view kLoops = R"(
.global int i
.global int total
.global int a[4]
.global float f
.global int k
loop:   GetG i
        CInt 5
        LT
        Pop
        GetG f
        CFloat 0.5
        GT
        JmpZ cold
        GetG f
        Pop
cold:   GetG i
        GetG f
        Or
        JmpNZ warm
warm:   GetG i
        CInt 3
        Array
        SetG a
        Pop
        GetG i
        Call count
        GetG total
        Add
        SetG total
        Pop
        CInt 2
        Array
        GetG a
        Pop
        IncGA i
        CInt 20
        LT
        JmpNZ loop
        CInt 0
        SetG k
        Pop
ktest:  GetG k
        CInt 3
        LT
        JmpZ kdone
        IncGB total
        Pop
        IncGB k
        Pop
        Jmp ktest
kdone:  GetG total
        ToString
        CallBI putsl
        Pop
        Halt
count:  Link 1
        GetL 0
        CInt 0
        GT
        JmpZ done
        GetL 0
        CInt 1
        Sub
        Call count
        Pop
done:   GetL 0
        SetRet
        UnLink
        Ret 1
)";

constexpr std::string_view kSpin = R"(
.global int i
spin:   IncGA i
        Pop
        GetG i
        CInt 0
        NEq
        JmpNZ spin
        JmpZ spin
)";

class TempApplet {
 public:
  explicit TempApplet(std::string_view source) {
    assembler::AssembleResult result = assembler::Assemble(source, "test.zxs");
    EXPECT_TRUE(result.ok()) << (result.errors.empty() ? "" : result.errors[0]);
    bytes = result.bytes;
    lines = result.lines;
    char name[] = "/tmp/zx-observer-XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    path = name;
  }
  ~TempApplet() { std::remove(path.c_str()); }
  std::string path;
  std::vector<uint8_t> bytes;
  std::vector<LineEntry> lines;
};

// Counts the instructions it sees, by offset; marks the offsets it is given.
class CountingObserver : public RunObserver {
 public:
  bool EveryInstruction() const override { return every; }
  void RunStarting(Vm& vm) override {
    if (late)
      vm.RequestAttention();
    else
      for (uint32_t at : marks) vm.MarkCode(at, true);
  }
  void BeforeInstruction(Vm& vm, uint32_t pc, bool attention) override {
    if (late && attention) {
      // Marks made while the run goes on take effect at once.
      for (uint32_t at : marks) vm.MarkCode(at, true);
      if (!vm.Marked(pc)) return;
    }
    ++seen[pc];
    if (attention) ++attentions;
    if (stopOnAttention && attention) vm.RequestStop();
  }
  void RuntimeError(Vm&, std::u16string_view message) override {
    errors.push_back(ToUtf8(message));
    boxesBefore = boxes ? boxes->size() : 0;
  }
  void RunEnded(Vm&) override { ended = true; }

  bool every = false;
  bool late = false;  // the marks made at the first instruction, not before
  bool stopOnAttention = false;
  std::vector<uint32_t> marks;
  std::map<uint32_t, int> seen;
  std::atomic<int> attentions{0};
  std::vector<std::string> errors;
  const std::vector<std::string>* boxes = nullptr;
  size_t boxesBefore = 0;
  bool ended = false;
};

// One run of the applet with the observer; the console text it printed.
std::string RunObserved(const TempApplet& applet, CountingObserver& observer,
                        const std::function<void(Vm&)>& meanwhile = nullptr) {
  test::TestRun run;
  observer.boxes = &run.console.boxes;
  run.vm.Observe(&observer);
  run.vm.EnterAppletThread();
  std::thread thread([&] { run.vm.AppletThreadMain(&applet.path); });
  if (meanwhile) meanwhile(run.vm);
  thread.join();
  return run.console.text;
}

TEST(RunObserver, AMarkIsSeenAsOftenAsItsInstructionRuns) {
  TempApplet applet(kLoops);
  CountingObserver every;
  every.every = true;
  const std::string printed = RunObserved(applet, every);
  EXPECT_EQ(printed, "193\r\n");
  EXPECT_TRUE(every.ended);
  ASSERT_FALSE(applet.lines.empty());
  for (bool late : {false, true}) {
    for (const LineEntry& instruction : applet.lines) {
      CountingObserver marked;
      marked.late = late;
      marked.marks = {instruction.offset};
      EXPECT_EQ(RunObserved(applet, marked), printed);
      EXPECT_EQ(marked.seen[instruction.offset], every.seen[instruction.offset])
          << "the instruction at " << instruction.offset << " (line " << instruction.line
          << "), marked " << (late ? "while running" : "before");
      marked.seen.erase(instruction.offset);
      EXPECT_TRUE(marked.seen.empty()) << "only the marked instruction is seen";
    }
  }
}

TEST(RunObserver, NothingMarkedShowsNothing) {
  TempApplet applet(kLoops);
  CountingObserver none;
  EXPECT_EQ(RunObserved(applet, none), "193\r\n");
  EXPECT_TRUE(none.seen.empty());
}

TEST(RunObserver, AttentionReachesALoopOfFusedRuns) {
  TempApplet applet(kSpin);
  CountingObserver observer;
  observer.stopOnAttention = true;
  RunObserved(applet, observer, [](Vm& vm) {
    // Until the applet thread has started its loop, a request may come
    // before the run: it is asked again until the run takes one.
    while (vm.running()) {
      vm.RequestAttention();
      std::this_thread::yield();
    }
  });
  EXPECT_GE(observer.attentions.load(), 1);
}

TEST(RunObserver, ARunTimeErrorIsSeenBeforeItsBox) {
  TempApplet applet(R"(
        CString "a"
        CInt 1
        Sub
        Halt
)");
  CountingObserver observer;
  RunObserved(applet, observer);
  ASSERT_EQ(observer.errors.size(), 1u);
  EXPECT_EQ(observer.errors[0], "Cannot subtract with strings");
  EXPECT_EQ(observer.boxesBefore, 0u);
}

TEST(LineMap, TheAssemblersLinesRoundTripThroughTheSideFile) {
  TempApplet applet(kLoops);
  std::span<const uint8_t> code(applet.bytes.data() + kHeaderSize,
                                DecodeHeader(applet.bytes.data()).codeSize);
  LineMap map;
  map.source = "loops.zxs";
  map.codeSize = static_cast<uint32_t>(code.size());
  map.codeHash = CodeHash(code);
  map.entries = applet.lines;
  std::string problem;
  std::optional<LineMap> back = ParseLineMap(FormatLineMap(map), &problem);
  ASSERT_TRUE(back) << problem;
  EXPECT_EQ(back->source, "loops.zxs");
  EXPECT_EQ(back->entries, map.entries);
  EXPECT_TRUE(back->Matches(code));
  std::vector<uint8_t> changed(code.begin(), code.end());
  changed[0] ^= 1;
  EXPECT_FALSE(back->Matches(changed));
  // The source's first instruction is on line 7, `Link 1` on line 57.
  EXPECT_EQ(map.entries.front(), (LineEntry{0, 7}));
  EXPECT_EQ(map.LineOf(1), 7);
  ASSERT_TRUE(map.FirstAtOrAfter(57));
  EXPECT_EQ(map.FirstAtOrAfter(57)->line, 57);
  EXPECT_EQ(code[map.FirstAtOrAfter(57)->offset], static_cast<uint8_t>(Op::Link));
  EXPECT_EQ(LineMapPathFor("/x/loops.app"), "/x/loops.zxmap");
}

TEST(LineMap, ParseRefusesWhatIsNoMap) {
  const char* const kBad[] = {
      "",
      "zxmap 2\nsource a\ncode 1 0\n",
      "zxmap 1\ncode 4 ff\n0 1\n",
      "zxmap 1\nsource a\ncode 4 zz\n",
      "zxmap 1\nsource a\ncode 4 ff\n2 1\n1 2\n",
      "zxmap 1\nsource a\ncode 4 ff\n4 1\n",
      "zxmap 1\nsource a\ncode 4 ff\n0 0\n",
      "zxmap 1\nsource a\ncode 4 ff\n0 x\n",
  };
  for (const char* text : kBad) {
    std::string problem;
    EXPECT_FALSE(ParseLineMap(text, &problem)) << text;
    EXPECT_FALSE(problem.empty()) << text;
  }
}

TEST(LineMap, DisassemblyLinesNameTheirInstructions) {
  TempApplet applet(kLoops);
  assembler::Disassembly listing = assembler::DisassembleWithLines(applet.bytes);
  std::vector<std::string> text;
  std::istringstream in(listing.text);
  for (std::string line; std::getline(in, line);) text.push_back(line);
  ASSERT_EQ(listing.lines.size(), applet.lines.size()) << "one line per instruction";
  const uint8_t* code = applet.bytes.data() + kHeaderSize;
  for (const LineEntry& e : listing.lines) {
    ASSERT_GE(e.line, 1);
    ASSERT_LE(static_cast<size_t>(e.line), text.size());
    std::string_view name = kOpInfo[code[e.offset]].name;
    EXPECT_EQ(text[e.line - 1].find("    " + std::string(name)), 0u)
        << "line " << e.line << ": " << text[e.line - 1];
  }
}

}  // namespace
}  // namespace zx

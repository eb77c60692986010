// The virtual machine of one applet run: its heaps and texts, the loaded
// sections, the interpreter's registers, the running flag and the stop
// protocol. One instance per process; the interpreter and every builtin run
// on the applet thread, the stop protocol may run on either thread.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "vm/applet_file.h"
#include "vm/builtin_call.h"
#include "vm/builtin_table.h"
#include "vm/debug_log.h"
#include "vm/exec_counts.h"
#include "vm/heap.h"
#include "vm/observer.h"
#include "vm/run_host.h"
#include "vm/stop.h"
#include "vm/texts.h"
#include "vm/value.h"

namespace zx {

inline constexpr uint32_t kInitialStackSlots = 512;
inline constexpr uint32_t kStackStep = 10;

// Where the fast loop's reach in a code of `size` bytes ends. Jumps and
// calls name 16-bit targets, so code past the first 64 KiB is reached only
// straight on or by a forged return; it is left to the checked loop, which
// bounds the fast loop's tables to about a megabyte. (Below it, an
// instruction whose operand runs past the code's end is the checked
// loop's too: the fast loop's decoding says so.)
inline constexpr uint32_t kFastReach = 1u << 16;
inline uint32_t FastEnd(uint32_t size) {
  return std::min<uint32_t>(size, kFastReach);
}

struct VmState {
  const uint8_t* code = nullptr;
  uint32_t codeSize = 0;
  int32_t pc = 0;        // the instruction being executed, for the error log
  int32_t pending = -1;  // the array index that Array left for the next instruction
  Value* stack = nullptr;
  uint32_t stackTop = 0;
  uint32_t stackCapacity = 0;
  uint32_t stackReserved = 0;  // slots of the block behind the stack, >= stackCapacity
  // A growth of the stack failed at this capacity: the next push that
  // reaches it overflows. The fast loop then leaves every instruction to
  // the checked loop, so that neither retries the growth.
  bool stackSealed = false;
  int32_t framePointer = 0;
  Value returnValue = IntValue(0);
  const uint8_t* floatTable = nullptr;
  uint32_t floatCount = 0;
  const char16_t* stringTable = nullptr;
  uint32_t stringUnits = 0;
  Value* globals = nullptr;
  uint32_t globalCount = 0;
  const uint8_t* descriptors = nullptr;
  uint32_t descriptorCount = 0;
};

class Vm {
 public:
  Vm(RunHost& host, DebugLog& log);
  ~Vm();
  Vm(const Vm&) = delete;
  Vm& operator=(const Vm&) = delete;

  RunHost& host;
  DebugLog& log;
  RuntimeHeaps heaps;
  TextStore texts{heaps};
  AppletHeader header;
  VmState state;
  bool trace = false;
  bool checkedLoop = false;  // every instruction through the checked loop
  // How many instructions each loop ran. The checked loop always counts (it
  // is the slow way in any case); the fast loop only with countSteps, and
  // then with no run fused, so that one count is one instruction.
  bool countSteps = false;
  struct StepCounts {
    uint64_t fast = 0;
    uint64_t checked = 0;
  } steps;
  // Fuzzing builds only (ZX_TRANSFER_BUDGET): the run stops after this many
  // jumps, calls and returns (0: no limit), so that an input that loops
  // forever ends, at the same instruction on either loop. Other builds
  // neither count nor look at it.
  uint64_t transferBudget = 0;
  // Set before the run, for a profile or coverage: the loops count into it
  // where control moves (exec_counts.h). Takes the place of countSteps.
  ExecCounts* counts = nullptr;

  // The handlers of the 167 rows and the subsystems they reach; until this
  // is called every row is an unbuilt one (the machine's own tests). The
  // fast loop calls a row's plain form, where `plain` gives one, in place
  // of its handler; without them it calls the handlers alone.
  void BindBuiltins(const BuiltinHandler* handlers, Services* services,
                    const PlainBuiltin* plain = nullptr);

  // ---- an observer of the run (observer.h) ----
  // Set before the run starts; null: nothing watches (the loops run as if
  // there were no observers at all).
  void Observe(RunObserver* observer) { observer_ = observer; }
  RunObserver* observer() const { return observer_; }
  // Applet thread, from RunStarting on (inside the observer's calls): the
  // observer sees the instruction at `offset` before it runs. Offsets
  // outside the code are ignored.
  void MarkCode(uint32_t offset, bool marked);
  void ClearMarks();
  bool Marked(uint32_t offset) const { return offset < marks_.size() && marks_[offset] != 0; }
  // Any thread: the observer sees the next instruction that the fast loop
  // hands over, at its next jump, call, return or builtin call at the
  // latest. Nothing once the run is stopping.
  void RequestAttention();

  // ---- loader (applet thread) ----
  // The UI thread's look at the header. `reason` says why a file was refused.
  enum class HeaderCheck { Ok, WrongMagic, Unreadable };
  static HeaderCheck CheckHeader(const std::string& path, std::string* reason);
  // Called by the starter before the thread runs, so that a stop protocol
  // racing with the start never releases sections under the loader.
  void EnterAppletThread();
  int AppletThreadMain(const std::string* path);
  bool LoadApplet(const std::string& path);
  bool AllocateSections();
  void InitGlobals();
  void RunApplet();
  // The operand stack of a run: 512 zero-filled slots on the ValueHeap.
  bool CreateStack();
  void FreeStack();

  // ---- operand stack ----
  void Push(Value v) {
    if (state.stackTop >= state.stackCapacity) [[unlikely]] {
      StackOverflow(v);
      return;
    }
    state.stack[state.stackTop++] = v;
    if (state.stackTop == state.stackCapacity) [[unlikely]]
      ResizeStack(state.stackCapacity + kStackStep);
  }
  Value Pop() {
    if (state.stackTop == 0) [[unlikely]]
      return StackUnderflow();
    Value v = state.stack[--state.stackTop];
    if (state.stackTop + 2 * kStackStep < state.stackCapacity) [[unlikely]]
      ResizeStack(state.stackCapacity - kStackStep);
    return v;
  }

  // Pops and frees n values, one at a time as Pop does.
  void PopAndFree(uint32_t n) {
    for (uint32_t i = 0; i < n && running(); ++i) FreeValue(texts, Pop());
  }

  // Pop for a value that was used in place.
  void DropTop() {
    --state.stackTop;
    if (state.stackTop + 2 * kStackStep < state.stackCapacity) [[unlikely]]
      ResizeStack(state.stackCapacity - kStackStep);
  }

  // CallBI k: runs row k's handler on the arguments on the stack, takes
  // them off and pushes the result (a Void for a row of 167 or more).
  void CallBuiltin(uint32_t row);

  // The top value without taking it, or a Void on an empty stack.
  Value Peek() const { return state.stackTop ? state.stack[state.stackTop - 1] : VoidValue(); }
  void ReturnValue(Value v) {
    FreeValue(texts, state.returnValue);
    state.returnValue = v;
  }

  // ---- errors ----
  void ShowAlert(std::u16string_view text);
  void FatalError(std::u16string_view text);
  void RuntimeError(std::u16string_view text);
  void RuntimeErrorSilent();
  // Duplicates a text for a new holder; FatalError when memory is exhausted.
  TextHandle DupString(TextHandle h);
  TextHandle DupString(std::u16string_view text);

  // ---- running flag and stop protocol ----
  bool running() const { return running_.load(std::memory_order_relaxed) != 0; }
  // The run's one stop: requested together with the clearing of the running
  // flag. Every blocking wait of the applet thread registers with it.
  std::stop_token stopToken() const { return stop_.token(); }
  // The same stop as a descriptor for waits in poll().
  int stopFd() const { return stop_.fd(); }
  // Clears the running flag and stops the run, without waiting for the
  // applet thread (either thread, any time, also before the run began).
  void RequestStop();
  void StopAppletThread();
  void ReleaseAppletSections();
  void CloseApplet();
  // Waits (up to `ms`) until the applet thread has left the interpreter.
  bool WaitOutsideInterpreter(int ms);
  bool insideInterpreter() const { return inside_.load(); }
  bool onAppletThread() const;

  // True once a run-time or fatal error showed its message (console exit 3).
  bool errorShown() const { return errorShown_.load(); }
  bool fatal() const { return fatal_.load(); }

 private:
  friend class BuiltinCall;

  // The checked loop: every read of code, constants, globals and stack
  // checked, every instruction and operand type handled. With kStep it
  // runs one instruction from state.pc and returns; false once the run
  // has ended (Halt, a stop, a pc that left the code).
  template <bool kTrace, bool kStep>
  bool FetchLoop();
  // The fast loop: the machine's registers in locals, the common
  // instructions on their common operands; everything else one checked
  // step at a time (fast_loop.cpp). kCount: see countSteps; kProfile:
  // counting into `counts`. True when it is to be entered again, from
  // state.pc: an observer changed the marks.
  template <bool kCount, bool kProfile = false>
  bool FastLoop();
  // One checked step (FetchLoop<kTrace, true>) with what it did counted
  // into `counts`: where control went, and a builtin call's time.
  template <bool kTrace>
  bool CountedStep();
  // Brings the stack's capacity in line with its top after the fast loop
  // moved the top without it: the steps of ten it would have taken.
  void SettleStack();
  // Takes n values off the stack at once (fewer if it holds fewer).
  void DropValues(uint32_t n);
  // The part of a builtin call that both loops share: the return slot
  // emptied and row's handler run on the arguments on the stack. The caller
  // frees the values from `keep` up, takes them off and pushes `result`.
  struct BuiltinOutcome {
    Value result;
    uint32_t keep;
  };
  BuiltinOutcome InvokeBuiltin(uint32_t row);
  void ResizeStack(uint32_t capacity);
  void StackOverflow(Value v);
  Value StackUnderflow();
  void TraceInstruction(int32_t pc, uint8_t op);
  // The observer's look before a checked step at state.pc: called for
  // every step of an observed run's slow path, it calls the observer when
  // the step is one it asked to see.
  void ObserveStep();
  // An observed run on the checked loop alone, the observer looking
  // before each step (every instruction, a trace, the checked loop).
  void ObservedLoop();
  // Takes a pending attention request; true when there was one.
  bool TakeAttention();
  // One jump, call or return was taken (see transferBudget); true when
  // that spent the budget, so that the run stops right here on either loop,
  // also on a branch not taken, where the fast loop looks at no stop.
  bool CountTransfer() {
#ifdef ZX_TRANSFER_BUDGET
    if (transferBudget != 0 && --transferBudget == 0) {
      RequestStop();
      return true;
    }
#endif
    return false;
  }

  RunObserver* observer_ = nullptr;
  bool everyInstruction_ = false;  // the observer's choice, for this run
  // One byte per code byte once anything is marked; the fast loop decodes
  // again when the marks changed (both on the applet thread only).
  std::vector<uint8_t> marks_;
  uint32_t markCount_ = 0;
  bool marksChanged_ = false;
  std::atomic<bool> attention_{false};

  const BuiltinHandler* handlers_;
  // By the CallBI operand's byte, so that no row needs a bound check.
  std::array<PlainBuiltin, 256> plain_{};
  Services* services_ = nullptr;

  std::atomic<uint8_t> running_{1};
  StopSignal stop_;
  // What the fetch loop compares pc with: the code size while running, 0 from
  // the moment the flag is cleared (set together, under stopMutex_).
  std::atomic<uint32_t> fetchLimit_{0};
  // The same for the fast loop (FastEnd): a transfer of control compares
  // pc with this one number and is done.
  std::atomic<uint32_t> fastLimit_{0};
  std::atomic<bool> inside_{false};
  std::atomic<bool> errorShown_{false};
  std::atomic<bool> fatal_{false};
  std::atomic<uint64_t> appletThreadId_{0};

  std::mutex stopMutex_;  // guards the section pointers and the wake-ups below
  std::condition_variable stopCv_;
  uint8_t* code_ = nullptr;
  uint8_t* floats_ = nullptr;
  uint8_t* descriptors_ = nullptr;
  uint8_t* strings_ = nullptr;
  Value* globals_ = nullptr;
};

}  // namespace zx

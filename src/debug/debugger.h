// The debugger of one run: the machine's observer (vm/observer.h) that
// stops the applet thread at breakpoints, at steps, on a pause and on a
// run-time error, and lets the protocol's thread look at the stopped
// machine. It knows nothing of the protocol: the protocol's server tells
// it what to do and hears from it through DebuggerEvents.
//
// Threads: the applet thread calls the observer's functions and waits
// inside them while the applet is stopped; every other function is for
// the protocol's thread. A stopped applet thread waits on the run's stop
// too, so a closing shell is never held up by a debugger.
//
// While the applet is stopped the protocol's thread reads and changes the
// machine itself (WithStopped), under the lock that the applet thread must
// take again before it can go on: the machine is never looked at while it
// runs.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "debug/program.h"
#include "vm/observer.h"
#include "vm/vm.h"

namespace zx::debug {

enum class StopReason {
  Entry,
  Breakpoint,
  InstructionBreakpoint,
  FunctionBreakpoint,
  Step,
  Pause,
  Exception
};

struct StopEvent {
  StopReason reason = StopReason::Pause;
  std::string text;                // an exception's message
  std::vector<int> breakpointIds;  // the breakpoints at the stop's place
};

class DebuggerEvents {
 public:
  virtual ~DebuggerEvents() = default;
  // The applet has stopped (applet thread; the machine may be looked at
  // from the moment this is called).
  virtual void Stopped(const StopEvent& event) = 0;
};

enum class BreakpointKind { Instruction, Source, Function };
struct CodeBreakpoint {
  uint32_t offset = 0;
  int id = 0;
};

enum class StepKind { In, Over, Out };
enum class Granularity { Instruction, Line };

class Debugger final : public RunObserver {
 public:
  Debugger(const Program& program, DebuggerEvents& events);

  // ---- the protocol's thread ----
  void SetStopOnEntry(bool on);
  void SetBreakOnErrors(bool on);
  // The breakpoints of one kind, replacing those set before; they take
  // effect at once, also in a running applet.
  void SetBreakpoints(BreakpointKind kind, std::vector<CodeBreakpoint> breakpoints);
  // The applet may start.
  void ConfigurationDone();
  void Continue();
  void Step(StepKind kind, Granularity granularity);
  void Pause();
  bool stopped() const;
  // Runs `look` with the stopped machine; false (and nothing run) when the
  // applet is not stopped.
  bool WithStopped(const std::function<void(Vm&)>& look);
  // The line of `offset` in the source that the frames show: the
  // assembler's when its map fits, else the disassembly's.
  int LineOf(uint32_t offset) const;

  // ---- RunObserver (applet thread) ----
  void RunStarting(Vm& vm) override;
  void BeforeInstruction(Vm& vm, uint32_t pc, bool attention) override;
  void RuntimeError(Vm& vm, std::u16string_view message) override;
  void RunEnded(Vm& vm) override;

 private:
  // A step under way: single steps (attention at every instruction), or a
  // run to an instruction after a return, at a temporary mark.
  struct StepPlan {
    StepKind kind = StepKind::In;
    Granularity granularity = Granularity::Instruction;
    int startLine = 0;
    std::optional<uint32_t> returnTo;  // the mark of the return
    uint32_t returnedTop = 0;          // the stack's top at most, once returned
  };
  enum class Resume { None, Continue, Step };

  // The marks the breakpoints and a step need (applet thread).
  void ApplyMarks(Vm& vm);
  // Stops the applet thread until the protocol lets it go or the run stops
  // (applet thread, with `lock` held).
  void StopHere(Vm& vm, std::unique_lock<std::mutex>& lock, StopEvent event);
  // Sets out on what the protocol asked for when the applet was let go.
  void BeginStep(Vm& vm, std::unique_lock<std::mutex>& lock);
  // Whether a step ends at `pc` (applet thread).
  bool StepEndsAt(Vm& vm, uint32_t pc, bool attention);
  std::optional<StopEvent> BreakpointAt(uint32_t pc) const;

  const Program& program_;
  DebuggerEvents& events_;

  mutable std::mutex mutex_;
  std::condition_variable_any wake_;
  Vm* vm_ = nullptr;  // from RunStarting to RunEnded
  bool stopOnEntry_ = false;
  bool breakOnErrors_ = false;
  bool configured_ = false;
  bool pauseAsked_ = false;
  bool stopped_ = false;
  bool marksDirty_ = false;
  Resume resume_ = Resume::None;
  StepKind stepKind_ = StepKind::In;
  Granularity stepGranularity_ = Granularity::Instruction;
  std::vector<CodeBreakpoint> breakpoints_[3];
  // Applet thread only.
  std::optional<StepPlan> plan_;
};

}  // namespace zx::debug

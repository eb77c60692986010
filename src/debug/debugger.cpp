#include "debug/debugger.h"

#include "vm/opcodes.h"

namespace zx::debug {

Debugger::Debugger(const Program& program, DebuggerEvents& events)
    : program_(program), events_(events) {}

// ---------------------------------------------------------------- the protocol's thread

void Debugger::SetStopOnEntry(bool on) {
  std::lock_guard lock(mutex_);
  stopOnEntry_ = on;
}

void Debugger::SetBreakOnErrors(bool on) {
  std::lock_guard lock(mutex_);
  breakOnErrors_ = on;
}

void Debugger::SetBreakpoints(BreakpointKind kind, std::vector<CodeBreakpoint> breakpoints) {
  std::lock_guard lock(mutex_);
  breakpoints_[static_cast<int>(kind)] = std::move(breakpoints);
  marksDirty_ = true;
  // A running applet takes the marks at its next look; a stopped one when
  // it goes on.
  if (vm_ != nullptr && !stopped_) vm_->RequestAttention();
}

void Debugger::ConfigurationDone() {
  std::lock_guard lock(mutex_);
  configured_ = true;
  wake_.notify_all();
}

void Debugger::Continue() {
  std::lock_guard lock(mutex_);
  if (!stopped_) return;
  resume_ = Resume::Continue;
  wake_.notify_all();
}

void Debugger::Step(StepKind kind, Granularity granularity) {
  std::lock_guard lock(mutex_);
  if (!stopped_) return;
  resume_ = Resume::Step;
  stepKind_ = kind;
  stepGranularity_ = granularity;
  wake_.notify_all();
}

void Debugger::Pause() {
  std::lock_guard lock(mutex_);
  // Stopped and staying: nothing to do. Let go but not yet gone on (a
  // continue that the applet thread has not woken to): it stops again at
  // its next instruction.
  if (stopped_ && resume_ == Resume::None) return;
  pauseAsked_ = true;
  if (vm_ != nullptr) vm_->RequestAttention();
}

bool Debugger::stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

bool Debugger::WithStopped(const std::function<void(Vm&)>& look) {
  std::lock_guard lock(mutex_);
  if (!stopped_ || vm_ == nullptr) return false;
  look(*vm_);
  return true;
}

int Debugger::LineOf(uint32_t offset) const {
  return program_.hasSource() ? program_.sourceLines().LineOf(offset)
                              : program_.disassemblyLines().LineOf(offset);
}

// ---------------------------------------------------------------- the applet thread

void Debugger::RunStarting(Vm& vm) {
  std::unique_lock lock(mutex_);
  vm_ = &vm;
  // Breakpoints may be set until the configuration is done.
  wake_.wait(lock, vm.stopToken(), [&] { return configured_; });
  ApplyMarks(vm);
  if (stopOnEntry_ || pauseAsked_) vm.RequestAttention();
}

void Debugger::BeforeInstruction(Vm& vm, uint32_t pc, bool attention) {
  std::unique_lock lock(mutex_);
  if (marksDirty_) ApplyMarks(vm);
  if (stopOnEntry_) {
    stopOnEntry_ = false;
    pauseAsked_ = false;
    StopHere(vm, lock, {StopReason::Entry, "", {}});
    return;
  }
  if (pauseAsked_) {
    pauseAsked_ = false;
    plan_.reset();
    StopHere(vm, lock, {StopReason::Pause, "", {}});
    return;
  }
  if (std::optional<StopEvent> hit = BreakpointAt(pc)) {
    if (plan_) {
      plan_.reset();
      ApplyMarks(vm);
    }
    StopHere(vm, lock, std::move(*hit));
    return;
  }
  if (plan_ && StepEndsAt(vm, pc, attention)) {
    plan_.reset();
    ApplyMarks(vm);
    StopHere(vm, lock, {StopReason::Step, "", {}});
  }
}

void Debugger::RuntimeError(Vm& vm, std::u16string_view message) {
  std::unique_lock lock(mutex_);
  if (!breakOnErrors_) return;
  plan_.reset();
  StopHere(vm, lock, {StopReason::Exception, ToUtf8(message), {}});
}

void Debugger::RunEnded(Vm&) {
  std::lock_guard lock(mutex_);
  vm_ = nullptr;
  stopped_ = false;
}

void Debugger::ApplyMarks(Vm& vm) {
  vm.ClearMarks();
  for (const std::vector<CodeBreakpoint>& kind : breakpoints_)
    for (const CodeBreakpoint& b : kind) vm.MarkCode(b.offset, true);
  if (plan_ && plan_->returnTo) vm.MarkCode(*plan_->returnTo, true);
  marksDirty_ = false;
}

std::optional<StopEvent> Debugger::BreakpointAt(uint32_t pc) const {
  // A stop at a place of several breakpoints names them all, and the
  // reason of the first kind: the source's, the instruction's, the
  // builtin's.
  constexpr StopReason kReasons[] = {StopReason::InstructionBreakpoint, StopReason::Breakpoint,
                                     StopReason::FunctionBreakpoint};
  constexpr int kOrder[] = {static_cast<int>(BreakpointKind::Source),
                            static_cast<int>(BreakpointKind::Instruction),
                            static_cast<int>(BreakpointKind::Function)};
  std::optional<StopEvent> hit;
  for (int kind : kOrder)
    for (const CodeBreakpoint& b : breakpoints_[kind]) {
      if (b.offset != pc) continue;
      if (!hit) hit = StopEvent{kReasons[kind], "", {}};
      hit->breakpointIds.push_back(b.id);
    }
  return hit;
}

void Debugger::StopHere(Vm& vm, std::unique_lock<std::mutex>& lock, StopEvent event) {
  stopped_ = true;
  resume_ = Resume::None;
  lock.unlock();
  events_.Stopped(event);
  lock.lock();
  wake_.wait(lock, vm.stopToken(), [&] { return resume_ != Resume::None; });
  stopped_ = false;
  if (vm.stopToken().stop_requested()) return;
  BeginStep(vm, lock);
}

void Debugger::BeginStep(Vm& vm, std::unique_lock<std::mutex>&) {
  const Resume resume = resume_;
  resume_ = Resume::None;
  if (resume == Resume::Step) {
    const VmState& s = vm.state;
    const uint32_t pc = static_cast<uint32_t>(s.pc);
    StepPlan plan{stepKind_, stepGranularity_, LineOf(pc), std::nullopt, 0};
    const Instruction* at = program_.InstructionAt(pc);
    const bool call = at != nullptr && at->op == static_cast<int>(Op::Call);
    if (plan.kind == StepKind::Out) {
      // The innermost call's return address: the return takes it, the
      // arguments below it, and leaves the result in their place.
      for (uint32_t i = s.stackTop; i-- > 0;) {
        if (s.stack[i].type != ValueType::ReturnAddress) continue;
        plan.returnTo = s.stack[i].payload;
        plan.returnedTop = i;
        break;
      }
    } else if (plan.kind == StepKind::Over && call) {
      // Back at the next instruction with the stack no higher than the
      // call's result: a deeper call of the same place has its return
      // address and frame above.
      plan.returnTo = pc + at->length;
      plan.returnedTop = s.stackTop + 1;
    } else {
      vm.RequestAttention();
    }
    plan_ = plan;
    marksDirty_ = true;
  }
  if (marksDirty_) ApplyMarks(vm);
}

bool Debugger::StepEndsAt(Vm& vm, uint32_t pc, bool attention) {
  StepPlan& plan = *plan_;
  const VmState& s = vm.state;
  if (plan.returnTo) {
    if (pc != *plan.returnTo || s.stackTop > plan.returnedTop) return false;
    plan.returnTo.reset();
    ApplyMarks(vm);
    if (plan.kind == StepKind::Out || plan.granularity == Granularity::Instruction) return true;
    if (LineOf(pc) != plan.startLine) return true;
    vm.RequestAttention();
    return false;
  }
  if (!attention) return false;
  if (plan.granularity == Granularity::Instruction || LineOf(pc) != plan.startLine) return true;
  // The same line goes on, a call on it stepped over.
  const Instruction* at = program_.InstructionAt(pc);
  if (plan.kind == StepKind::Over && at != nullptr && at->op == static_cast<int>(Op::Call)) {
    plan.returnTo = pc + at->length;
    plan.returnedTop = s.stackTop + 1;
    ApplyMarks(vm);
    return false;
  }
  vm.RequestAttention();
  return false;
}

}  // namespace zx::debug

// Something above the machine that watches a run: a debugger, a profiler,
// a coverage collector. The machine calls it on the applet thread, between
// instructions, with its registers written back to Vm::state, so that the
// observer may read the stack, the frame, the globals and the texts (and
// change a value) while it runs; the applet waits meanwhile.
//
// Which instructions it is shown is its choice, so that watching costs
// what it needs and no more:
//
// - every instruction (EveryInstruction() true): the whole run goes
//   through the checked loop one step at a time, and BeforeInstruction
//   comes before each. A profiler or a coverage collector counts there
//   (the opcode at vm.state.code[pc] says whether it is a Call, a Ret, a
//   CallBI or a conditional jump; the next pc seen says where control
//   went, a jump's outcome included; RunEnded closes the last one).
// - marked code offsets (Vm::MarkCode) and an asked-for attention
//   (Vm::RequestAttention): the run stays on the fast loop, whose decoding
//   sends the instruction at a marked offset to the checked loop (a fused
//   run that would pass over it is not fused), and attention makes the fast
//   loop hand over at its next jump, call, return or builtin call, within
//   a bounded straight run. A debugger marks its breakpoints (a breakpoint
//   on a builtin is a mark at each CallBI of that row) and asks for
//   attention to pause; to step it asks again from BeforeInstruction, so
//   that the next instruction comes back to it too. With nothing marked
//   and nothing asked, an observed run costs what a plain one does.
//
// A wait inside BeforeInstruction (a debugger's stop) must end when the
// run stops: wait on vm.stopToken() too. After a stop the machine ends the
// run before the next instruction.
#pragma once

#include <cstdint>
#include <string_view>

namespace zx {

class Vm;

class RunObserver {
 public:
  virtual ~RunObserver() = default;

  // Asked once, before the run: true to see every instruction.
  virtual bool EveryInstruction() const { return false; }

  // The applet is loaded, its globals laid out and its stack made; no
  // instruction has run. The place to mark the code (breakpoints set
  // before the start) and, for a debugger, to wait for its client.
  virtual void RunStarting(Vm& vm) { (void)vm; }

  // Before the instruction at `pc` (vm.state.pc) runs: every instruction,
  // or one at a marked offset or after attention was asked for
  // (`attention` says so; both may hold).
  virtual void BeforeInstruction(Vm& vm, uint32_t pc, bool attention) = 0;

  // A run-time error stops the run, before its box: vm.state.pc is the
  // instruction that raised it.
  virtual void RuntimeError(Vm& vm, std::u16string_view message) {
    (void)vm;
    (void)message;
  }

  // The run has ended (Halt, a stop, an error); the stack and the globals
  // are still there.
  virtual void RunEnded(Vm& vm) { (void)vm; }
};

}  // namespace zx

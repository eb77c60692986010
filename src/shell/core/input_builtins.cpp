// The event reader and the input builtins: event, key, penx/mousex,
// peny/mousey, menu/guiid, waitp, getc, settimer, timerid, killtimer,
// postevent. They read the ring that the UI thread fills and keep the
// details of the last event in the InputState; the window system is
// reached only through the Host.
#include <algorithm>
#include <chrono>

#include "shell/core/event_queue.h"
#include "shell/core/input_state.h"
#include "shell/core/messages.h"
#include "vm/vm.h"

namespace zx {
namespace {

using Clock = std::chrono::steady_clock;

// A waiting reader looks at the running flag and the script again at least
// this often, even if no wake-up reached it.
constexpr auto kRecheck = std::chrono::milliseconds(100);

struct Input {
  EventQueue& queue;
  InputState& state;
};

Input InputOf(Vm& vm) {
  // A host without a ring: the applet still gets one, which only postevent
  // fills.
  static EventQueue ownQueue;
  static InputState ownState;
  EventQueue* queue = vm.host.eventQueue();
  InputState* state = vm.host.inputState();
  return {queue ? *queue : ownQueue, state ? *state : ownState};
}

// A record becomes an event code; its details go into the InputState.
int32_t Translate(Vm& vm, InputState& in, const EventRecord& r) {
  int32_t code = 0;
  auto key = [&](int32_t c) {
    in.key = static_cast<uint16_t>(r.wParam & 0xFFFF);
    return c;
  };
  auto pen = [&](int32_t c) {
    in.penX = r.lParam & 0xFFFF;
    in.penY = r.lParam >> 16;
    return c;
  };
  switch (r.message) {
    case kCommandRecord:
      code = 8;
      break;
    case WM_PAINT:
      code = 7;
      break;
    case WM_CLOSE:
    case WM_QUIT:
      // Not events: the applet stops, silently, and the field stays.
      vm.RuntimeErrorSilent();
      return in.eventCode;
    case WM_KEYDOWN:
      code = key(10);
      break;
    case WM_KEYUP:
      code = key(9);
      break;
    case WM_CHAR:
      code = key(1);
      break;
    case WM_TIMER:
      in.timerId = r.wParam;
      code = 11;
      break;
    case WM_MOUSEMOVE:
      code = pen(2);
      break;
    case WM_LBUTTONDOWN:
      code = pen(4);
      break;
    case WM_LBUTTONUP:
      code = pen(5);
      break;
    case WM_LBUTTONDBLCLK:
      code = pen(6);
      break;
    case UM_OUTOFMEMORY:
      vm.host.OutOfMemory();
      code = 3;
      break;
    default:
      code = static_cast<int32_t>(r.message);
      break;
  }
  in.eventCode = code;
  return code;
}

// ReadEvent. An empty queue first lets the script act (its next input
// action becomes real input, then the reader looks again). Waiting sleeps
// on the ring's condition, which every record and every stop signals; a
// stopping applet leaves the wait with the last event code, and the
// interpreter stops at its next instruction.
int32_t ReadEvent(Vm& vm, bool wait) {
  Input input = InputOf(vm);
  for (;;) {
    EventRecord record;
    if (input.queue.Dequeue(&record)) return Translate(vm, input.state, record);
    if (!vm.running()) return input.state.eventCode;
    Clock::time_point due{};
    Host::ScriptStep step = vm.host.PerformScriptedInput(&due);
    if (step == Host::ScriptStep::Performed) continue;
    if (!wait) return 0;
    if (step == Host::ScriptStep::None) vm.host.WaitingForInput();
    Clock::time_point until = Clock::now() + kRecheck;
    if (step == Host::ScriptStep::Later) until = std::min(until, due);
    input.queue.WaitUntil(until, [&vm] { return !vm.running(); });
  }
}

// Reads events, waiting for each, until one has `code`; every event on the
// way is translated and its details kept.
void ReadUntil(Vm& vm, int32_t code) {
  while (ReadEvent(vm, true) != code && vm.running()) {
  }
}

}  // namespace

void Bi_event(Vm& vm) {
  int32_t wait = vm.PopInt();
  vm.ReturnInt(ReadEvent(vm, wait != 0));
}

// key and getc give a char: only the low 8 bits of the key field survive.
void Bi_key(Vm& vm) {
  vm.ReturnChar(InputOf(vm).state.key & 0xFF);
}

// Also penx.
void Bi_mousex(Vm& vm) {
  vm.ReturnInt(static_cast<int32_t>(InputOf(vm).state.penX));
}

// Also peny.
void Bi_mousey(Vm& vm) {
  vm.ReturnInt(static_cast<int32_t>(InputOf(vm).state.penY));
}

// Also guiid: the latest command, which may be newer than the command event
// just read.
void Bi_menu(Vm& vm) {
  vm.ReturnInt(static_cast<int32_t>(InputOf(vm).state.lastCommandId.load()));
}

void Bi_waitp(Vm& vm) {
  ReadUntil(vm, 4);
  vm.ReturnInt(1);
}

void Bi_getc(Vm& vm) {
  ReadUntil(vm, 9);
  vm.ReturnChar(InputOf(vm).state.key & 0xFF);
}

void Bi_settimer(Vm& vm) {
  int32_t interval = vm.PopInt();
  int32_t id = vm.PopInt();
  vm.ReturnInt(vm.host.SetTimer(static_cast<uint32_t>(id), interval));
}

void Bi_timerid(Vm& vm) {
  vm.ReturnInt(static_cast<int32_t>(InputOf(vm).state.timerId));
}

void Bi_killtimer(Vm& vm) {
  int32_t id = vm.PopInt();
  vm.ReturnInt(vm.host.KillTimer(static_cast<uint32_t>(id)));
}

// A record with only the message number: whatever details its reading
// stores come from the empty parameters (a pen record reads as (0, 0)).
void Bi_postevent(Vm& vm) {
  int32_t code = vm.PopInt();
  InputOf(vm).queue.Enqueue(EventRecord{.message = static_cast<uint32_t>(code)});
  vm.ReturnValue(VoidValue());
}

}  // namespace zx

// The event reader and the input builtins: event, key, penx/mousex,
// peny/mousey, menu/guiid, waitp, getc, settimer, timerid, killtimer,
// postevent. They read the ring that the UI thread fills and keep the
// details of the last event in the InputState; the window system is
// reached only through InputUi and ScriptedInput.
#include <algorithm>
#include <chrono>

#include "input/input.h"
#include "ui/messages.h"
#include "vm/builtin_call.h"

namespace zx {
namespace {

using Clock = std::chrono::steady_clock;

// A record becomes an event code; its details go into the InputState.
int32_t Translate(BuiltinCall& call, const EventRecord& r) {
  InputState& in = InputOf(call).state;
  int32_t code = kEventNone;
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
      code = kEventCommand;
      break;
    case WM_PAINT:
      code = kEventPaint;
      break;
    case WM_CLOSE:
    case WM_QUIT:
      // Not events: the applet stops, silently, and the field stays.
      call.RuntimeErrorSilent();
      return in.eventCode;
    case WM_KEYDOWN:
      code = key(kEventKeyDown);
      break;
    case WM_KEYUP:
      code = key(kEventKeyUp);
      break;
    case WM_CHAR:
      code = key(kEventChar);
      break;
    case WM_TIMER:
      in.timerId = r.wParam;
      code = kEventTimer;
      break;
    case WM_MOUSEMOVE:
      code = pen(kEventPenMove);
      break;
    case WM_LBUTTONDOWN:
      code = pen(kEventPenDown);
      break;
    case WM_LBUTTONUP:
      code = pen(kEventPenUp);
      break;
    case WM_LBUTTONDBLCLK:
      code = pen(kEventDoubleTap);
      break;
    case UM_OUTOFMEMORY:
      InputOf(call).ui->OutOfMemory();
      code = kEventOutOfMemory;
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
int32_t ReadEvent(BuiltinCall& call, bool wait) {
  Input& input = InputOf(call);
  std::stop_token stop = call.stopToken();
  for (;;) {
    EventRecord record;
    if (input.queue.Dequeue(&record)) return Translate(call, record);
    if (stop.stop_requested()) return input.state.eventCode;
    Clock::time_point due{};
    ScriptedInput::Step step = input.script ? input.script->Next(&due) : ScriptedInput::Step::None;
    if (step == ScriptedInput::Step::Performed) continue;
    if (!wait) return kEventNone;
    if (step == ScriptedInput::Step::None) input.ui->WaitingForInput();
    Clock::time_point until = Clock::now() + input.recheck;
    if (step == ScriptedInput::Step::Later) until = std::min(until, due);
    input.queue.WaitUntil(until, stop);
  }
}

// Reads events, waiting for each, until one has `code`; every event on the
// way is translated and its details kept.
void ReadUntil(BuiltinCall& call, int32_t code) {
  while (ReadEvent(call, true) != code && call.running()) {
  }
}

}  // namespace

void Bi_event(BuiltinCall& call) {
  call.ReturnInt(ReadEvent(call, call.Int(0) != 0));
}

// key and getc give a char: only the low 8 bits of the key field survive.
void Bi_key(BuiltinCall& call) {
  call.ReturnChar(InputOf(call).state.key & 0xFF);
}

// Also penx.
void Bi_mousex(BuiltinCall& call) {
  call.ReturnInt(static_cast<int32_t>(InputOf(call).state.penX));
}

// Also peny.
void Bi_mousey(BuiltinCall& call) {
  call.ReturnInt(static_cast<int32_t>(InputOf(call).state.penY));
}

// Also guiid: the latest command, which may be newer than the command event
// just read.
void Bi_menu(BuiltinCall& call) {
  call.ReturnInt(static_cast<int32_t>(InputOf(call).state.lastCommandId.load()));
}

void Bi_waitp(BuiltinCall& call) {
  ReadUntil(call, kEventPenDown);
  call.ReturnInt(1);
}

void Bi_getc(BuiltinCall& call) {
  ReadUntil(call, kEventKeyUp);
  call.ReturnChar(InputOf(call).state.key & 0xFF);
}

void Bi_settimer(BuiltinCall& call) {
  call.ReturnInt(InputOf(call).ui->SetTimer(static_cast<uint32_t>(call.Int(0)), call.Int(1)));
}

void Bi_timerid(BuiltinCall& call) {
  call.ReturnInt(static_cast<int32_t>(InputOf(call).state.timerId));
}

void Bi_killtimer(BuiltinCall& call) {
  call.ReturnInt(InputOf(call).ui->KillTimer(static_cast<uint32_t>(call.Int(0))));
}

// A record with only the message number: whatever details its reading
// stores come from the empty parameters (a pen record reads as (0, 0)).
void Bi_postevent(BuiltinCall& call) {
  InputOf(call).queue.Enqueue(EventRecord{.message = static_cast<uint32_t>(call.Int(0))});
}

}  // namespace zx

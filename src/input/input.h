// The input subsystem: the event queue that the window system fills and the
// applet reads, the details of the last event read, timers, the user menu
// and the command bar, and scripted input.
//
// The builtins (input_builtins.cpp, user_menu.cpp) reach the window system
// only through InputUi and ScriptedInput. A window fills the queue from
// real input and runs its timers in the toolkit; console mode
// (headless_input.h) runs timers on a thread of its own and keeps the menu
// as a model; tests record.
#pragma once

#include <chrono>
#include <cstdint>

#include "input/event_queue.h"
#include "input/input_state.h"

namespace zx {

class BuiltinCall;

// The codes `event` gives the applet for what it reads, as the device's
// shell numbered them; any other record gives its own message number.
enum EventCode : int32_t {
  kEventNone = 0,         // event(0) with nothing queued
  kEventChar = 1,         // WM_CHAR: `key` gives the character
  kEventPenMove = 2,      // WM_MOUSEMOVE with the pen down: `penx`, `peny`
  kEventOutOfMemory = 3,  // UM_OUTOFMEMORY: the out-of-memory box, then the end
  kEventPenDown = 4,      // WM_LBUTTONDOWN
  kEventPenUp = 5,        // WM_LBUTTONUP
  kEventDoubleTap = 6,    // WM_LBUTTONDBLCLK, where a control asks for double taps
  kEventPaint = 7,        // WM_PAINT: the window was exposed again
  kEventCommand = 8,      // a menu item or a control: `menu` and `guiid` give its id
  kEventKeyUp = 9,        // WM_KEYUP: `key` gives the virtual-key code's low byte
  kEventKeyDown = 10,     // WM_KEYDOWN
  kEventTimer = 11,       // WM_TIMER: `timerid` gives the timer
};

class InputUi {
 public:
  virtual ~InputUi() = default;

  // All on the applet thread.
  // An event reader is about to wait on an empty queue with no scripted
  // input left. A shell in which nothing else can ever arrive ends the run
  // here, as if the user had closed the window.
  virtual void WaitingForInput() = 0;
  // SetTimer and KillTimer on the main window: a timer whose expiries are
  // queued as WM_TIMER records. Nonzero on success; killing an unknown id
  // fails.
  virtual int SetTimer(uint32_t id, int32_t ms) = 0;
  virtual int KillTimer(uint32_t id) = 0;
  // UM_BUILDUSERMENU, posted: the user menu is built later, on the UI
  // thread, from the description in the InputState.
  virtual void BuildUserMenu() = 0;
  // Shows or hides the whole command bar; nonzero on success.
  virtual int ShowCommandBar(bool show) = 0;
  // UM_OUTOFMEMORY read by the applet: the out-of-memory box owned by the
  // main window, then the shell ends with exit code 0.
  virtual void OutOfMemory() = 0;
};

// The --script file's input actions, delivered one at a time, each when the
// applet finds the queue empty.
class ScriptedInput {
 public:
  virtual ~ScriptedInput() = default;
  enum class Step {
    Performed,  // an action happened: its records are in the queue
    Later,      // the next action may come at `*due` (a scripted wait runs)
    None,       // no scripted input is left
  };
  // Applet thread; once the applet has finished, a window's UI thread
  // plays what is left.
  virtual Step Next(std::chrono::steady_clock::time_point* due) = 0;
};

// The interval a timer of `ms` runs at: unsigned, so a negative one is very
// long; never shorter than 10 ms, which would keep the UI thread queueing
// timer records.
inline uint32_t TimerInterval(int32_t ms) {
  uint32_t interval = static_cast<uint32_t>(ms);
  return interval < 10 ? 10 : interval > 0x7FFFFFFF ? 0x7FFFFFFF : interval;
}

struct Input {
  InputUi* ui = nullptr;
  ScriptedInput* script = nullptr;  // null: no script
  EventQueue queue;
  InputState state;
  // A waiting reader looks at the script again at least this often, even
  // if no record came (records and the stop wake it at once).
  std::chrono::milliseconds recheck{100};
};

// The run's input state, as a builtin of this folder reaches it (defined
// where the shell wires the run).
Input& InputOf(BuiltinCall& call);

}  // namespace zx

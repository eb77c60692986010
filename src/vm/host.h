// What the virtual machine and the services need of the window system. The
// shell implements it once for a real window and once more for console mode;
// tests implement it without any display. No toolkit type appears here.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace zx {

class EventQueue;   // src/shell/core/event_queue.h
struct InputState;  // src/shell/core/input_state.h

// Message box styles and results, numbered as the device numbered them
// because applets see the results.
enum : uint32_t {
  kMbOk = 0x0,
  kMbOkCancel = 0x1,
  kMbYesNoCancel = 0x3,
  kMbYesNo = 0x4,
  kMbIconStop = 0x10,
  kMbIconError = 0x10,
  kMbIconWarning = 0x30,
  kMbIconInformation = 0x40,
  kMbButtonMask = 0xF,
  kMbIconMask = 0xF0,
};
enum : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

class Host {
 public:
  virtual ~Host() = default;

  // A modal box owned by the main window, shown on the calling (applet)
  // thread. When showMainWindow is set the main window is shown first.
  // Returns one of the kId* answers, or 0 when no box could be shown.
  virtual int MessageBox(std::u16string_view text, std::u16string_view caption, uint32_t style,
                         bool showMainWindow) = 0;

  // The console text grew or was emptied.
  virtual void ConsoleAppend(std::u16string_view text) = 0;
  virtual void ConsoleClear() = 0;

  // Ends the shell with this exit code once the applet thread has stopped
  // (the quit message of a fatal error).
  virtual void RequestQuit(int exitCode) = 0;

  // The running flag has just been cleared (on either thread). A shell
  // whose applet thread may be blocked in a request to the UI thread ends
  // that wait here, so that the applet thread can leave the interpreter.
  virtual void StopRequested() {}

  // The applet thread's body has ended (the window stays; console mode ends).
  virtual void AppletFinished() {}

  // The last step of the stop protocol: destroy the shell's windows. Only
  // effective on the UI thread; a call from the applet thread does nothing,
  // as the device refused to destroy another thread's windows.
  virtual void DestroyShellWindows() = 0;

  // ---- the console window and the standard dialogs ----
  // The boxes of the MessageBox and confirm builtins: the ones a user (or a
  // script) answers. Alerts and the run time's own boxes use MessageBox.
  virtual int AskBox(std::u16string_view text, std::u16string_view caption, uint32_t style) {
    return MessageBox(text, caption, style, true);
  }
  // The input-line dialog of gets: the line typed, at most 255 characters.
  virtual std::u16string InputLine(std::u16string_view /*prompt*/) { return {}; }
  // The main window's title.
  virtual void SetTitle(std::u16string_view /*text*/) {}
  // Appends to the text of the About window; nothing is shown.
  virtual void AboutAppend(std::u16string_view /*text*/) {}
  // A command sent to the main window (the first parameter of WM_COMMAND);
  // returns when the main window has handled it, after a dialog it opens
  // has closed.
  virtual void SendCommand(uint32_t /*wParam*/) {}
  // Closes the console window if it is open, then updates the main window.
  virtual void ShowGraphic() {}
  // WM_CLOSE sent to the main window: the close protocol on the UI thread.
  virtual void CloseMainWindow() {}

  // ---- events, timers, the user menu ----
  // The ring that the window system fills and the fields of the last event
  // read. A host without them (the virtual machine's own tests) leaves the
  // input builtins a queue of their own that nothing else fills.
  virtual EventQueue* eventQueue() { return nullptr; }
  virtual InputState* inputState() { return nullptr; }
  // Asked by an event reader that found the queue empty. Performs the next
  // scripted input action, if one is due, as real input, and returns once
  // its records are queued (Performed: the reader looks again); Later: the
  // next action may come at `*due`; None: no scripted input is left.
  enum class ScriptStep { Performed, Later, None };
  virtual ScriptStep PerformScriptedInput(std::chrono::steady_clock::time_point* /*due*/) {
    return ScriptStep::None;
  }
  // An event reader is about to wait on an empty queue with no scripted
  // input left. A shell in which nothing else can ever arrive ends the run
  // here as a closed window would.
  virtual void WaitingForInput() {}
  // SetTimer and KillTimer on the main window: a timer of the UI thread
  // whose expiries are queued as WM_TIMER records. Nonzero on success;
  // killing an unknown id fails.
  virtual int SetTimer(uint32_t /*id*/, int32_t /*ms*/) { return 0; }
  virtual int KillTimer(uint32_t /*id*/) { return 0; }
  // UM_BUILDUSERMENU, posted: the UI thread builds the user menu from the
  // description in the InputState, later.
  virtual void BuildUserMenu() {}
  // Shows or hides the whole command bar; nonzero on success.
  virtual int ShowCommandBar(bool /*show*/) { return 0; }
  // The out-of-memory dialog owned by the main window, then the shell ends
  // with exit code 0.
  virtual void OutOfMemory() {}
};

}  // namespace zx

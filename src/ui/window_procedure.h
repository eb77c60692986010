// The main window's procedure: what happens on the UI thread when the main
// window gets a command or is closed, in either presentation. The shell's
// record (AppletHost) carries it out; the presentations and the subsystems'
// implementations call it for the user's menu choices, control clicks,
// close buttons and the applet's requests.
#pragma once

#include <cstdint>

namespace zx {

class WindowProcedure {
 public:
  virtual ~WindowProcedure() = default;

  // WM_COMMAND: the command id in the low 16 bits, the notification code in
  // the high 16 bits (UI thread). Sets the last command id, opens what the
  // command opens, and queues the command record (notification 0).
  virtual void OnCommand(uint32_t wParam) = 0;
  // WM_CLOSE sent to the main window: the stop protocol, now (UI thread).
  virtual void OnClose() = 0;
  // WM_CLOSE posted to the main window ("&Quit", a close button): handled
  // in the loop, then queued as a record (any thread).
  virtual void PostClose() = 0;
  // UM_OUTOFMEMORY: the out-of-memory box, then the shell ends with exit
  // code 0 (UI thread).
  virtual void OnOutOfMemory() = 0;
  // Ends the message loop with `code`, once (UI thread).
  virtual void EndShell(int code) = 0;
  virtual bool ended() const = 0;
};

}  // namespace zx

// What the virtual machine and the services need of the window system. The
// shell implements it once for a real window and once more for console mode;
// tests implement it without any display. No toolkit type appears here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zx {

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
};

}  // namespace zx

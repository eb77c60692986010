// What the virtual machine itself needs of the shell around it: the boxes
// of its own errors, the end of the shell after a fatal error, the last
// step of the stop protocol and word that the applet thread is done.
// Everything else the builtins need comes through their subsystems.
#pragma once

#include <cstdint>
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
  kMbIconQuestion = 0x20,
  kMbIconWarning = 0x30,
  kMbIconInformation = 0x40,
  kMbButtonMask = 0xF,
  kMbIconMask = 0xF0,
};
enum : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

class RunHost {
 public:
  virtual ~RunHost() = default;

  // A modal box owned by the main window, on the calling thread ("ALERT",
  // "Failed to Allocate Memory"); the main window is shown first when
  // `showMainWindow` is set. Returns the answer (kId*), or the closed box's
  // answer when none could be given.
  virtual int RunBox(std::u16string_view text, std::u16string_view caption, uint32_t style,
                     bool showMainWindow) = 0;
  // Ends the shell with this exit code (a fatal error), from either thread.
  virtual void RequestQuit(int exitCode) = 0;
  // The last step of the stop protocol: destroy the shell's windows. Only
  // effective on the UI thread; from the applet thread it does nothing, as
  // the device refused to destroy another thread's windows.
  virtual void DestroyShellWindows() = 0;
  // The applet thread's body has ended.
  virtual void AppletFinished() = 0;
};

}  // namespace zx

// The system subsystem: quitting, sounds, and (to come) sleeping, launching
// programs, timed starts, shortcuts and recent documents. The builtins
// (system_builtins.cpp) reach the window system and the OS only through
// SystemUi and Sound.
#pragma once

#include "system/sound.h"

namespace zx {

class SystemUi {
 public:
  virtual ~SystemUi() = default;
  // WM_CLOSE sent to the main window (applet thread): returns once the
  // close protocol has run on the UI thread, or once the run has stopped.
  virtual void CloseMainWindow() = 0;
};

struct System {
  SystemUi* ui = nullptr;
  Sound* sound = nullptr;
};

}  // namespace zx

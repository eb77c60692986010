// The system subsystem: quitting, sleeping, sounds, launching programs and
// documents, timed starts, shortcuts and recent documents. The builtins
// reach the window system only through SystemUi, the audio device only
// through Sound (and its AudioOut), and the host's programs through the
// launcher (launch.h).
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

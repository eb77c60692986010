// The system subsystem: quitting, sleeping, sounds, launching programs and
// documents, timed starts, shortcuts and recent documents. The builtins
// reach the window system and the host's programs only through SystemUi,
// the audio device only through Sound (and its AudioOut).
#pragma once

#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "system/host_process.h"
#include "system/sound.h"

namespace zx {

class BuiltinCall;

class SystemUi {
 public:
  virtual ~SystemUi() = default;
  // WM_CLOSE sent to the main window (applet thread): returns once the
  // close protocol has run on the UI thread, or once the run has stopped.
  virtual void CloseMainWindow() = 0;
  // Starts a program of the host and does not wait for it: 0 once it
  // runs, else the errno of why not (see StartDetached).
  virtual int StartProgram(const HostProgram& program, int stopFd) = 0;
  // Runs a program of the host (a scheduler) to its end: its exit code, or
  // -1 (see RunToEnd); `output` is what it said.
  virtual int RunProgram(const HostProgram& program, std::string_view input, int stopFd,
                         std::string* output) = 0;
  // Adds a host file to the desktop's list of recent files `list`: empty on
  // success, else why not (see AddRecentFile).
  virtual std::string AddRecentFile(const std::string& list, const std::string& hostPath,
                                    std::stop_token stop) = 0;
};

// What launching needs to know of this shell.
struct LaunchSettings {
  // zxshell, the program that runs a launched applet; empty: none found.
  std::string shell;
  // Its options before the applet: this run's device folder, registry,
  // serial ports, screen and mode, so that the applet finds the same device.
  std::vector<std::string> options;
  // The desktop's list of recently used files; empty: there is none.
  std::string recentFiles;
};

struct System {
  SystemUi* ui = nullptr;
  Sound* sound = nullptr;
  LaunchSettings launch;
};

// The run's system state, as a builtin of this folder reaches it (defined
// where the shell wires the run).
System& SystemOf(BuiltinCall& call);

}  // namespace zx

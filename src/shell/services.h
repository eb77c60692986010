// The subsystems of a run as their builtins reach them: each one's state
// and the implementation of its interface that the presentation (a window,
// console mode, a test) gave it at start-up. A builtin finds its own
// subsystem here through BuiltinCall::services().
//
// A new subsystem is one folder under src/ with its state, its interface,
// its builtins and a window-less implementation; it joins the run by one
// member here (with its accessor in services.cpp, its line in Detach and,
// when the command line sets it up, its lines in Setup or Prepare) and one
// line in each presentation's Attach.
#pragma once

#include <string>

#include "console/console.h"
#include "controls/controls.h"
#include "files/files.h"
#include "graphics/graphics.h"
#include "input/input.h"
#include "lib/lib.h"
#include "registry/registry.h"
#include "serial/serial.h"
#include "shell/options.h"
#include "system/system.h"

namespace zx {

struct Services {
  Console console;
  Input input;
  System system;
  Files files;
  Graphics graphics;
  Controls controls;
  Serial serial;
  Registry registry;
  Lib lib;

  // What the command line sets of each subsystem: at once when the run's
  // record is made (the screen, the random seed), and before any window
  // (the device folder, the ports, the registry, what launched applets
  // inherit); false with a one-line message for a setting that cannot be
  // had.
  void Setup(const Options& options);
  bool Prepare(const Options& options, std::string* error);

  // Forgets the implementations a presentation gave (it is going away).
  void Detach() {
    console.ui = nullptr;
    input.ui = nullptr;
    system.ui = nullptr;
    if (system.sound) system.sound->Attach(nullptr);
    graphics.ui = nullptr;
    controls.ui = nullptr;
    serial.ui = nullptr;
    files.ui = nullptr;
  }
};

}  // namespace zx

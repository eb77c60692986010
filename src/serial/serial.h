// The serial port subsystem: the port and its receiver (SerialPort), the
// names that map port names onto the host's devices, and the two boxes of
// a failed open, which need the window system (SerialUi).
//
// The builtins (serial_builtins.cpp) reach the window system only through
// SerialUi. A window shows the boxes as dialogs that no window owns;
// console mode (headless_serial.h) prints them on standard error; tests
// record them. The port itself is the host's in every mode.
#pragma once

#include <string_view>

#include "serial/port_names.h"
#include "serial/serial_port.h"

namespace zx {

class BuiltinCall;

class SerialUi {
 public:
  virtual ~SerialUi() = default;
  // Applet thread: the main window is shown, then a box with an OK button
  // that no window owns. Returns once it is closed, or once the run stops.
  virtual void FailureBox(std::u16string_view text, std::u16string_view caption) = 0;
};

struct Serial {
  SerialUi* ui = nullptr;
  PortNames names;
  // Last: the port closes (and its receiver ends) before the rest goes.
  SerialPort port;
};

// The run's serial state, as a builtin of this folder reaches it (defined
// where the shell wires the run).
Serial& SerialOf(BuiltinCall& call);

}  // namespace zx

// What a person does at the window that reaches the applet, told in the
// terms of the script language, so that the session can be written down as
// a --script file (--record) and played again. The window's parts report to
// it on the UI thread, after the toolkit has delivered the input: the
// recorder of input events the pen and the keys, the command bar the menu
// choices and the close button, the dialogs the answers they were given.
// Reporting changes nothing the applet sees.
#pragma once

#include <cstdint>
#include <string_view>

namespace zx {

class SessionLog {
 public:
  virtual ~SessionLog() = default;

  // The window is shown at `zoom`: the session begins.
  virtual void WindowShown(int zoom) = 0;

  enum class Pen { Down, DoubleDown, Move, Up };
  // The pen at (x, y) of the drawing area, in device pixels (the zoom
  // divided out). DoubleDown is the second press of a double click.
  virtual void PenAt(Pen pen, int64_t x, int64_t y) = 0;
  // A key pressed that reached the applet: its virtual-key code (0: the
  // key table lacks it) and the characters it typed; a held key's repeats
  // come as presses. Its release, when the applet got the press.
  virtual void KeyPressed(uint16_t code, std::u16string_view chars) = 0;
  virtual void KeyReleased(uint16_t code) = 0;
  // A menu item of the command bar chosen, by its command id.
  virtual void MenuChosen(uint32_t id) = 0;
  // A box, the input line or a file dialog was answered: the answer as the
  // script's `answer` line gives it ("ok", "yes", the line, the path; empty
  // for a cancelled file dialog).
  virtual void Answered(std::u16string_view answer) = 0;
  // The main window was closed as by "&Quit".
  virtual void Closed() = 0;
  // How many applet timers run, whenever a timer starts or stops: while one
  // runs, the time between actions is something the applet can see.
  virtual void TimersRunning(int count) = 0;
};

}  // namespace zx

// The console and dialogs subsystem: the console text, the message boxes,
// the input line of gets, the main window's title, the About text, and the
// console and About windows that the applet asks the main window for.
//
// The builtins (console_builtins.cpp) reach the window system only through
// ConsoleUi. A window shows the console text in its console window and
// asks a person; console mode (headless_console.h) prints the text and
// takes answers from the script or standard input; tests record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/shared_text.h"

namespace zx {

class BuiltinCall;

class ConsoleUi {
 public:
  virtual ~ConsoleUi() = default;

  // All on the applet thread.
  // The console text grew, or was emptied.
  virtual void Print(std::u16string_view text) = 0;
  virtual void Clear() = 0;
  // The run time's own boxes (alerts, errors, failed allocations): a modal
  // box owned by the main window, shown first when `showMainWindow` is set.
  // A person or the script's next answer line closes it (standard input is
  // not asked). Returns the answer (kId*).
  virtual int Alert(std::u16string_view text, std::u16string_view caption, uint32_t style,
                    bool showMainWindow) = 0;
  // The boxes of MessageBox and confirm, which a person or the script
  // answers (standard input too, in console mode).
  virtual int Ask(std::u16string_view text, std::u16string_view caption, uint32_t style) = 0;
  // The input-line dialog of gets: the line typed, at most 255 characters.
  virtual std::u16string InputLine(std::u16string_view prompt) = 0;
  virtual void SetTitle(std::u16string_view text) = 0;
  // WM_COMMAND with this command sent to the main window (About, Console):
  // returns when it has been handled, after the window it opens has closed.
  virtual void SendCommand(uint32_t command) = 0;
  // WM_CLOSE to the console window if it is open, then the main window's
  // update.
  virtual void ShowGraphic() = 0;
};

struct Console {
  ConsoleUi* ui = nullptr;
  // The text of the About window: kept in every mode, shown only by one
  // with windows.
  SharedText about;
};

// The run's console state, as a builtin of this folder reaches it (defined
// where the shell wires the run).
Console& ConsoleOf(BuiltinCall& call);

}  // namespace zx

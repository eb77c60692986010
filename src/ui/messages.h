// The message numbers the shell still speaks in, under the names they always
// had: the applet sees some of them as event codes, and the requests that
// the applet thread makes of the UI thread keep their numbers, so that
// traces and tests name the same request the same way.
#pragma once

#include <cstdint>

namespace zx {

enum : uint32_t {
  WM_CREATE = 1,
  WM_DESTROY = 2,
  WM_SETTEXT = 12,
  WM_PAINT = 15,
  WM_CLOSE = 16,
  WM_QUIT = 18,
  WM_KEYDOWN = 256,
  WM_KEYUP = 257,
  WM_CHAR = 258,
  WM_COMMAND = 273,
  WM_TIMER = 275,
  WM_MOUSEMOVE = 512,
  WM_LBUTTONDOWN = 513,
  WM_LBUTTONUP = 514,
  WM_LBUTTONDBLCLK = 515,
  WM_USER = 1024,

  UM_OUTOFMEMORY = WM_USER - 1,  // 1023
  UM_BUILDUSERMENU = WM_USER + 1,
  UM_ADDBUTTON = WM_USER + 2,
  UM_ADDEDITBOX = WM_USER + 3,
  UM_ADDLISTBOX = WM_USER + 4,
  UM_DELGUI = WM_USER + 6,
  UM_EDITSET = WM_USER + 7,
  UM_EDITGET = WM_USER + 8,
  UM_GUISETFOCUS = WM_USER + 9,
  UM_GUIGETFOCUS = WM_USER + 10,
  UM_CURSORWAIT = WM_USER + 11,  // 1035
  UM_ADDLISTBOXDEMO = WM_USER + 100,

  // Work that the device's applet thread did itself (boxes, the input
  // line) but that must run where the toolkit's widgets live. Above every
  // number the device used, so they never meet an event code.
  kShellMessageBox = 0x8000,
  kShellInputLine,
  kShellUpdateWindow,
  kShellConsoleRefresh,
  kShellCloseDialogs,
  kShellEnd,
  kShellSetTimer,     // SetTimer on the main window
  kShellKillTimer,    // KillTimer
  kShellCommandBar,   // showing or hiding the command bar
  kShellScriptInput,  // one scripted input action
};

// The key-state flags of a pen message's first parameter.
enum : uint32_t {
  kMkLButton = 0x1,
  kMkShift = 0x4,
  kMkControl = 0x8,
};

// A key message's second parameter: repeat count 1, bit 30 set when the key
// was down before, bit 31 set when it is being released.
enum : uint32_t {
  kKeyPressed = 0x00000001,
  kKeyRepeated = 0x40000001,
  kKeyReleased = 0xC0000001,
};

// A pen message's second parameter: x in the low 16 bits, y in the high.
inline constexpr uint32_t PackPoint(int64_t x, int64_t y) {
  return (uint32_t(uint16_t(y)) << 16) | uint16_t(x);
}

// Commands of the "Program" menu and of the "User" placeholder.
enum : uint32_t {
  kCmdQuit = 40001,
  kCmdAbout = 40002,
  kCmdConsole = 40003,
  kCmdUserNone = 40009,
};

// Resources: the menu and the dialog templates, with their edit boxes.
enum : int {
  kMenuMain = 101,
  kDlgAbout = 102,
  kDlgConsole = 103,
  kDlgInputLine = 104,
  kItemConsoleEdit = 1000,
  kItemInputEdit = 1001,
  kItemAboutEdit = 1005,
};

}  // namespace zx

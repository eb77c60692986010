// The message numbers the shell still speaks in: the applet sees some of
// them as event codes, and the requests that the applet thread makes of the
// UI thread keep the numbers they always had, so that traces and tests name
// the same request the same way.
#pragma once

#include <cstdint>

namespace zx {

enum : uint32_t {
  kWmCreate = 1,
  kWmDestroy = 2,
  kWmSetText = 12,
  kWmPaint = 15,
  kWmClose = 16,
  kWmQuit = 18,
  kWmKeyDown = 256,
  kWmKeyUp = 257,
  kWmChar = 258,
  kWmCommand = 273,
  kWmTimer = 275,
  kWmMouseMove = 512,
  kWmLButtonDown = 513,
  kWmLButtonUp = 514,
  kWmLButtonDblClk = 515,
  kWmUser = 1024,

  kUmOutOfMemory = kWmUser - 1,  // 1023
  kUmBuildUserMenu = kWmUser + 1,
  kUmAddButton = kWmUser + 2,
  kUmAddEditBox = kWmUser + 3,
  kUmAddListBox = kWmUser + 4,
  kUmDelGui = kWmUser + 6,
  kUmEditSet = kWmUser + 7,
  kUmEditGet = kWmUser + 8,
  kUmGuiSetFocus = kWmUser + 9,
  kUmGuiGetFocus = kWmUser + 10,
  kUmCursorWait = kWmUser + 11,  // 1035
  kUmAddListBoxDemo = kWmUser + 100,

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

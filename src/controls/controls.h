// The controls subsystem: the push buttons, check boxes, radio buttons,
// edit boxes and list boxes that an applet puts on the main window and
// names by a number of its own, the id.
//
// The windows belong to the UI thread. Every builtin reaches them through
// ControlsUi, whose calls are requests that the UI thread carries out while
// the applet thread waits (the run's stop ends the wait). The table of
// controls (control_table.h) and each control's state live on the UI side:
// widgets in a window (qt/), a small model of each control in console mode
// and the unit tests (headless_controls.h).
//
// A control reports to the main window as the device's controls did, with
// WM_COMMAND: its id in the low 16 bits, a notification code in the high
// 16 bits. A click on a button has code 0 and so queues a command record;
// the other notifications only set the last command id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zx {

class BuiltinCall;

class DebugLog;

// The window styles the controls are made with, and their parts.
enum : uint32_t {
  WS_CHILD = 0x40000000,
  WS_VISIBLE = 0x10000000,
  WS_BORDER = 0x00800000,
  WS_VSCROLL = 0x00200000,
  WS_TABSTOP = 0x00010000,
  BS_PUSHBUTTON = 0x0,
  BS_AUTOCHECKBOX = 0x3,
  BS_AUTORADIOBUTTON = 0x9,
  BS_TYPEMASK = 0xF,
  BS_CENTER = 0x300,
  BS_NOTIFY = 0x4000,
  LBS_NOTIFY = 0x1,
  LBS_SORT = 0x2,
  LBS_USETABSTOPS = 0x80,
  LBS_WANTKEYBOARDINPUT = 0x400,

  kPushButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_NOTIFY | BS_CENTER | BS_PUSHBUTTON,
  kCheckBoxStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX,
  kRadioButtonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON,
  kEditBoxStyle = WS_BORDER,
  kListBoxStyle = WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_SORT | LBS_USETABSTOPS |
                  LBS_WANTKEYBOARDINPUT,
};
static_assert(kPushButtonStyle == 0x50014300 && kCheckBoxStyle == 0x50010003 &&
              kRadioButtonStyle == 0x50010009 && kListBoxStyle == 0x10A00483);

// The messages that builtins send straight to a button or a list box.
enum : uint32_t {
  BM_GETCHECK = 0x00F0,
  BM_SETCHECK = 0x00F1,
  LB_ADDSTRING = 0x0180,
  LB_INSERTSTRING = 0x0181,
  LB_DELETESTRING = 0x0182,
  LB_RESETCONTENT = 0x0184,
  LB_SETCURSEL = 0x0186,
  LB_GETCURSEL = 0x0188,
  LB_GETTEXT = 0x0189,
  LB_GETTEXTLEN = 0x018A,
  LB_GETCOUNT = 0x018B,
  LB_FINDSTRING = 0x018F,
};

// What a list box answers when it cannot do what was asked.
enum : int32_t { LB_ERR = -1, LB_ERRSPACE = -2 };

// A button's check state.
enum : int32_t { BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2 };

// Notification codes, the high 16 bits of a control's WM_COMMAND.
enum : uint32_t {
  BN_CLICKED = 0,
  BN_DBLCLK = 5,
  BN_SETFOCUS = 6,
  BN_KILLFOCUS = 7,
  LBN_SELCHANGE = 1,
  LBN_DBLCLK = 2,
  LBN_SETFOCUS = 4,
  LBN_KILLFOCUS = 5,
  EN_SETFOCUS = 0x0100,
  EN_KILLFOCUS = 0x0200,
  EN_CHANGE = 0x0300,
  EN_UPDATE = 0x0400,
};

// The window class and style together make a control's kind.
enum class ControlKind { PushButton, CheckBox, RadioButton, EditBox, ListBox };

// The kind that the add request `message` (UM_ADDBUTTON, ...) makes of a
// record with this style.
ControlKind KindOf(uint32_t message, uint32_t style);
// What each kind reports besides a click: push buttons (BS_NOTIFY), edit
// boxes and list boxes their focus; check boxes and radio buttons nothing.
bool NotifiesFocus(ControlKind kind);
uint32_t SetFocusCode(ControlKind kind);
uint32_t KillFocusCode(ControlKind kind);
// BM_SETCHECK: the state a button of this kind takes when asked for
// `wanted`. A push button has none; a radio button cannot be
// indeterminate, it is checked.
int32_t CheckStateFor(ControlKind kind, int32_t wanted);

// The WM_COMMAND parameter a control sends: the id travels in 16 bits.
inline uint32_t CommandParam(int32_t id, uint32_t code) {
  return (code << 16) | (static_cast<uint32_t>(id) & 0xFFFF);
}
// Ids whose notifications run a command of the shell (Quit, About,
// Console) rather than only reporting.
bool IsShellCommand(uint32_t wParam);

// Limits.
// A caption given to an add builtin keeps its first 255 characters.
inline constexpr size_t kCaptionMax = 255;
// editget reads at most this much of a window's text.
inline constexpr size_t kWindowTextRead = 1023;
// A window keeps at most this much text (an edit box's limit for typing;
// nothing beyond the first kWindowTextRead characters can be read back).
inline constexpr size_t kWindowTextMax = 32767;
// lbaddstr and lbinsstr keep the first 255 characters of an item.
inline constexpr size_t kItemMax = 255;
// The most items one list box holds; one more is refused with LB_ERRSPACE.
inline constexpr int32_t kListBoxItemsMax = 32767;
// The most demonstration list boxes that are made; they are in no table.
inline constexpr int32_t kDemoListBoxesMax = 100;

// The three lines of a demonstration list box (added as LB_ADDSTRING adds,
// so sorted).
inline constexpr std::u16string_view kDemoLines[] = {u"Zendrix list box", u"Tap a line",
                                                     u"Lines are kept sorted"};

// Where a control goes, and what it is called, as an add builtin fills it:
// the fields of the device's WindowRecord before the window exists.
struct ControlRecord {
  int32_t x = 0;
  int32_t y = 0;
  int32_t id = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::u16string text;  // a button's caption, at most kCaptionMax
  uint32_t style = 0;
};

// What an add request makes, decided alike in every presentation: nothing
// when the table is full (`tableCount` controls) or, for a demonstration
// list box, when `demos` of them already are kDemoListBoxesMax (the debug
// log says so); else the kind, whether it is a demonstration list box (in
// no table), and the style its record keeps (edit and list boxes have their
// class's own).
struct ControlToMake {
  ControlKind kind;
  bool demo;
  uint32_t style;
};
std::optional<ControlToMake> AdmitControl(uint32_t message, const ControlRecord& record,
                                          int32_t demos, int32_t tableCount, DebugLog& log);

// What the controls' builtins need of the window system. Applet thread;
// each call waits until the UI thread has done it, or the run stops.
class ControlsUi {
 public:
  virtual ~ControlsUi() = default;

  // UM_ADDBUTTON, UM_ADDEDITBOX, UM_ADDLISTBOX: the control is made from
  // the record and entered in the table (a table of 100 refuses the 101st
  // with a line in the debug log). UM_ADDLISTBOXDEMO: a list box with the
  // demonstration lines, in no table.
  virtual void Add(uint32_t message, const ControlRecord& record) = 0;
  // UM_DELGUI: every control with lowest <= id <= highest goes.
  virtual void Delete(int32_t lowest, int32_t highest) = 0;
  // UM_EDITSET, UM_EDITGET (at most kWindowTextRead characters): the
  // window text of the first control with this id; an id without a window
  // reads as the empty text.
  virtual void SetText(int32_t id, std::u16string_view text) = 0;
  virtual std::u16string GetText(int32_t id) = 0;
  // UM_GUISETFOCUS: the keyboard focus to the control; an id without a
  // window takes it from every control. UM_GUIGETFOCUS: the id of the
  // control of the table that has it, -1 when none does.
  virtual void SetFocus(int32_t id) = 0;
  virtual int32_t GetFocus() = 0;
  // UM_CURSORWAIT: the wait cursor on, or off.
  virtual void CursorWait(bool on) = 0;
  // A button or list box message (BM_*, LB_*) to the first control with
  // this id, with its result: 0 when the id has no window. `text` is the
  // item of LB_ADDSTRING, LB_INSERTSTRING and LB_FINDSTRING.
  virtual int32_t SendMessage(int32_t id, uint32_t message, int32_t wParam,
                              std::u16string_view text = {}) = 0;
  // LB_GETTEXT: the text of item `index`, empty when there is none.
  virtual std::u16string ItemText(int32_t id, int32_t index) = 0;
};

struct Controls {
  ControlsUi* ui = nullptr;
};

// The run's controls state, as a builtin of this folder reaches it (defined
// where the shell wires the run).
Controls& ControlsOf(BuiltinCall& call);

}  // namespace zx

/*
 * Holds the decisions about controls that are alike in every presentation, with no window and no
 * state of its own. AdmitControl turns an add request into a kind and a style, or refuses it. The
 * other functions answer from a kind which notification codes and check states apply.
 * IsShellCommand reads the packed WM_COMMAND parameter instead.
 */
#include "controls/controls.h"

#include "controls/control_table.h"
#include "ui/messages.h"
#include "vm/debug_log.h"

namespace zx {

// The message decides first, and the style counts only for buttons: kCheckBoxStyle, 0x50010003,
// masked with 0xF gives 3, a check box. A type not listed here becomes a push button.
ControlKind KindOf(uint32_t message, uint32_t style) {
  switch (message) {
    case UM_ADDEDITBOX:
      return ControlKind::EditBox;
    case UM_ADDLISTBOX:
    case UM_ADDLISTBOXDEMO:
      return ControlKind::ListBox;
    default:
      break;
  }
  switch (style & BS_TYPEMASK) {
    case BS_AUTOCHECKBOX:
      return ControlKind::CheckBox;
    case BS_AUTORADIOBUTTON:
      return ControlKind::RadioButton;
    default:
      return ControlKind::PushButton;
  }
}

std::optional<ControlToMake> AdmitControl(uint32_t message, const ControlRecord& record,
                                          int32_t demos, int32_t tableCount, DebugLog& log) {
  bool demo = message == UM_ADDLISTBOXDEMO;
  if (demo && demos >= kDemoListBoxesMax) {
    log.WriteUtf8("addlistboxdemo: " + std::to_string(kDemoListBoxesMax) +
                  " demonstration list boxes exist already: no more is created\n");
    return std::nullopt;
  }
  // Demonstration list boxes are in no table, so a full table does not stop them, and they take no
  // room from the applet's controls.
  if (!demo && tableCount >= kControlTableCapacity) {
    log.WriteUtf8("The control table holds " + std::to_string(tableCount) +
                  " controls already: control " + std::to_string(record.id) + " is not created\n");
    return std::nullopt;
  }
  ControlKind kind = KindOf(message, record.style);
  uint32_t style = kind == ControlKind::EditBox   ? uint32_t{kEditBoxStyle}
                   : kind == ControlKind::ListBox ? uint32_t{kListBoxStyle}
                                                  : record.style;
  return ControlToMake{kind, demo, style};
}

bool NotifiesFocus(ControlKind kind) {
  return kind == ControlKind::PushButton || kind == ControlKind::EditBox ||
         kind == ControlKind::ListBox;
}

// The numbers overlap between kinds (5 is BN_DBLCLK and also LBN_KILLFOCUS), so a code means
// something only together with its control's kind.
uint32_t SetFocusCode(ControlKind kind) {
  switch (kind) {
    case ControlKind::EditBox:
      return EN_SETFOCUS;
    case ControlKind::ListBox:
      return LBN_SETFOCUS;
    default:
      return BN_SETFOCUS;
  }
}

uint32_t KillFocusCode(ControlKind kind) {
  switch (kind) {
    case ControlKind::EditBox:
      return EN_KILLFOCUS;
    case ControlKind::ListBox:
      return LBN_KILLFOCUS;
    default:
      return BN_KILLFOCUS;
  }
}

int32_t CheckStateFor(ControlKind kind, int32_t wanted) {
  switch (kind) {
    // A value outside the three states counts as checked, so 7 gives BST_CHECKED.
    case ControlKind::CheckBox:
      return wanted == BST_UNCHECKED       ? BST_UNCHECKED
             : wanted == BST_INDETERMINATE ? BST_INDETERMINATE
                                           : BST_CHECKED;
    case ControlKind::RadioButton:
      return wanted == BST_UNCHECKED ? BST_UNCHECKED : BST_CHECKED;
    default:
      return BST_UNCHECKED;
  }
}

// The notification code is masked off, so a focus change of a control with such an id counts as
// well as its click.
bool IsShellCommand(uint32_t wParam) {
  uint32_t id = wParam & 0xFFFF;
  return id == kCmdQuit || id == kCmdAbout || id == kCmdConsole;
}

}  // namespace zx

// The standard dialogs, the title and the About text, and the builtins
// that ask the main window for its console and About windows. Like the
// console builtins they reach the window system only through the Host, so
// the same handlers serve the window, console mode and the unit tests.
#include "shell/core/answers.h"
#include "shell/core/messages.h"
#include "vm/vm.h"

namespace zx {
namespace {

// The MessageBox builtin's two small numbers, as box style bits.
uint32_t BoxStyle(int32_t icon, int32_t buttons) {
  uint32_t style = 0;
  switch (icon) {
    case 1:
    case 2:
      style |= kMbIconInformation;
      break;
    case 3:
      style |= kMbIconStop;
      break;
    default:
      break;
  }
  switch (buttons) {
    case 1:
      style |= kMbOkCancel;
      break;
    case 2:
      style |= kMbYesNo;
      break;
    case 3:
      style |= kMbYesNoCancel;
      break;
    default:
      style |= kMbOk;
      break;
  }
  return style;
}

}  // namespace

void Bi_gets(Vm& vm) {
  OwnedText prompt = vm.PopString();
  // The prompt had a buffer of 255 characters; a longer one is cut there.
  std::u16string line = vm.host.InputLine(prompt.view().substr(0, kInputLineMax));
  vm.ReturnString(CutInputLine(line));
}

void Bi_title(Vm& vm) {
  OwnedText text = vm.PopString();
  vm.host.SetTitle(text.view());
  vm.ReturnValue(VoidValue());
}

void Bi_MessageBox(Vm& vm) {
  int32_t buttons = vm.PopInt();
  int32_t icon = vm.PopInt();
  OwnedText caption = vm.PopString();
  OwnedText text = vm.PopString();
  int answer = vm.host.AskBox(text.view(), caption.view(), BoxStyle(icon, buttons));
  vm.ReturnInt(answer == kIdCancel ? -1 : (answer == kIdOk || answer == kIdYes) ? 1 : 0);
}

void Bi_confirm(Vm& vm) {
  OwnedText text = vm.PopString();
  int answer = vm.host.AskBox(text.view(), u"CONFIRM", kMbOkCancel);
  vm.ReturnInt(answer == kIdOk ? 1 : 0);
}

void Bi_about(Vm& vm) {
  OwnedText text = vm.PopString();
  vm.host.AboutAppend(text.view());
  vm.ReturnValue(VoidValue());
}

void Bi_showabout(Vm& vm) {
  vm.host.SendCommand(kCmdAbout);
  vm.ReturnValue(VoidValue());
}

// Also graph_off.
void Bi_showconsole(Vm& vm) {
  vm.host.SendCommand(kCmdConsole);
  vm.ReturnValue(VoidValue());
}

// Also graph_on.
void Bi_showgraphic(Vm& vm) {
  vm.host.ShowGraphic();
  vm.ReturnValue(VoidValue());
}

// WM_CLOSE to the main window, waiting until it has been handled: the close
// protocol runs on the UI thread and the next instruction finds the applet
// stopped.
void Bi_quit(Vm& vm) {
  vm.host.CloseMainWindow();
  vm.ReturnValue(VoidValue());
}

}  // namespace zx

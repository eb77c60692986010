// The console and dialog builtins: the console text, the alert box, the
// message boxes and the input line, the title, the About text, and the
// commands that open the console and About windows. They reach the window
// system only through ConsoleUi, so the same handlers serve a window,
// console mode and the tests.
#include "console/console.h"
#include "lib/cctext.h"
#include "ui/answers.h"
#include "ui/messages.h"
#include "vm/builtin_call.h"
#include "vm/debug_log.h"
#include "vm/run_host.h"

namespace zx {
namespace {

ConsoleUi& Ui(BuiltinCall& call) {
  return *ConsoleOf(call).ui;
}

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

// The console text and the About text are long-lived shell texts: an
// append of a null text to one is refused with the debug message of every
// such append, and changes nothing. True when the argument was null.
bool RefusedNullAppend(BuiltinCall& call) {
  if (!call.IsNullText(0)) return false;
  call.log().Write(kNullAppendMessage);
  return true;
}

}  // namespace

void Bi_puts(BuiltinCall& call) {
  if (!RefusedNullAppend(call)) Ui(call).Print(call.Text(0));
}

void Bi_putsl(BuiltinCall& call) {
  std::u16string line;
  if (!RefusedNullAppend(call)) line = call.Text(0);
  line += u"\r\n";
  Ui(call).Print(line);
}

void Bi_clear(BuiltinCall& call) {
  Ui(call).Clear();
}

void Bi_alert(BuiltinCall& call) {
  call.ShowAlert(call.Text(0));
}

void Bi_gets(BuiltinCall& call) {
  // The prompt had a buffer of 255 characters; a longer one is cut there.
  std::u16string line = Ui(call).InputLine(call.Text(0).substr(0, kInputLineMax));
  call.ReturnText(CutInputLine(line));
}

void Bi_title(BuiltinCall& call) {
  Ui(call).SetTitle(call.Text(0));
}

void Bi_MessageBox(BuiltinCall& call) {
  uint32_t style = BoxStyle(call.Int(2), call.Int(3));
  int answer = Ui(call).Ask(call.Text(0), call.Text(1), style);
  call.ReturnInt(answer == kIdCancel ? -1 : (answer == kIdOk || answer == kIdYes) ? 1 : 0);
}

void Bi_confirm(BuiltinCall& call) {
  int answer = Ui(call).Ask(call.Text(0), u"CONFIRM", kMbOkCancel);
  call.ReturnInt(answer == kIdOk ? 1 : 0);
}

void Bi_about(BuiltinCall& call) {
  if (!RefusedNullAppend(call)) ConsoleOf(call).about.Append(call.Text(0));
}

void Bi_showabout(BuiltinCall& call) {
  Ui(call).SendCommand(kCmdAbout);
}

// Also graph_off.
void Bi_showconsole(BuiltinCall& call) {
  Ui(call).SendCommand(kCmdConsole);
}

// Also graph_on.
void Bi_showgraphic(BuiltinCall& call) {
  Ui(call).ShowGraphic();
}

}  // namespace zx

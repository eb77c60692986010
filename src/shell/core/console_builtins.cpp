// The console text builtins and the alert box. They reach the console and
// the boxes only through the Host, so they run unchanged in every shell.
#include "vm/vm.h"

namespace zx {

void Bi_puts(Vm& vm) {
  OwnedText text = vm.PopString();
  vm.host.ConsoleAppend(text.view());
  vm.ReturnValue(VoidValue());
}

void Bi_putsl(Vm& vm) {
  OwnedText text = vm.PopString();
  std::u16string line(text.view());
  line += u"\r\n";
  vm.host.ConsoleAppend(line);
  vm.ReturnValue(VoidValue());
}

void Bi_clear(Vm& vm) {
  vm.host.ConsoleClear();
  vm.ReturnValue(VoidValue());
}

void Bi_alert(Vm& vm) {
  OwnedText text = vm.PopString();
  vm.ShowAlert(text.view());
  vm.ReturnValue(VoidValue());
}

}  // namespace zx

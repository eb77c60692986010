// The whole-file builtins.
#include "vm/vm.h"

namespace zx {

// ReadFile's row declares (string, int, int) while the operation needs only
// the path and the byte count, so an applet may push either two or three
// values. The count is always on top; if the value beneath it
// is not a string, it is the extra declared argument and the path lies one
// deeper. Either way every value the call pushed is taken off the stack.
void Bi_ReadFile(Vm& vm) {
  [[maybe_unused]] int32_t count = vm.PopInt();
  if (!vm.Peek().IsString()) vm.PopAndFree(1);
  OwnedText path = vm.PopString();
  vm.ReturnValue(VoidValue());
}

}  // namespace zx

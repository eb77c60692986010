// System builtins that need no window.
#include "vm/vm.h"

namespace zx {

void Bi_debugout(Vm& vm) {
  OwnedText text = vm.PopString();
  vm.log.Write(text.view());
  vm.ReturnValue(VoidValue());
}

}  // namespace zx

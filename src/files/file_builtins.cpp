// The whole-file builtins built so far.
#include "vm/builtin_call.h"

namespace zx {

// ReadFile's row declares (string, int, int) while the operation needs only
// the path and the byte count, so an applet may push either two or three
// values. The count is always on top; if the value beneath it is a string,
// it is the path and the call had two arguments; otherwise it is the extra
// declared argument and the path lies one deeper. Either way every value
// the call pushed is taken off the stack. Reading comes with the files
// subsystem; until then the result is a Void.
void Bi_ReadFile(BuiltinCall& call) {
  if (call.Arg(1).type == ValueType::String) call.TakeOnly(2);
}

}  // namespace zx

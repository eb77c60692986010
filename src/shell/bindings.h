// The builtin table bound to its handlers.
#pragma once

#include "vm/builtin_call.h"

namespace zx {

// One handler per row, in row order (kBuiltinCount of them).
const BuiltinHandler* BuiltinHandlers();
// The plain form of each row, null for a row without one.
const PlainBuiltin* PlainForms();

}  // namespace zx

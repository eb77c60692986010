// The builtin table bound to its handlers.
#pragma once

#include "vm/builtin_call.h"

namespace zx {

// One handler per row, in row order (kBuiltinCount of them).
const BuiltinHandler* BuiltinHandlers();

}  // namespace zx

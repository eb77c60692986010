// The text and math library as the builtins of a run see it: the only state
// it keeps is the source of `rand` and `random`.
#pragma once

#include "lib/random.h"

namespace zx {

class BuiltinCall;

struct Lib {
  // --seed makes it repeatable; unseeded it differs from run to run.
  Pcg32 random;
};

// The run's library state, as a builtin of this folder reaches it (defined
// where the shell wires the run).
Lib& LibOf(BuiltinCall& call);

}  // namespace zx

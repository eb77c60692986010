// How both loops dispatch an instruction: through a table of label
// addresses where the compiler has computed goto (GCC, Clang), else a
// switch. One decision for the checked and the fast loop;
// ZX_NO_COMPUTED_GOTO (the switch back-end that the test command builds
// too, so that neither rots) forces the switch.
#pragma once

#if defined(__GNUC__) && !defined(ZX_NO_COMPUTED_GOTO)
#define ZX_COMPUTED_GOTO 1
#else
#define ZX_COMPUTED_GOTO 0
#endif

// The shell's entry function, after the command line has been parsed.
#pragma once

#include "shell/core/options.h"

namespace zx {

// Runs the whole shell and returns the process's exit code.
int RunShell(const Options& options, const char* programName);

}  // namespace zx

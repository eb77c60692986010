// zxshell: the command line, then the shell.
#include <cstdio>
#include <string>
#include <vector>

#include "shell/core/options.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  zx::ParseResult parsed = zx::ParseOptions(args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "zxshell: %s\nTry 'zxshell --help' for more information.\n",
                 parsed.error.c_str());
    return 2;
  }
  if (parsed.options.help) {
    std::fputs(zx::UsageText(), stdout);
    return 0;
  }
  if (parsed.options.version) {
    std::fputs(zx::VersionText(), stdout);
    return 0;
  }
  return zx::RunShell(parsed.options, argc > 0 ? argv[0] : "zxshell");
}

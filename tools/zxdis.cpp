// zxdis: prints an applet file as a source that zxasm turns back into the
// same bytes.
#include <iostream>
#include <string>
#include <string_view>

#include "asm/disassembler.h"
#include "asm/file_io.h"

namespace {

// Reads one applet file whole and prints its disassembly on standard output; problems go to
// standard error, which keeps them out of a redirected listing. Exit status is 0 for success or
// help, 1 when reading or printing fails, and 2 for a bad command line.
constexpr std::string_view kUsage =
    "usage: zxdis APPLET\n"
    "Prints a Zendrix applet file as assembler source on standard output.\n"
    "Any file is accepted; zxasm rebuilds it byte for byte from the output.\n"
    "  --help      show this text\n"
    "The source format is described in docs/asm.md.\n";

int Usage(const std::string& problem) {
  std::cerr << "zxdis: " << problem << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string applet;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg.starts_with("-")) return Usage("unknown option " + std::string(arg));
    if (!applet.empty()) return Usage("more than one applet file");
    applet = arg;
  }
  if (applet.empty()) return Usage("no applet file");

  std::string problem;
  auto bytes = zx::assembler::ReadWholeFile(applet, &problem);
  if (!bytes) {
    std::cerr << "zxdis: " << problem << "\n";
    return 1;
  }
  std::cout << zx::assembler::Disassemble(*bytes) << std::flush;
  // The flush above pushes buffered text out first, so a failed write, such as to a full disk,
  // shows in the stream state tested here.
  return std::cout ? 0 : 1;
}

// zxasm: assembles a .zxs source into an applet file.
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "asm/assembler.h"
#include "asm/file_io.h"

namespace {

// Reads one source file whole, assembles it in memory and writes the result to one output file.
// The command line is checked in full before any file is touched, and the output is written only
// once assembly has succeeded. Exit status is 0 for success or help, 1 when reading, assembling or
// writing fails, and 2 for a bad command line.
constexpr std::string_view kUsage =
    "usage: zxasm SOURCE [-o APPLET]\n"
    "Assembles a Zendrix applet source (.zxs) into an applet file.\n"
    "  -o APPLET   where to write it (default: SOURCE with the extension .app)\n"
    "  --help      show this text\n"
    "The source format is described in docs/asm.md.\n";

// Hands back the exit status so that main can report and leave in one statement.
int Usage(const std::string& problem) {
  std::cerr << "zxasm: " << problem << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  namespace as = zx::assembler;
  std::string source, output;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "-o") {
      // Steps onto the name itself, so a name starting with a dash is taken as the file, not as an
      // option.
      if (++i == argc) return Usage("-o needs a file name");
      if (!output.empty()) return Usage("-o given twice");
      output = argv[i];
    } else if (arg.starts_with("-")) {
      return Usage("unknown option " + std::string(arg));
    } else if (source.empty()) {
      source = arg;
    } else {
      return Usage("more than one source file");
    }
  }
  if (source.empty()) return Usage("no source file");
  // Only the last extension changes and the directory stays: demo/a.zxs gives demo/a.app.
  if (output.empty()) output = std::filesystem::path(source).replace_extension(".app").string();

  std::string problem;
  auto text = as::ReadWholeFile(source, &problem);
  if (!text) {
    std::cerr << "zxasm: " << problem << "\n";
    return 1;
  }
  as::AssembleResult result = as::Assemble(
      std::string_view(reinterpret_cast<const char*>(text->data()), text->size()), source);
  for (const std::string& error : result.errors) std::cerr << error << "\n";
  if (!result.ok()) return 1;
  if (!as::WriteWholeFile(output, result.bytes, &problem)) {
    std::cerr << "zxasm: " << problem << "\n";
    return 1;
  }
  return 0;
}

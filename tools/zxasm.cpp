// zxasm: assembles a .zxs source into an applet file.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "asm/assembler.h"
#include "asm/file_io.h"
#include "vm/applet_file.h"
#include "vm/line_map.h"

namespace {

constexpr std::string_view kUsage =
    "usage: zxasm SOURCE [-o APPLET] [--map MAP | --no-map]\n"
    "Assembles a Zendrix applet source (.zxs) into an applet file.\n"
    "  -o APPLET   where to write it (default: SOURCE with the extension .app)\n"
    "  --map MAP   where to write the line map, the source line of each\n"
    "              instruction, for debuggers and profilers (default: APPLET\n"
    "              with the extension .zxmap)\n"
    "  --no-map    write no line map\n"
    "  --help      show this text\n"
    "The source format is described in docs/asm.md.\n";

// Command-line mistakes exit with 2, while main returns 1 when reading, assembling or writing
// fails.
int Usage(const std::string& problem) {
  std::cerr << "zxasm: " << problem << "\n" << kUsage;
  return 2;
}

// The map names the source relative to its own folder, so that the
// applet, its source and its map can move together.
zx::LineMap LineMapOf(const zx::assembler::AssembleResult& result, const std::string& source,
                      const std::string& mapPath) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path folder = fs::absolute(mapPath, error).parent_path();
  // This compares path text only, without looking at the disk: source /a/src/x.zxs with a map in
  // /a/out gives ../src/x.zxs. The result is empty when no relative path exists, as between two
  // drives, and the absolute path is stored instead.
  fs::path relative = fs::absolute(source, error).lexically_relative(folder);
  zx::LineMap map;
  map.source = relative.empty() ? fs::absolute(source, error).string() : relative.string();
  // The code section: after the header, as long as the header says (a
  // file cut short holds less).
  const auto& bytes = result.bytes;
  // Stays 0 when the file is too short to hold a header, which leaves the code span empty.
  uint32_t codeSize = 0;
  if (bytes.size() >= zx::kHeaderSize) codeSize = zx::DecodeHeader(bytes.data()).codeSize;
  size_t held = bytes.size() > zx::kHeaderSize ? bytes.size() - zx::kHeaderSize : 0;
  // Both ends are clamped to the bytes present. If the header says 100 bytes of code and only 60
  // bytes follow it, the span covers 60.
  std::span<const uint8_t> code(bytes.data() + std::min(bytes.size(), zx::kHeaderSize),
                                std::min<size_t>(codeSize, held));
  map.codeSize = static_cast<uint32_t>(code.size());
  map.codeHash = zx::CodeHash(code);
  // Entries past the cut are dropped, so the map describes only the code that its size and hash
  // cover.
  for (const zx::LineEntry& e : result.lines)
    if (e.offset < map.codeSize) map.entries.push_back(e);
  return map;
}

}  // namespace

int main(int argc, char** argv) {
  namespace as = zx::assembler;
  // An empty string means "not given" for all three; the duplicate checks and defaults below
  // depend on it.
  std::string source, output, map;
  bool noMap = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "-o") {
      if (++i == argc) return Usage("-o needs a file name");
      if (!output.empty()) return Usage("-o given twice");
      output = argv[i];
    } else if (arg == "--map") {
      if (++i == argc) return Usage("--map needs a file name");
      if (!map.empty()) return Usage("--map given twice");
      map = argv[i];
    } else if (arg == "--no-map") {
      noMap = true;
    } else if (arg.starts_with("-")) {
      return Usage("unknown option " + std::string(arg));
    } else if (source.empty()) {
      source = arg;
    } else {
      return Usage("more than one source file");
    }
  }
  if (source.empty()) return Usage("no source file");
  if (output.empty()) output = std::filesystem::path(source).replace_extension(".app").string();
  // This must come before the default is filled in, while a non-empty map can still only come from
  // --map.
  if (noMap && !map.empty()) return Usage("--map and --no-map together");
  // The default follows the applet's path, not the source's, so -o moves the map as well. With
  // --no-map the string stays empty, and that skips the write at the end.
  if (map.empty() && !noMap) map = zx::LineMapPathFor(output);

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
  // The applet is already in place by now, so a failed map write exits with 1 but leaves the new
  // applet there.
  if (!map.empty()) {
    std::string text = zx::FormatLineMap(LineMapOf(result, source, map));
    if (!as::WriteWholeFile(map, std::vector<uint8_t>(text.begin(), text.end()), &problem)) {
      std::cerr << "zxasm: " << problem << "\n";
      return 1;
    }
  }
  return 0;
}

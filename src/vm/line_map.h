// Where each instruction of an applet's code came from: a line of a source
// text. Two sources give one: the disassembly of the applet itself (the
// lines as zxdis prints them, made by the disassembler's
// DisassembleWithLines), and the assembler source that zxasm built the
// applet from, through the line map it leaves beside the applet file
// (`foo.app` -> `foo.zxmap`, unless told otherwise). A debugger shows and
// takes breakpoints on those lines, a profiler and a coverage collector
// count by them.
//
// The side file is text, one record a line:
//
//   zxmap 1                      the format and its version
//   source PATH                  the source file, relative to the map's folder
//   code SIZE HASH               the code section's size and its FNV-1a hash
//   OFFSET LINE                  an instruction (or `.byte` line) at OFFSET
//   ...                          from source line LINE; offsets ascending
//
// A map whose code line does not match the applet's code belongs to an
// older build and is not used (Matches).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zx {

struct LineEntry {
  uint32_t offset = 0;  // where the instruction starts in the code
  int line = 0;         // 1-based
  bool operator==(const LineEntry&) const = default;
};

struct LineMap {
  std::string source;  // as the file says: relative to the map's folder, or absolute
  uint32_t codeSize = 0;
  uint64_t codeHash = 0;
  std::vector<LineEntry> entries;  // ascending offsets

  // The line of the instruction that starts at `offset`, or of the last one
  // before it; 0 before the first.
  int LineOf(uint32_t offset) const;
  // The entry of the instruction at exactly `offset`.
  const LineEntry* EntryAt(uint32_t offset) const;
  // The first instruction on `line`, or else on the nearest line after it
  // that has one (a breakpoint on a comment moves down to the code).
  std::optional<LineEntry> FirstAtOrAfter(int line) const;
  // Whether the map was made for this code.
  bool Matches(std::span<const uint8_t> code) const;
};

uint64_t CodeHash(std::span<const uint8_t> code);

// The side file's text, and back. Parse refuses anything else with a
// one-line reason.
std::string FormatLineMap(const LineMap& map);
std::optional<LineMap> ParseLineMap(std::string_view text, std::string* problem);

// Where zxasm leaves the line map of an applet file by default.
std::string LineMapPathFor(const std::string& appletPath);
// Reads a side file (nullopt with *problem when it is missing or bad) and
// the source path it names, resolved against the map's folder.
std::optional<LineMap> ReadLineMap(const std::string& mapPath, std::string* problem);
std::string ResolveMapSource(const std::string& mapPath, const LineMap& map);

}  // namespace zx

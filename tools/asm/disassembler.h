// zxdis as a library: any bytes in, a source that zxasm turns back into the
// same bytes out.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vm/line_map.h"

namespace zx::assembler {

std::string Disassemble(std::span<const uint8_t> file);

// The same text, with the line on which each instruction of the code is
// printed (and each `.byte` line, by the offset of its first byte): the
// disassembly as a source that a debugger shows and a profiler counts by.
struct Disassembly {
  std::string text;
  std::vector<LineEntry> lines;  // ascending offsets, 1-based lines
};
Disassembly DisassembleWithLines(std::span<const uint8_t> file);

}  // namespace zx::assembler

// zxasm as a library: source text in, applet bytes or messages out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vm/line_map.h"

namespace zx::assembler {

struct AssembleResult {
  std::vector<uint8_t> bytes;       // empty when there are errors
  std::vector<std::string> errors;  // "FILE:LINE: error: message"
  // The source line of each instruction and `.byte` line of the code, by
  // its offset: what the line map beside the applet says (vm/line_map.h).
  std::vector<LineEntry> lines;
  bool ok() const { return errors.empty(); }
};

AssembleResult Assemble(std::string_view source, std::string_view fileName);

}  // namespace zx::assembler

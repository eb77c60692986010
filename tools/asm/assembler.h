// zxasm as a library: source text in, applet bytes or messages out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zx::assembler {

struct AssembleResult {
  std::vector<uint8_t> bytes;       // empty when there are errors
  std::vector<std::string> errors;  // "FILE:LINE: error: message"
  bool ok() const { return errors.empty(); }
};

AssembleResult Assemble(std::string_view source, std::string_view fileName);

}  // namespace zx::assembler

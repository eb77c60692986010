// zxdis as a library: any bytes in, a source that zxasm turns back into the
// same bytes out.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zx::assembler {

std::string Disassemble(std::span<const uint8_t> file);

}  // namespace zx::assembler

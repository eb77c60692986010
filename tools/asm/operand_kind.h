// How each instruction's operand is read and printed: the opcode table's
// operand kind, with undefined opcodes taking none.
#pragma once

#include <cstdint>

#include "vm/opcodes.h"

namespace zx::assembler {

using zx::OperandKind;

inline OperandKind KindOf(uint8_t op) {
  return op < kOpcodeCount ? kOpInfo[op].kind : OperandKind::None;
}

}  // namespace zx::assembler

// How each instruction's operand is written in source. The opcode table
// gives the width; this adds what the number means, so that labels, globals,
// constants and builtin names are read and printed alike by both tools.
#pragma once

#include <cstdint>

#include "vm/opcodes.h"

namespace zx::assembler {

enum class OperandKind {
  None,
  Int32,     // CInt: signed 32-bit
  Char8,     // CChar: one byte, signed or unsigned
  Float,     // CFloat: a float literal or #index into the float table
  String,    // CString: a string literal or #index into the string table
  Global,    // a global's name or a slot number
  Target,    // a label or a code address
  Builtin,   // a builtin's name or its number
  Unsigned,  // a plain unsigned number of the operand's width
};

inline OperandKind KindOf(uint8_t op) {
  if (op >= kOpcodeCount) return OperandKind::None;
  switch (static_cast<Op>(op)) {
    case Op::CInt:
      return OperandKind::Int32;
    case Op::CChar:
      return OperandKind::Char8;
    case Op::CFloat:
      return OperandKind::Float;
    case Op::CString:
      return OperandKind::String;
    case Op::GetG:
    case Op::SetG:
    case Op::IncGA:
    case Op::DecGA:
    case Op::IncGB:
    case Op::DecGB:
      return OperandKind::Global;
    case Op::Jmp:
    case Op::JmpZ:
    case Op::JmpNZ:
    case Op::Call:
      return OperandKind::Target;
    case Op::CallBI:
      return OperandKind::Builtin;
    default:
      return kOpInfo[op].operandBytes ? OperandKind::Unsigned : OperandKind::None;
  }
}

}  // namespace zx::assembler

// The instruction set, listed once. The interpreter, the assembler, the
// disassembler and the trace all expand this table, so an instruction's name,
// code and operand width are never written twice.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zx {

// X(code, name, operand bytes, values popped, values pushed)
// A pop/push count of -1 means "depends on the operand or the pending index".
#define ZX_OPCODES(X)         \
  X(0, CInt, 4, 0, 1)         \
  X(1, CChar, 1, 0, 1)        \
  X(2, CFloat, 2, 0, 1)       \
  X(3, CString, 2, 0, 1)      \
  X(4, vmToInt, 0, 1, 1)      \
  X(5, ToChar, 0, 1, 1)       \
  X(6, ToFloat, 0, 1, 1)      \
  X(7, ToString, 0, 1, 1)     \
  X(8, GetG, 2, 0, 1)         \
  X(9, SetG, 2, 1, 1)         \
  X(10, GetL, 2, 0, 1)        \
  X(11, SetL, 2, 1, 1)        \
  X(12, Array, 0, 1, 0)       \
  X(13, IncGA, 2, 0, 1)       \
  X(14, DecGA, 2, 0, 1)       \
  X(15, IncLA, 2, 0, 1)       \
  X(16, DecLA, 2, 0, 1)       \
  X(17, IncGB, 2, 0, 1)       \
  X(18, DecGB, 2, 0, 1)       \
  X(19, IncLB, 2, 0, 1)       \
  X(20, DecLB, 2, 0, 1)       \
  X(21, Add, 0, 2, 1)         \
  X(22, Sub, 0, 2, 1)         \
  X(23, Mult, 0, 2, 1)        \
  X(24, Div, 0, 2, 1)         \
  X(25, Mod, 0, 2, 1)         \
  X(26, Neg, 0, 1, 1)         \
  X(27, Not, 0, 1, 1)         \
  X(28, And, 0, 2, 1)         \
  X(29, Or, 0, 2, 1)          \
  X(30, Eq, 0, 2, 1)          \
  X(31, NEq, 0, 2, 1)         \
  X(32, LT, 0, 2, 1)          \
  X(33, LTE, 0, 2, 1)         \
  X(34, GT, 0, 2, 1)          \
  X(35, GTE, 0, 2, 1)         \
  X(36, Jmp, 2, 0, 0)         \
  X(37, JmpZ, 2, 1, 0)        \
  X(38, JmpNZ, 2, 1, 0)       \
  X(39, Call, 2, 0, 1)        \
  X(40, CallBI, 1, -1, 1)     \
  X(41, Ret, 1, -1, 1)        \
  X(42, SetRet, 0, 1, 0)      \
  X(43, SetRet0, 0, 0, 0)     \
  X(44, Pop, 0, 1, 0)         \
  X(45, PopN, 2, -1, 0)       \
  X(46, Link, 1, 0, 1)        \
  X(47, UnLink, 0, 1, 0)      \
  X(48, Halt, 0, 0, 0)        \
  X(49, SwapTEXT, 0, 2, 2)

enum class Op : uint8_t {
#define ZX_OP_ENUM(code, name, width, pops, pushes) name = code,
  ZX_OPCODES(ZX_OP_ENUM)
#undef ZX_OP_ENUM
};

inline constexpr int kOpcodeCount = 50;

struct OpInfo {
  std::string_view name;
  uint8_t operandBytes;
  int8_t pops;
  int8_t pushes;
};

inline constexpr OpInfo kOpInfo[kOpcodeCount] = {
#define ZX_OP_INFO(code, name, width, pops, pushes) {#name, width, pops, pushes},
    ZX_OPCODES(ZX_OP_INFO)
#undef ZX_OP_INFO
};

// The opcode with this exact (case-sensitive) name.
inline std::optional<uint8_t> OpcodeByName(std::string_view name) {
  for (int i = 0; i < kOpcodeCount; ++i)
    if (kOpInfo[i].name == name) return static_cast<uint8_t>(i);
  return std::nullopt;
}

}  // namespace zx

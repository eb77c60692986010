// The instruction set, listed once. The interpreter, the assembler, the
// disassembler and the trace all expand this table, so an instruction's name,
// code and operand width are never written twice.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>

namespace zx {

// X(code, name, operand bytes, operand kind, values popped, values pushed)
// A pop/push count of -1 means "depends on the operand or the pending index".
#define ZX_OPCODES(X)              \
  X(0, CInt, 4, Int32, 0, 1)       \
  X(1, CChar, 1, Char8, 0, 1)      \
  X(2, CFloat, 2, Float, 0, 1)     \
  X(3, CString, 2, String, 0, 1)   \
  X(4, vmToInt, 0, None, 1, 1)     \
  X(5, ToChar, 0, None, 1, 1)      \
  X(6, ToFloat, 0, None, 1, 1)     \
  X(7, ToString, 0, None, 1, 1)    \
  X(8, GetG, 2, Global, 0, 1)      \
  X(9, SetG, 2, Global, 1, 1)      \
  X(10, GetL, 2, Unsigned, 0, 1)   \
  X(11, SetL, 2, Unsigned, 1, 1)   \
  X(12, Array, 0, None, 1, 0)      \
  X(13, IncGA, 2, Global, 0, 1)    \
  X(14, DecGA, 2, Global, 0, 1)    \
  X(15, IncLA, 2, Unsigned, 0, 1)  \
  X(16, DecLA, 2, Unsigned, 0, 1)  \
  X(17, IncGB, 2, Global, 0, 1)    \
  X(18, DecGB, 2, Global, 0, 1)    \
  X(19, IncLB, 2, Unsigned, 0, 1)  \
  X(20, DecLB, 2, Unsigned, 0, 1)  \
  X(21, Add, 0, None, 2, 1)        \
  X(22, Sub, 0, None, 2, 1)        \
  X(23, Mult, 0, None, 2, 1)       \
  X(24, Div, 0, None, 2, 1)        \
  X(25, Mod, 0, None, 2, 1)        \
  X(26, Neg, 0, None, 1, 1)        \
  X(27, Not, 0, None, 1, 1)        \
  X(28, And, 0, None, 2, 1)        \
  X(29, Or, 0, None, 2, 1)         \
  X(30, Eq, 0, None, 2, 1)         \
  X(31, NEq, 0, None, 2, 1)        \
  X(32, LT, 0, None, 2, 1)         \
  X(33, LTE, 0, None, 2, 1)        \
  X(34, GT, 0, None, 2, 1)         \
  X(35, GTE, 0, None, 2, 1)        \
  X(36, Jmp, 2, Target, 0, 0)      \
  X(37, JmpZ, 2, Target, 1, 0)     \
  X(38, JmpNZ, 2, Target, 1, 0)    \
  X(39, Call, 2, Target, 0, 1)     \
  X(40, CallBI, 1, Builtin, -1, 1) \
  X(41, Ret, 1, Unsigned, -1, 1)   \
  X(42, SetRet, 0, None, 1, 0)     \
  X(43, SetRet0, 0, None, 0, 0)    \
  X(44, Pop, 0, None, 1, 0)        \
  X(45, PopN, 2, Unsigned, -1, 0)  \
  X(46, Link, 1, Unsigned, 0, 1)   \
  X(47, UnLink, 0, None, 1, 0)     \
  X(48, Halt, 0, None, 0, 0)       \
  X(49, SwapTEXT, 0, None, 2, 2)

// What an operand means, so that tools read and print it alike.
enum class OperandKind : uint8_t {
  None,
  Int32,     // CInt: signed 32-bit
  Char8,     // CChar: one byte, signed or unsigned
  Float,     // CFloat: an index into the float table
  String,    // CString: an index into the string table
  Global,    // a global slot
  Target,    // a code address
  Builtin,   // a builtin's row
  Unsigned,  // a plain count or frame index of the operand's width
};

enum class Op : uint8_t {
#define ZX_OP_ENUM(code, name, width, kind, pops, pushes) name = code,
  ZX_OPCODES(ZX_OP_ENUM)
#undef ZX_OP_ENUM
};

struct OpInfo {
  uint8_t code;
  std::string_view name;
  uint8_t operandBytes;
  OperandKind kind;
  int8_t pops;
  int8_t pushes;
};

inline constexpr OpInfo kOpInfo[] = {
#define ZX_OP_INFO(code, name, width, kind, pops, pushes) \
  {code, #name, width, OperandKind::kind, pops, pushes},
    ZX_OPCODES(ZX_OP_INFO)
#undef ZX_OP_INFO
};

inline constexpr int kOpcodeCount = static_cast<int>(std::size(kOpInfo));

namespace opcode_checks {
constexpr bool CodesAreIndexes() {
  for (int i = 0; i < kOpcodeCount; ++i)
    if (kOpInfo[i].code != i) return false;
  return true;
}
constexpr bool WidthsKnown() {
  for (const OpInfo& op : kOpInfo)
    if (op.operandBytes != 0 && op.operandBytes != 1 && op.operandBytes != 2 &&
        op.operandBytes != 4)
      return false;
  return true;
}
}  // namespace opcode_checks

// Byte code numbers the instructions: an entry dropped or moved would change
// what every applet means.
static_assert(kOpcodeCount == 50, "the instruction set has 50 opcodes");
static_assert(opcode_checks::CodesAreIndexes(), "each opcode's code must equal its place");
static_assert(opcode_checks::WidthsKnown(), "operands are 0, 1, 2 or 4 bytes wide");

// Operands are big-endian; each is read with one load.
inline uint32_t ReadBe16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap16(v);
  return v;
}
inline uint32_t ReadBe32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
  return v;
}

// The opcode with this exact (case-sensitive) name.
inline std::optional<uint8_t> OpcodeByName(std::string_view name) {
  for (int i = 0; i < kOpcodeCount; ++i)
    if (kOpInfo[i].name == name) return static_cast<uint8_t>(i);
  return std::nullopt;
}

}  // namespace zx

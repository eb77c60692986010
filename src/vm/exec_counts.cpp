#include "vm/exec_counts.h"

#include "vm/opcodes.h"

namespace zx {

uint32_t InstructionLength(std::span<const uint8_t> code, uint32_t offset) {
  if (offset >= code.size()) return 1;
  const uint8_t op = code[offset];
  return op < kOpcodeCount ? 1 + static_cast<uint32_t>(kOpInfo[op].operandBytes) : 1;
}

bool IsConditionalJump(uint8_t op) {
  return op == static_cast<uint8_t>(Op::JmpZ) || op == static_cast<uint8_t>(Op::JmpNZ);
}

bool EndsStraightRun(uint8_t op) {
  switch (op) {
    case static_cast<uint8_t>(Op::Jmp):
    case static_cast<uint8_t>(Op::JmpZ):
    case static_cast<uint8_t>(Op::JmpNZ):
    case static_cast<uint8_t>(Op::Call):
    case static_cast<uint8_t>(Op::Ret):
    case static_cast<uint8_t>(Op::Halt):
      return true;
    default:
      return false;
  }
}

std::vector<uint64_t> InstructionCounts(std::span<const uint8_t> code, const ExecCounts& counts) {
  std::vector<uint64_t> ran(code.size() + 1, 0);
  int64_t before = 0;  // how often control reached the next offset straight on
  uint32_t offset = 0;
  while (offset < code.size()) {
    const int64_t here =
        before + counts.arrivals[offset] + static_cast<int64_t>(counts.straightOn[offset]);
    // A jump into the middle of an instruction counts at that offset,
    // which is no instruction of this reading: it is left out.
    ran[offset] = here > 0 ? static_cast<uint64_t>(here) : 0;
    const uint8_t op = code[offset];
    before = EndsStraightRun(op) ? 0 : here;
    offset += InstructionLength(code, offset);
  }
  return ran;
}

}  // namespace zx

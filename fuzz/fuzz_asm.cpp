// The assembler on arbitrary source text. What it accepts, the
// disassembler prints as source that assembles to the same bytes.
#include <string>

#include "asm/assembler.h"
#include "asm/disassembler.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zx::assembler::AssembleResult first =
      zx::assembler::Assemble(zx::fuzz::Bytes(data, size), "fuzz.zxs");
  if (!first.ok()) return 0;
  std::string text = zx::assembler::Disassemble(first.bytes);
  zx::assembler::AssembleResult second = zx::assembler::Assemble(text, "again.zxs");
  if (!second.ok()) zx::fuzz::Fail("the disassembly does not assemble", text);
  if (second.bytes != first.bytes) zx::fuzz::Fail("the disassembly assembles to other bytes", text);
  return 0;
}

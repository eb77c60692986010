// The applet file as the debugger shows it, read once at launch apart from
// the run: its code, the disassembly with the line of each instruction, the
// globals by the names of their descriptors, and the assembler source with
// its line map when zxasm left a map that fits the code. Everything here is
// read-only once made, so any thread may look.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vm/line_map.h"
#include "vm/value.h"

namespace zx::debug {

struct GlobalInfo {
  std::string name;  // as zxdis prints it; "slot N" when the record has none
  ValueType type = ValueType::Int;
  uint32_t slot = 0;   // the first slot
  uint32_t count = 0;  // 0: a plain variable; N: an array of N slots
};

// One instruction of the straight-line reading of the code.
struct Instruction {
  uint32_t offset = 0;
  uint32_t length = 1;
  int op = -1;  // -1: a byte that is no whole instruction
};

class Program {
 public:
  // Reads the file; nullopt with *problem when it cannot be read.
  static std::optional<Program> Load(const std::string& path, std::string* problem);
  Program(Program&&) = default;
  Program& operator=(Program&&) = default;
  // The code is a view of the file's bytes, which a copy would not move.
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  const std::string& path() const { return path_; }
  std::span<const uint8_t> code() const { return code_; }
  const std::vector<Instruction>& instructions() const { return instructions_; }
  // The instruction that starts at `offset`, if one does (straight-line
  // reading).
  const Instruction* InstructionAt(uint32_t offset) const;
  const std::vector<GlobalInfo>& globals() const { return globals_; }
  const GlobalInfo* GlobalNamed(std::string_view name) const;

  // The disassembly: the whole text and the line of each instruction.
  const std::string& disassembly() const { return disassembly_; }
  const LineMap& disassemblyLines() const { return disassemblyLines_; }
  // The text of one line of the disassembly (1-based), without its
  // indentation; empty past the end.
  std::string DisassemblyLine(int line) const;

  // The assembler source, when its map fits the code.
  bool hasSource() const { return source_.has_value(); }
  const std::string& sourcePath() const { return sourcePath_; }
  const LineMap& sourceLines() const { return *source_; }
  // A label on the source line of `offset` ("count:"), for a frame's name.
  std::string SourceLabelAt(uint32_t offset) const;

 private:
  Program() = default;
  std::string path_;
  std::vector<uint8_t> file_;
  std::span<const uint8_t> code_;
  std::vector<Instruction> instructions_;
  std::vector<GlobalInfo> globals_;
  std::string disassembly_;
  std::vector<size_t> lineStarts_;  // where each line of the disassembly begins
  LineMap disassemblyLines_;
  std::optional<LineMap> source_;
  std::string sourcePath_;
  std::vector<std::string> sourceText_;
};

}  // namespace zx::debug

#include "debug/program.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "asm/disassembler.h"
#include "vm/applet_file.h"
#include "vm/opcodes.h"

namespace zx::debug {
namespace {

constexpr size_t kNameUnits = 32;
// An applet file is read whole for the debugger; one larger than the
// machine's code and tables can be is no applet.
constexpr std::streamoff kLargestFile = std::streamoff{1} << 31;

std::string DescriptorName(const uint8_t* record) {
  std::u16string name;
  for (size_t i = 0; i < kNameUnits; ++i) {
    char16_t unit = static_cast<char16_t>(record[2 * i] | record[2 * i + 1] << 8);
    if (unit == 0) break;
    name += unit;
  }
  return ToUtf8(name);
}

}  // namespace

std::optional<Program> Program::Load(const std::string& path, std::string* problem) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    *problem = "cannot read " + path;
    return std::nullopt;
  }
  std::streamoff size = in.tellg();
  if (size < 0 || size > kLargestFile) {
    *problem = path + " is too large for an applet";
    return std::nullopt;
  }
  in.seekg(0);
  Program p;
  p.path_ = path;
  p.file_.resize(static_cast<size_t>(size));
  if (!in.read(reinterpret_cast<char*>(p.file_.data()), size)) {
    *problem = "cannot read " + path;
    return std::nullopt;
  }
  if (p.file_.size() < kHeaderSize) {
    *problem = path + " is shorter than the 40-byte applet header";
    return std::nullopt;
  }
  const AppletHeader header = DecodeHeader(p.file_.data());
  // Each section as the loader reads it, clamped to what the file holds.
  size_t at = kHeaderSize;
  auto section = [&](uint32_t length) {
    size_t n = std::min<size_t>(length, p.file_.size() - at);
    std::span<const uint8_t> s(p.file_.data() + at, n);
    at += n;
    return s;
  };
  p.code_ = section(header.codeSize);
  section(header.floatTableSize);
  section(header.stringTableSize);
  std::span<const uint8_t> descriptors = section(header.descriptorTableSize);

  for (uint32_t pc = 0; pc < p.code_.size();) {
    Instruction i{pc, 1, -1};
    const uint8_t op = p.code_[pc];
    if (op < kOpcodeCount && size_t{pc} + 1 + kOpInfo[op].operandBytes <= p.code_.size()) {
      i.op = op;
      i.length = 1 + kOpInfo[op].operandBytes;
    }
    p.instructions_.push_back(i);
    pc += i.length;
  }

  // The slots as the loader lays them out (InitGlobals).
  uint64_t slot = 0;
  for (size_t d = 0; d + kDescriptorSize <= descriptors.size() && slot < header.globalSlotCount;
       d += kDescriptorSize) {
    GlobalDescriptorView view{descriptors.data() + d};
    GlobalInfo g;
    g.name = DescriptorName(descriptors.data() + d);
    g.type =
        view.type() >= 0 && view.type() <= 6 ? static_cast<ValueType>(view.type()) : ValueType::Int;
    g.slot = static_cast<uint32_t>(slot);
    const int32_t count = view.count();
    if (count < 0) continue;
    uint64_t taken = count == 0 ? 1 : static_cast<uint64_t>(count);
    taken = std::min<uint64_t>(taken, header.globalSlotCount - slot);
    g.count = count == 0 ? 0 : static_cast<uint32_t>(taken);
    if (g.name.empty()) g.name = "slot " + std::to_string(slot);
    slot += taken;
    p.globals_.push_back(std::move(g));
  }

  assembler::Disassembly listing = assembler::DisassembleWithLines(p.file_);
  p.disassembly_ = std::move(listing.text);
  p.lineStarts_.push_back(0);
  for (size_t i = 0; i < p.disassembly_.size(); ++i)
    if (p.disassembly_[i] == '\n') p.lineStarts_.push_back(i + 1);
  p.disassemblyLines_.codeSize = static_cast<uint32_t>(p.code_.size());
  p.disassemblyLines_.entries = std::move(listing.lines);

  std::string ignored;
  const std::string mapPath = LineMapPathFor(path);
  if (std::optional<LineMap> map = ReadLineMap(mapPath, &ignored); map && map->Matches(p.code_)) {
    // Clients compare and open sources by absolute paths.
    std::error_code error;
    p.sourcePath_ = std::filesystem::absolute(ResolveMapSource(mapPath, *map), error)
                        .lexically_normal()
                        .string();
    std::ifstream source(p.sourcePath_);
    if (source) {
      for (std::string line; std::getline(source, line);) p.sourceText_.push_back(line);
      p.source_ = std::move(map);
    }
  }
  return p;
}

const Instruction* Program::InstructionAt(uint32_t offset) const {
  auto it = std::lower_bound(instructions_.begin(), instructions_.end(), offset,
                             [](const Instruction& i, uint32_t o) { return i.offset < o; });
  return it != instructions_.end() && it->offset == offset ? &*it : nullptr;
}

const GlobalInfo* Program::GlobalNamed(std::string_view name) const {
  for (const GlobalInfo& g : globals_)
    if (g.name == name) return &g;
  return nullptr;
}

std::string Program::DisassemblyLine(int line) const {
  if (line < 1 || static_cast<size_t>(line) >= lineStarts_.size()) return {};
  size_t start = lineStarts_[line - 1], end = lineStarts_[line] - 1;
  std::string text = disassembly_.substr(start, end - start);
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

std::string Program::SourceLabelAt(uint32_t offset) const {
  if (!source_) return {};
  const int line = source_->LineOf(offset);
  if (line < 1 || static_cast<size_t>(line) > sourceText_.size()) return {};
  const std::string& text = sourceText_[line - 1];
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  size_t colon = text.find(':', start);
  if (colon == std::string::npos) return {};
  std::string label = text.substr(start, colon - start);
  bool identifier = !label.empty() && std::all_of(label.begin(), label.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
  return identifier ? label : std::string();
}

}  // namespace zx::debug

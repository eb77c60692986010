// What an applet file is made of, as the assembler builds it and the
// disassembler takes it apart: the sections in file order, the header words
// that differ from what the sections imply, and an optional cut. Both tools
// go through the same Build(), so a disassembly reproduces a file exactly
// when it reproduces this structure.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zx::assembler {

inline constexpr int kHeaderWords = 10;

enum HeaderField {
  kMagic = 0,
  kCodeSize = 5,
  kFloatTableSize = 6,
  kDescriptorTableSize = 7,
  kStringTableSize = 8,
  kGlobalSlotCount = 9,
};

// Spelled as in `.header FIELD VALUE`, indexed by the word's position.
inline constexpr std::array<std::string_view, kHeaderWords> kHeaderFieldNames = {
    "magic",           "unread1",        "unread2",        "unread3",
    "unread4",         "codeSize",       "floatTableSize", "descriptorTableSize",
    "stringTableSize", "globalSlotCount"};

std::optional<int> HeaderFieldByName(std::string_view name);

struct Image {
  std::vector<uint8_t> code;
  std::vector<uint8_t> floats;
  std::vector<uint8_t> strings;
  std::vector<uint8_t> descriptors;
  std::vector<uint8_t> trailer;
  // Slots of the descriptor records that were declared as records; loose
  // descriptor bytes do not count.
  uint64_t declaredSlots = 0;
  std::array<std::optional<uint32_t>, kHeaderWords> headerOverride;
  std::optional<uint64_t> truncate;
};

// Global slots one descriptor takes, the way the loader lays them out.
inline uint64_t SlotsTaken(int32_t count) {
  return count == 0 ? 1 : count > 0 ? static_cast<uint64_t>(count) : 0;
}

// The header words the sections imply, before overrides. Wider than 32 bits
// so that an overflowing slot total can be noticed.
std::array<uint64_t, kHeaderWords> NaturalHeader(const Image& image);

// The file bytes: header, code, floats, strings, descriptors, trailer, then
// the cut. Natural words above 32 bits are truncated; callers check first.
std::vector<uint8_t> Build(const Image& image);

// Table access shared by the assembler's reuse rules and the disassembler's
// replay of them.
uint32_t FloatBitsAt(std::span<const uint8_t> floats, size_t index);
// The whole code units of a string table (an odd last byte is left out).
std::u16string Units(std::span<const uint8_t> strings);

// The first whole float entry with these bits.
std::optional<size_t> FindFloat(std::span<const uint8_t> floats, uint32_t bits);

// The first unit index where `text` followed by a zero unit starts: a
// CString operand that reads back exactly `text`.
std::optional<size_t> FindTerminated(std::u16string_view units, std::u16string_view text);

}  // namespace zx::assembler

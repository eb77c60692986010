/*
 * Turns an image into file bytes, with a header derived from the sections unless overridden, and
 * provides the table lookups by which constants are found again.
 */
#include "asm/image.h"

#include <algorithm>

#include "vm/applet_file.h"

namespace zx::assembler {

std::optional<int> HeaderFieldByName(std::string_view name) {
  for (int i = 0; i < kHeaderWords; ++i)
    if (kHeaderFieldNames[i] == name) return i;
  return std::nullopt;
}

// Words 1 to 4 stay zero, so the disassembler prints an override for any of them that is not zero
// in a file.
std::array<uint64_t, kHeaderWords> NaturalHeader(const Image& image) {
  std::array<uint64_t, kHeaderWords> words{};
  words[kMagic] = kAppletMagic;
  words[kCodeSize] = image.code.size();
  words[kFloatTableSize] = image.floats.size();
  words[kDescriptorTableSize] = image.descriptors.size();
  words[kStringTableSize] = image.strings.size();
  words[kGlobalSlotCount] = image.declaredSlots;
  return words;
}

std::vector<uint8_t> Build(const Image& image) {
  std::array<uint64_t, kHeaderWords> natural = NaturalHeader(image);
  std::vector<uint8_t> bytes(kHeaderSize);
  for (int i = 0; i < kHeaderWords; ++i)
    WriteLe32(bytes.data() + 4 * i,
              image.headerOverride[i].value_or(static_cast<uint32_t>(natural[i])));
  // The loader reads the sections in this order, which is not the order of
  // their sizes in the header.
  for (const std::vector<uint8_t>* section :
       {&image.code, &image.floats, &image.strings, &image.descriptors, &image.trailer})
    bytes.insert(bytes.end(), section->begin(), section->end());
  // The cut can only shorten the file; a length at or past the end changes nothing.
  if (image.truncate && *image.truncate < bytes.size()) bytes.resize(*image.truncate);
  return bytes;
}

// Does no range check: the caller must keep index below floats.size() / 4.
uint32_t FloatBitsAt(std::span<const uint8_t> floats, size_t index) {
  return ReadLe32(floats.data() + 4 * index);
}

std::u16string Units(std::span<const uint8_t> strings) {
  std::u16string units(strings.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(strings[2 * i] | strings[2 * i + 1] << 8);
  return units;
}

// Compares bits and not values, so 0.0 and -0.0 are different entries and a NaN can match itself.
std::optional<size_t> FindFloat(std::span<const uint8_t> floats, uint32_t bits) {
  for (size_t i = 0; i < floats.size() / 4; ++i)
    if (FloatBitsAt(floats, i) == bits) return i;
  return std::nullopt;
}

// The match need not start where a string does: `b` is found inside `ab` at index 1.
std::optional<size_t> FindTerminated(std::u16string_view units, std::u16string_view text) {
  std::u16string needle(text);
  needle.push_back(u'\0');
  size_t at = units.find(needle);
  if (at == std::u16string_view::npos) return std::nullopt;
  return at;
}

}  // namespace zx::assembler

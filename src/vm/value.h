// Tagged values and the operations the interpreter and the builtins share.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "vm/texts.h"

namespace zx {

enum class ValueType : int32_t {
  Int = 0,
  Char = 1,
  Float = 2,
  String = 3,
  Void = 4,
  ReturnAddress = 5,
  FrameLink = 6,
};

// What a text's payload reads as where a value is taken as it lies,
// whatever its type: a return address, a frame link, a builtin's number
// argument. The device read its pointer to the text there, a number far
// outside every code, stack and screen; so does this one.
inline constexpr uint32_t kTextBits = 0x7FFFFFFF;

struct Value {
  ValueType type;
  uint32_t payload;

  int32_t AsInt() const { return static_cast<int32_t>(payload); }
  int8_t AsChar() const { return static_cast<int8_t>(payload & 0xFF); }
  float AsFloat() const { return std::bit_cast<float>(payload); }
  TextHandle AsText() const { return payload; }
  bool IsString() const { return type == ValueType::String; }
  // The value taken as it lies (see kTextBits): its payload, but never a
  // text's handle, which tells nothing of the text and depends on the
  // texts the run made before it (the fast loop makes fewer than the
  // checked loop), so that the run would go on differently.
  uint32_t Bits() const { return IsString() ? kTextBits : payload; }
  // A builtin's argument as the number it declares, whatever its type.
  int32_t ArgInt() const { return static_cast<int32_t>(Bits()); }
  int8_t ArgChar() const { return static_cast<int8_t>(Bits() & 0xFF); }
  float ArgFloat() const { return std::bit_cast<float>(Bits()); }
};
static_assert(sizeof(Value) == 8);

inline Value IntValue(int32_t i) {
  return {ValueType::Int, static_cast<uint32_t>(i)};
}
inline Value CharValue(int32_t c) {
  return {ValueType::Char, static_cast<uint32_t>(c) & 0xFF};
}
inline Value FloatValue(float f) {
  return {ValueType::Float, std::bit_cast<uint32_t>(f)};
}
inline Value StringValue(TextHandle h) {
  return {ValueType::String, h};
}
inline Value VoidValue() {
  return {ValueType::Void, 0};
}

// Writes a value with one 64-bit store, for a value that is read whole
// soon after (a builtin's result): a read that spans two separate writes
// waits for both to reach the cache instead of taking its data from them.
inline void PutWhole(Value& to, Value v) {
  const uint64_t low = static_cast<uint32_t>(v.type), high = v.payload;
  const uint64_t bits =
      std::endian::native == std::endian::little ? high << 32 | low : low << 32 | high;
  std::memcpy(&to, &bits, sizeof bits);
}

// The value operations. Texts of string operands that an operation consumes
// are freed in the store.
inline void FreeValue(TextStore& texts, Value v) {
  if (v.type == ValueType::String) texts.Free(v.payload);
}
void TruthValue(TextStore& texts, Value& v);
// Both values have one type already; a text comparison reads the texts but
// frees nothing.
int CompareValues(const TextStore& texts, const Value& l, const Value& r);
void ConvertValue(TextStore& texts, Value& v, ValueType to);
void UnifyTypes(TextStore& texts, Value& l, Value& r);

// A float as a text shows it (seven significant digits), written into
// `buffer`; the view is of `buffer` or of a constant.
inline constexpr size_t kFloatChars = 16;
std::string_view FormatFloat(float x, char (&buffer)[kFloatChars]);
// An int in decimal, as a text shows it: written at the end of `buffer`,
// and the digits (with a minus sign) returned as a view of it.
inline constexpr size_t kIntUnits = 11;
std::u16string_view FormatInt(int32_t value, char16_t (&buffer)[kIntUnits]);
// The units of the text that a value other than a text becomes (as
// ConvertValue makes it), written into `room`.
union NumberUnits {
  char16_t digits[kIntUnits];
  char16_t units[kFloatChars];
};
std::u16string_view NumberText(Value v, NumberUnits& room);
int32_t ParseInt(std::u16string_view text);
float ParseFloat(std::u16string_view text);

// UTF-16 <-> UTF-8 for everything that leaves the machine as bytes. Unpaired
// surrogates become U+FFFD.
std::string ToUtf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);
std::u16string Widen(std::string_view ascii);

}  // namespace zx

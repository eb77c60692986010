// The value operations on arbitrary numbers and texts: number parsing and
// formatting, the UTF-8 conversions, and the conversions, unification and
// comparisons the interpreter applies to two operands of any types.
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "vm/heap.h"
#include "vm/texts.h"
#include "vm/value.h"

using namespace zx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text = fuzz::Units(data, size);

  int32_t parsedInt = ParseInt(text);
  float parsedFloat = ParseFloat(text);
  // An int written in decimal reads back as itself.
  if (ParseInt(Widen(std::to_string(parsedInt))) != parsedInt)
    fuzz::Fail("an int does not read back", std::to_string(parsedInt));
  // A formatted float is a number again (or one of the names of the
  // special values), and formatting is stable from then on.
  char shown[kFloatChars], shownAgain[kFloatChars];
  std::string formatted(FormatFloat(parsedFloat, shown));
  float again = ParseFloat(Widen(formatted));
  if (!std::isnan(parsedFloat) && !std::isinf(parsedFloat) &&
      FormatFloat(again, shownAgain) != formatted)
    fuzz::Fail("a formatted float does not format the same again", formatted);

  // The first bytes as raw floats of any bit pattern.
  for (size_t i = 0; i + 4 <= size && i < 16; i += 4) {
    uint32_t bits;
    std::memcpy(&bits, data + i, 4);
    (void)FormatFloat(std::bit_cast<float>(bits), shown);
  }

  // UTF-8 out and back: a second round changes nothing.
  std::string utf8 = ToUtf8(text);
  if (ToUtf8(FromUtf8(utf8)) != utf8) fuzz::Fail("UTF-8 does not round-trip", utf8);
  (void)FromUtf8(fuzz::Bytes(data, size));

  // Two operands of each pair of types, made from the input, through the
  // operations of the interpreter.
  RuntimeHeaps heaps(size_t{1} << 20);
  TextStore texts(heaps);
  const ValueType kTypes[] = {ValueType::Int,      ValueType::Char, ValueType::Float,
                              ValueType::String,   ValueType::Void, ValueType::ReturnAddress,
                              ValueType::FrameLink};
  uint32_t raw = 0;
  if (size >= 4) std::memcpy(&raw, data, 4);
  std::u16string_view half = std::u16string_view(text).substr(0, text.size() / 2);
  auto make = [&](ValueType type, bool left) {
    if (type == ValueType::String)
      return StringValue(texts.Make(left ? half : std::u16string_view(text).substr(half.size())));
    return Value{type, left ? raw : raw ^ 0x80000001u};
  };
  for (ValueType a : kTypes)
    for (ValueType b : kTypes) {
      Value l = make(a, true), r = make(b, false);
      UnifyTypes(texts, l, r);
      // As the interpreter goes on: Void, return addresses and frame links
      // are computed as ints.
      if (l.type != r.type || l.type > ValueType::String) {
        ConvertValue(texts, l, ValueType::Int);
        ConvertValue(texts, r, ValueType::Int);
      }
      if (l.type != r.type) fuzz::Fail("operands of two types after unification");
      int order = CompareValues(texts, l, r), reverse = CompareValues(texts, r, l);
      bool unordered =
          l.type == ValueType::Float && (std::isnan(l.AsFloat()) || std::isnan(r.AsFloat()));
      if (!unordered && (order > 0) != (reverse < 0)) fuzz::Fail("comparison is not antisymmetric");
      TruthValue(texts, l);
      FreeValue(texts, l);
      FreeValue(texts, r);
      for (ValueType to : kTypes) {
        Value v = make(a, true);
        ConvertValue(texts, v, to);
        FreeValue(texts, v);
      }
    }
  return 0;
}

// Float arithmetic and conversion as the machine defines them for every
// operand, for both loops and the conversions of value.cpp.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace zx {

// A divisor of 0 divides by 1, as for ints; the quotient is worked out in
// double and rounded once to float.
inline float FloatDiv(float a, float b) {
  return static_cast<float>(double{a} / (b == 0.0f ? 1.0 : double{b}));
}

// Float to int, truncating toward zero; out of range saturates and a
// not-a-number gives 0.
inline int32_t TruncateToInt(float f) {
  if (std::isnan(f)) return 0;
  if (f >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (f <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(f);
}

}  // namespace zx

// Integer division and remainder as the machine defines them for every
// pair, for both loops.
#pragma once

#include <cstdint>
#include <limits>

namespace zx {

// A divisor of 0 divides by 1 (and leaves no remainder), and the one
// quotient that does not fit, INT32_MIN / -1, is INT32_MIN.
inline int32_t IntDiv(int32_t a, int32_t b) {
  if (b == 0) b = 1;
  return a == std::numeric_limits<int32_t>::min() && b == -1 ? a : a / b;
}
inline int32_t IntMod(int32_t a, int32_t b) {
  return b == 0 || b == -1 ? 0 : a % b;
}

}  // namespace zx

// Integer division and remainder as the machine defines them for every
// pair, and the same by a divisor that is known before the code runs.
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

// A constant divisor's reciprocal, ceil(2^64 / |d|), for |d| >= 2; 0 for
// the divisors the general forms handle (-1, 0 and 1). With it a quotient
// and a remainder are two multiplications instead of a division, which
// takes several times as long and stalls everything that waits for it
// (Lemire, Kaser and Kurz, "Faster remainder by direct computation", 2019:
// exact for every 32-bit dividend with a 64-bit reciprocal).
constexpr uint32_t Magnitude(int32_t d) {
  return d < 0 ? 0u - static_cast<uint32_t>(d) : static_cast<uint32_t>(d);
}
constexpr uint64_t DivisorReciprocal(int32_t d) {
  return Magnitude(d) < 2 ? 0 : ~uint64_t{0} / Magnitude(d) + 1;
}

// IntDiv(a, d) and IntMod(a, d), given reciprocal = DivisorReciprocal(d).
// Both work on the magnitudes and give the result the sign C's truncating
// division gives it.
inline int32_t DivByConstant(int32_t a, int32_t d, uint64_t reciprocal) {
  if (reciprocal == 0) [[unlikely]]
    return IntDiv(a, d);
  const uint32_t q =
      static_cast<uint32_t>(static_cast<unsigned __int128>(reciprocal) * Magnitude(a) >> 64);
  return static_cast<int32_t>((a < 0) != (d < 0) ? 0u - q : q);
}
inline int32_t ModByConstant(int32_t a, int32_t d, uint64_t reciprocal) {
  if (reciprocal == 0) [[unlikely]]
    return IntMod(a, d);
  const uint64_t fraction = reciprocal * Magnitude(a);
  const uint32_t r =
      static_cast<uint32_t>(static_cast<unsigned __int128>(fraction) * Magnitude(d) >> 64);
  return static_cast<int32_t>(a < 0 ? 0u - r : r);
}

}  // namespace zx

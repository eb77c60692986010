// The applets' source of pseudo-random numbers: a PCG32 generator (64-bit
// linear congruential state, permuted 32-bit output). Small, fast, and with
// statistics good enough that `random(n)` sees uniform numbers; a given seed
// always gives the same sequence, which is what `--seed` promises.
#pragma once

#include <chrono>
#include <cstdint>

namespace zx {

class Pcg32 {
 public:
  // Unseeded generators differ from run to run.
  Pcg32() { Seed(ClockSeed(), kDefaultStream); }
  explicit Pcg32(uint64_t seed, uint64_t stream = kDefaultStream) { Seed(seed, stream); }

  void Seed(uint64_t seed, uint64_t stream = kDefaultStream) {
    state_ = 0;
    increment_ = (stream << 1) | 1;  // the increment must be odd
    Next();
    state_ += seed;
    Next();
  }

  uint32_t Next() {
    uint64_t old = state_;
    state_ = old * 6364136223846793005ULL + increment_;
    auto xorShifted = static_cast<uint32_t>(((old >> 18) ^ old) >> 27);
    auto rotation = static_cast<uint32_t>(old >> 59);
    return (xorShifted >> rotation) | (xorShifted << ((32 - rotation) & 31));
  }

 private:
  static constexpr uint64_t kDefaultStream = 0x5A656E64;

  static uint64_t ClockSeed() {
    // Wall clock and monotonic clock together: two runs started within the
    // same wall-clock tick still differ.
    auto wall = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    auto mono = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return wall ^ (mono * 0x9E3779B97F4A7C15ULL);
  }

  uint64_t state_ = 0;
  uint64_t increment_ = 1;
};

}  // namespace zx

// The math, random and time builtins, and the generator behind them.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "builtin_fixture.h"
#include "lib/random.h"

namespace zx::libtest {
namespace {

using MathBuiltins = BuiltinFixture;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST_F(MathBuiltins, FloatFunctions) {
  struct Case {
    const char* name;
    std::vector<Arg> args;
    float want;
  };
  const Case cases[] = {
      {"floor", {F(-0.5f)}, -1.0f},
      {"ceil", {F(-0.5f)}, -0.0f},
      {"ceil", {F(0.2f)}, 1.0f},
      {"abs", {F(-3.5f)}, 3.5f},
      {"pow", {F(2.0f), F(10.0f)}, 1024.0f},
      {"pow", {F(2.0f), F(3.0f)}, 8.0f},  // x first, y second
      // Rounded once from the double result: 1.41421353816986083984375.
      {"sqrt", {F(2.0f)}, std::bit_cast<float>(0x3FB504F3u)},
      {"cos", {F(0.0f)}, 1.0f},
      {"sin", {F(0.0f)}, 0.0f},
      {"tan", {F(0.0f)}, 0.0f},
      {"acos", {F(1.0f)}, 0.0f},
      {"asin", {F(1.0f)}, static_cast<float>(M_PI / 2)},
      {"atan", {F(1.0f)}, static_cast<float>(M_PI / 4)},
      {"cosh", {F(0.0f)}, 1.0f},
      {"sinh", {F(0.0f)}, 0.0f},
      {"tanh", {F(100.0f)}, 1.0f},
      {"exp", {F(0.0f)}, 1.0f},
      {"log", {F(1.0f)}, 0.0f},
      {"log10", {F(1000.0f)}, 3.0f},
      // Outside the domain or the single-precision range: whatever the C
      // library gives, rounded, and no message.
      {"sqrt", {F(-1.0f)}, kNaN},
      {"log", {F(0.0f)}, -kInf},
      {"asin", {F(2.0f)}, kNaN},
      {"exp", {F(1000.0f)}, kInf},
      {"exp", {F(89.0f)}, kInf},  // finite as a double, too large as a float
      {"sinh", {F(-90.0f)}, -kInf},
      {"pow", {F(10.0f), F(39.0f)}, kInf},
      // An Int where a float is declared is read as float bits: 4.0f.
      {"sqrt", {I(0x40800000)}, 2.0f},
  };
  for (const Case& c : cases) {
    Value result = Call(c.name, c.args);
    ASSERT_EQ(result.type, ValueType::Float) << c.name;
    float got = result.AsFloat();
    if (std::isnan(c.want)) {
      EXPECT_TRUE(std::isnan(got)) << c.name << " gave " << got;
    } else {
      EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(c.want))
          << c.name << " gave " << got << ", want " << c.want;
    }
  }
  EXPECT_TRUE(run.console.boxes.empty());
}

TEST(Pcg32, ReferenceSequence) {
  // The published first outputs for seed 42 on stream 54.
  Pcg32 rng(42, 54);
  for (uint32_t want :
       {0xa15c02b7u, 0x7b47f409u, 0xba1d3330u, 0x83d2f293u, 0xbfa4784bu, 0xcbed606eu})
    EXPECT_EQ(rng.Next(), want);
}

TEST_F(MathBuiltins, RandomStaysInRange) {
  run.services.lib.random.Seed(7);
  struct Case {
    int32_t n, low, high;
  } cases[] = {{1, 0, 0},
               {6, 0, 5},
               {0, 0, 0},
               {-3, -3, -1},
               {INT_MAX, 0, INT_MAX - 1},
               {INT_MIN, INT_MIN, 0}};
  for (const Case& c : cases) {
    std::set<int32_t> seen;
    for (int i = 0; i < 600; ++i) {
      int32_t r = Call("random", {I(c.n)}).AsInt();
      ASSERT_GE(r, c.low) << "random(" << c.n << ")";
      ASSERT_LE(r, c.high) << "random(" << c.n << ")";
      seen.insert(r);
    }
    // Small ranges are covered whole.
    if (int64_t{c.high} - c.low < 6) {
      EXPECT_EQ(seen.size(), size_t(c.high - c.low + 1)) << c.n;
    }
  }
  std::set<int32_t> coins;
  for (int i = 0; i < 200; ++i) coins.insert(Call("rand", {}).AsInt());
  EXPECT_EQ(coins, (std::set<int32_t>{0, 1}));
}

TEST_F(MathBuiltins, EachCallScalesOneNumberOfTheGenerator) {
  // The reference sequence above: 0xa15c02b7, 0x7b47f409, 0xba1d3330,
  // 0x83d2f293 (odd), 0xbfa4784b (odd).
  run.services.lib.random.Seed(42, 54);
  EXPECT_EQ(Call("random", {I(100)}).AsInt(), 63);
  EXPECT_EQ(Call("random", {I(-100)}).AsInt(), -49);
  EXPECT_EQ(Call("random", {I(1 << 30)}).AsInt(), 780618956);
  EXPECT_EQ(Call("rand", {}).AsInt(), 1);
  EXPECT_EQ(Call("random", {I(0)}).AsInt(), 0);
}

TEST_F(MathBuiltins, ClockAndCalendar) {
  uint32_t first = static_cast<uint32_t>(Call("ticks", {}).AsInt());
  uint32_t second = static_cast<uint32_t>(Call("ticks", {}).AsInt());
  EXPECT_LT(second - first, 60000u);  // forward, modulo the 32-bit wrap
  struct Range {
    const char* name;
    int low, high;
  } ranges[] = {{"getyear", 2000, 9999}, {"getmonth", 1, 12}, {"getday", 1, 31},
                {"gethour", 0, 23},      {"getmin", 0, 59},   {"getsec", 0, 59}};
  for (const Range& r : ranges) {
    Value v = Call(r.name, {});
    EXPECT_EQ(v.type, ValueType::Int);
    EXPECT_GE(v.AsInt(), r.low) << r.name;
    EXPECT_LE(v.AsInt(), r.high) << r.name;
  }
}

}  // namespace
}  // namespace zx::libtest

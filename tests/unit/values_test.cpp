// Value operations that every instruction and builtin relies on.
#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "test_run.h"
#include "vm/debug_log.h"
#include "vm/large_memory.h"
#include "vm/vm.h"

namespace zx {
namespace {

TEST(FormatInt, DecimalAsTheLibraryWritesIt) {
  std::vector<int32_t> values = {
      0,   1,    9,      10,      99,        100,        101,       -1,        -9,
      -10, -100, 999999, 1000000, 123456789, -123456789, INT32_MAX, INT32_MIN, INT32_MIN + 1};
  std::mt19937 random(7);
  for (int i = 0; i < 10000; ++i) values.push_back(static_cast<int32_t>(random()));
  for (int32_t v : values) {
    char16_t buffer[kIntUnits];
    EXPECT_EQ(ToUtf8(FormatInt(v, buffer)), std::to_string(v));
  }
}

std::string FormatFloat(float f) {
  char buffer[kFloatChars];
  return std::string(zx::FormatFloat(f, buffer));
}

TEST(FormatFloat, SevenSignificantDigitsAndThreeDigitExponents) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {1.0f, "1."},
      {0.5f, "0.5"},
      {100.0f, "100."},
      {3.25f, "3.25"},
      {0.1f, "0.1"},
      {2.0f / 3.0f, "0.6666667"},
      {3.14159265f, "3.141593"},
      {1234567.0f, "1234567"},
      {12345678.0f, "1.234568e+007"},
      {1e10f, "1.e+010"},
      {0.05f, "5.e-002"},
      {0.001f, "1.e-003"},
      {0.0f, "0."},
      {-0.0f, "0."},
      {-2.5f, "-2.5"},
      {1e-5f, "1.e-005"},
      {1048576.5f, "1048577"},
      {std::nextafter(10.0f, 0.0f), "9.999999"},
      {0.99999997f, "0.9999999"},
      {-1e-30f, "-1.e-030"},
      {std::numeric_limits<float>::max(), "3.402823e+038"},
      {std::numeric_limits<float>::denorm_min(), "1.401298e-045"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFloat(c.value), c.text) << c.value;
  EXPECT_LE(FormatFloat(-1.234567e-30f).size(), 14u);
}

// The seven digits come from the exact expansion, rounded half away from
// zero on the eighth: held against glibc's exact printing over every
// range the conversion treats its own way (tiny, denormal, ordinary,
// huge) and values a carry can reach.
std::string ExactSeven(float f) {
  char exact[200];
  std::snprintf(exact, sizeof exact, "%.160e", std::fabs(double{f}));
  std::string digits;
  for (const char* p = exact; *p != 'e' && digits.size() < 8; ++p)
    if (*p != '.') digits += *p;
  int exponent = std::atoi(std::strchr(exact, 'e') + 1);
  if (digits[7] >= '5') {
    int i = 6;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i < 0) {
      digits[0] = '1';
      ++exponent;
    } else {
      ++digits[i];
    }
  }
  digits.resize(7);
  return digits + "e" + std::to_string(exponent);
}
std::string FormattedSeven(float f) {
  // Back from the shown form to seven digits and an exponent.
  std::string shown = FormatFloat(f), digits;
  int exponent = 0;
  size_t e = shown.find('e');
  std::string mantissa = shown.substr(0, e);
  if (e != std::string::npos) exponent = std::atoi(shown.c_str() + e + 1);
  int point = -1, lead = -1;
  for (char c : mantissa) {
    if (c == '.') {
      point = static_cast<int>(digits.size());
    } else if (c >= '0' && c <= '9') {
      if (lead < 0 && c != '0') lead = static_cast<int>(digits.size());
      digits += c;
    }
  }
  if (point < 0) point = static_cast<int>(digits.size());
  exponent += point - 1 - lead;
  digits = digits.substr(lead);
  digits.resize(7, '0');
  return digits + "e" + std::to_string(exponent);
}

TEST(FormatFloat, DigitsOfTheExactExpansion) {
  std::mt19937 random(7);
  std::vector<float> values;
  for (uint32_t bits = 1; bits < 0x00800000u; bits += 4099)
    values.push_back(std::bit_cast<float>(bits));
  for (int i = 0; i < 20000; ++i)
    values.push_back(std::bit_cast<float>(static_cast<uint32_t>(random() & 0x7F7FFFFFu)));
  for (int exponent = -45; exponent <= 38; ++exponent)
    for (int m : {1, 5, 9999999, 99999995, 12345675}) {
      float f = static_cast<float>(m * std::pow(10.0, exponent - 7));
      for (float g :
           {std::nextafter(f, 0.0f), f, std::nextafter(f, std::numeric_limits<float>::infinity())})
        if (std::isfinite(g) && g > 0) values.push_back(g);
    }
  for (float f : values) {
    if (!(f > 0)) continue;
    ASSERT_EQ(FormattedSeven(f), ExactSeven(f))
        << FormatFloat(f) << " bits " << std::hex << std::bit_cast<uint32_t>(f);
  }
}

TEST(FormatFloat, NonFiniteValues) {
  EXPECT_EQ(FormatFloat(std::numeric_limits<float>::infinity()), "1.#INF");
  EXPECT_EQ(FormatFloat(-std::numeric_limits<float>::infinity()), "-1.#INF");
  EXPECT_EQ(FormatFloat(std::nanf("")), "1.#QNAN");
}

TEST(ParseNumbers, PrefixesAndOverflow) {
  EXPECT_EQ(ParseInt(u"12abc"), 12);
  EXPECT_EQ(ParseInt(u" -7"), -7);
  EXPECT_EQ(ParseInt(u"  42xyz"), 42);
  EXPECT_EQ(ParseInt(u"abc"), 0);
  EXPECT_EQ(ParseInt(u""), 0);
  EXPECT_EQ(ParseInt(u"+5"), 5);
  EXPECT_EQ(ParseInt(u"-2147483648"), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(ParseInt(u"99999999999"), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(ParseInt(u"-99999999999"), std::numeric_limits<int32_t>::min());

  EXPECT_EQ(ParseFloat(u"1.5e3x"), 1500.0f);
  EXPECT_EQ(ParseFloat(u"\t-.25"), -0.25f);
  EXPECT_EQ(ParseFloat(u"7."), 7.0f);
  EXPECT_EQ(ParseFloat(u"2e"), 2.0f);
  EXPECT_EQ(ParseFloat(u"."), 0.0f);
  EXPECT_EQ(ParseFloat(u"inf"), 0.0f);
  EXPECT_EQ(ParseFloat(u"1e999"), std::numeric_limits<float>::infinity());
  EXPECT_EQ(ParseFloat(u"-1e999"), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(ParseFloat(u"1e-999"), 0.0f);
  EXPECT_EQ(ParseFloat(u"+2.5"), 2.5f);
  // To the nearest double first (1 + 2^-24), then to float: the tie goes
  // to the even 1, where reading straight to float gives 1 + 2^-23.
  EXPECT_EQ(ParseFloat(u"1.00000005960464477539062501"), 1.0f);
  EXPECT_EQ(ParseFloat(u"0." + std::u16string(100, u'0') + u"1e101"), 1.0f);
}

// The window's toolkit sets the process's locale from the environment: a
// decimal comma there must not change how an applet reads numbers. The
// locale is built for the test (glibc's localedef), where its sources are
// installed.
TEST(ParseNumbers, FloatsReadTheSameInEveryLocale) {
  char folder[] = "/tmp/zx-locale-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string built = std::string(folder) + "/de_DE.UTF-8";
  const std::string command = "localedef -i de_DE -f UTF-8 '" + built + "' >/dev/null 2>&1";
  const bool made = std::system(command.c_str()) == 0;
  setenv("LOCPATH", folder, 1);
  const bool comma = made && setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  if (comma) {
    EXPECT_EQ(ParseFloat(u"2.5"), 2.5f);
    EXPECT_EQ(ParseFloat(u"1e999"), std::numeric_limits<float>::infinity());
    setlocale(LC_NUMERIC, "C");
  }
  unsetenv("LOCPATH");
  std::filesystem::remove_all(folder);
  if (!comma) GTEST_SKIP() << "localedef could not build de_DE.UTF-8";
}

class ValuesTest : public ::testing::Test {
 protected:
  test::TestRun run;
  test::RecordingConsole& host = run.console;
  Vm& vm = run.vm;
  TextStore& texts = vm.texts;

  Value Str(std::u16string_view s) { return StringValue(texts.Make(s)); }
  std::u16string Text(Value v) { return std::u16string(texts.View(v.payload)); }
};

TEST_F(ValuesTest, ConversionTable) {
  Value v = IntValue(-2147483647 - 1);
  ConvertValue(texts, v, ValueType::String);
  EXPECT_EQ(Text(v), u"-2147483648");
  FreeValue(texts, v);

  v = Str(u"  42xyz");
  ConvertValue(texts, v, ValueType::Int);
  EXPECT_EQ(v.type, ValueType::Int);
  EXPECT_EQ(v.AsInt(), 42);
  EXPECT_EQ(texts.liveCount(), 0u) << "the source text is freed";

  v = Str(u"");
  ConvertValue(texts, v, ValueType::Char);
  EXPECT_EQ(v.AsChar(), 0);
  v = Str(u"AB");
  ConvertValue(texts, v, ValueType::Char);
  EXPECT_EQ(v.AsChar(), 65);

  v = CharValue(0);
  ConvertValue(texts, v, ValueType::String);
  EXPECT_TRUE(texts.IsLive(v.payload)) << "the empty text, not a null string";
  EXPECT_EQ(Text(v), u"");
  texts.Free(v.payload);

  v = CharValue(-1);
  ConvertValue(texts, v, ValueType::String);
  EXPECT_EQ(Text(v), std::u16string(1, char16_t(0xFFFF)));
  texts.Free(v.payload);

  v = CharValue(200);
  ConvertValue(texts, v, ValueType::Int);
  EXPECT_EQ(v.AsInt(), -56);

  v = FloatValue(-3.9f);
  ConvertValue(texts, v, ValueType::Int);
  EXPECT_EQ(v.AsInt(), -3);
  v = FloatValue(300.7f);
  ConvertValue(texts, v, ValueType::Char);
  EXPECT_EQ(v.AsChar(), 44);  // 300 & 0xFF
  v = FloatValue(3e9f);
  ConvertValue(texts, v, ValueType::Int);
  EXPECT_EQ(v.AsInt(), std::numeric_limits<int32_t>::max());
  v = FloatValue(std::nanf(""));
  ConvertValue(texts, v, ValueType::Int);
  EXPECT_EQ(v.AsInt(), 0);

  // Void and the frame types: low byte as a signed char to Int and Float.
  v = {ValueType::ReturnAddress, 0x1FF};
  ConvertValue(texts, v, ValueType::Int);
  EXPECT_EQ(v.AsInt(), -1);
  v = {ValueType::Void, 0};
  ConvertValue(texts, v, ValueType::String);
  EXPECT_EQ(Text(v), u"0.");
  texts.Free(v.payload);

  v = StringValue(kNullText);
  ConvertValue(texts, v, ValueType::Float);
  EXPECT_EQ(v.AsFloat(), 0.0f);
}

TEST_F(ValuesTest, TruthAndComparison) {
  struct Case {
    Value v;
    uint32_t truth;
  } cases[] = {
      {IntValue(0), 0},
      {IntValue(-1), 1},
      {CharValue(0), 0},
      {CharValue(256), 0},
      {FloatValue(-0.0f), 0},
      {FloatValue(0.5f), 1},
      {Str(u"0"), 1},
      {Str(u""), 0},
      {StringValue(kNullText), 0},
      {{ValueType::Void, 0}, 0},
      {{ValueType::FrameLink, 7}, 7},
  };
  for (Case& c : cases) {
    TruthValue(texts, c.v);
    EXPECT_EQ(c.v.type, ValueType::Int);
    EXPECT_EQ(c.v.payload, c.truth);
  }
  EXPECT_EQ(texts.liveCount(), 0u);

  auto cmp = [&](std::u16string_view a, std::u16string_view b) {
    Value l = Str(a), r = Str(b);
    int c = CompareValues(texts, l, r);
    FreeValue(texts, l);
    FreeValue(texts, r);
    return c;
  };
  EXPECT_LT(cmp(u"abc", u"abd"), 0);
  EXPECT_LT(cmp(u"ab", u"abc"), 0);
  EXPECT_LT(cmp(u"B", u"a"), 0);
  EXPECT_GT(cmp(std::u16string(1, char16_t(0xFFFF)), u"z"), 0) << "code units compare unsigned";
  EXPECT_EQ(cmp(u"", u""), 0);
  EXPECT_EQ(CompareValues(texts, FloatValue(0.0f), FloatValue(-0.0f)), 0);
  EXPECT_LT(CompareValues(texts, CharValue(-1), CharValue(1)), 0);
}

TEST_F(ValuesTest, UnifyTypesPrecedence) {
  Value l = CharValue('A'), r = FloatValue(1.5f);
  UnifyTypes(texts, l, r);
  EXPECT_EQ(l.type, ValueType::Float);
  EXPECT_EQ(l.AsFloat(), 65.0f);

  l = IntValue(10);
  r = Str(u"10");
  UnifyTypes(texts, l, r);
  EXPECT_EQ(l.type, ValueType::String);
  EXPECT_EQ(Text(l), u"10");
  FreeValue(texts, l);
  FreeValue(texts, r);

  l = IntValue(5);
  r = CharValue(1);
  UnifyTypes(texts, l, r);
  EXPECT_EQ(r.type, ValueType::Int);

  l = {ValueType::Void, 0};
  r = {ValueType::FrameLink, 3};
  UnifyTypes(texts, l, r);  // rule 7: only the right one changes
  EXPECT_EQ(l.type, ValueType::Void);
  EXPECT_EQ(r.type, ValueType::Int);
}

TEST_F(ValuesTest, StaleAndForgedHandlesReadAsNull) {
  TextHandle h = texts.Make(u"abc");
  TextHandle stale = h;
  texts.Free(h);
  TextHandle reused = texts.Make(u"xyz");
  EXPECT_EQ(texts.Get(stale), nullptr);
  EXPECT_EQ(texts.View(stale), u"");
  texts.Free(stale);  // a second free of a stale handle touches nothing
  EXPECT_EQ(texts.View(reused), u"xyz");
  for (TextHandle forged : {0x00FFFFFFu, 0xFF000001u, 0x12345678u, 0xFFFFFFFFu})
    EXPECT_EQ(texts.Get(forged), nullptr) << forged;
  texts.Free(reused);
}

TEST_F(ValuesTest, DuplicatesOutliveTheOriginal) {
  TextHandle original = texts.Make(u"shared");
  TextHandle copy = vm.DupString(original);
  size_t bytes = vm.heaps.bytesInUse(HeapId::Value);
  texts.Free(original);
  EXPECT_EQ(texts.View(copy), u"shared");
  EXPECT_EQ(texts.Mutable(copy), texts.Get(copy)) << "the last holder may build on it";
  texts.Free(copy);
  EXPECT_EQ(texts.Get(copy), nullptr);
  EXPECT_LT(vm.heaps.bytesInUse(HeapId::Value), bytes);
  EXPECT_EQ(texts.liveCount(), 0u);
}

TEST_F(ValuesTest, StackGrowsAndShrinksInStepsOfTen) {
  ASSERT_TRUE(vm.CreateStack());
  EXPECT_EQ(vm.state.stackCapacity, 512u);
  vm.Push(IntValue(1));
  vm.Pop();
  EXPECT_EQ(vm.state.stackCapacity, 502u);
  for (int i = 0; i < 300; ++i) vm.Push(IntValue(i));
  for (int i = 0; i < 300; ++i) {
    vm.Pop();
    if (i > 60) {
      EXPECT_LE(vm.state.stackCapacity, vm.state.stackTop + 20);
    }
  }
  EXPECT_TRUE(vm.running());
  vm.Pop();  // underflow: reported, never read outside
  EXPECT_FALSE(vm.running());
  EXPECT_EQ(host.boxes.size(), 1u);
  vm.FreeStack();

  ASSERT_TRUE(vm.CreateStack());
  for (int i = 0; i < 511; ++i) vm.Push(IntValue(i));
  EXPECT_EQ(vm.state.stackCapacity, 512u);
  vm.Push(IntValue(511));
  EXPECT_EQ(vm.state.stackCapacity, 522u);
  EXPECT_EQ(vm.state.stack[511].AsInt(), 511);
  vm.FreeStack();
}

TEST_F(ValuesTest, FailedStackGrowthKeepsTheOldArray) {
  ASSERT_TRUE(vm.CreateStack());
  for (int i = 0; i < 511; ++i) vm.Push(IntValue(i));
  host.boxes.clear();
  vm.heaps.InjectFailures(3);
  vm.Push(IntValue(511));  // fills the array; a roomy block and then two exact attempts fail
  EXPECT_EQ(host.boxes, std::vector<std::string>{"ALERT: Failed to Allocate Memory"});
  EXPECT_EQ(vm.state.stackCapacity, 512u);
  EXPECT_EQ(vm.state.stack[511].AsInt(), 511);
  EXPECT_TRUE(vm.running());
  vm.Push(IntValue(512));  // no room: the run stops instead of writing past the array
  EXPECT_FALSE(vm.running());
  EXPECT_EQ(vm.state.stackTop, 512u);
  vm.FreeStack();
}

TEST_F(ValuesTest, AllocationRetriesOnceBeforeReporting) {
  vm.heaps.InjectFailures(1);
  void* block = vm.heaps.Alloc(HeapId::Value, 16);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(host.boxes.empty());

  vm.heaps.InjectFailures(2);
  EXPECT_EQ(vm.heaps.ReAlloc(HeapId::Value, block, 64), nullptr);
  EXPECT_EQ(host.boxes, std::vector<std::string>{"ALERT: Failed to Allocate Memory"});
  static_cast<char*>(block)[15] = 1;  // the old block is still ours
  vm.heaps.Free(HeapId::Value, block);
  EXPECT_EQ(vm.heaps.bytesInUse(), 0u);
}

TEST_F(ValuesTest, HeapLimitIsEnforcedAcrossHeaps) {
  vm.heaps.SetLimit(1000);
  void* a = vm.heaps.Alloc(HeapId::Code, 600);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(vm.heaps.Alloc(HeapId::Global, 600), nullptr);
  EXPECT_EQ(vm.heaps.Alloc(HeapId::Value, size_t{1} << 62), nullptr);
  EXPECT_EQ(host.boxes.size(), 2u);
  vm.heaps.Free(HeapId::Code, a);
}

// Large blocks have mappings of their own: their bytes survive every move
// between sizes and kinds of block, growth reads as zeros, and they are
// counted and refused like any other block.
TEST_F(ValuesTest, LargeBlocksKeepTheirBytesAcrossMoves) {
  auto fill = [](void* block, size_t bytes) {
    for (size_t i = 0; i < bytes; i += 4093) static_cast<unsigned char*>(block)[i] = i % 251 + 1;
  };
  auto kept = [](const void* block, size_t bytes) {
    for (size_t i = 0; i < bytes; i += 4093)
      if (static_cast<const unsigned char*>(block)[i] != i % 251 + 1) return false;
    return true;
  };
  auto zero = [](const void* block, size_t from, size_t to) {
    const auto* p = static_cast<const unsigned char*>(block);
    return std::all_of(p + from, p + to, [](unsigned char c) { return c == 0; });
  };
  const size_t large = kLargeBlock + 100;
  void* block = vm.heaps.Alloc(HeapId::Global, large);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(zero(block, 0, large));
  fill(block, large);
  // {new size, the bytes that must have been kept}
  const std::pair<size_t, size_t> steps[] = {
      {large + 50000, large},              // the same mapping, grown within it
      {3 * kLargeBlock + 7, large},        // a larger mapping
      {kLargeBlock / 2, kLargeBlock / 2},  // back to the allocator
      {2 * kLargeBlock, kLargeBlock / 2},  // and out again
  };
  size_t size = large;
  for (auto [bytes, keep] : steps) {
    block = vm.heaps.ReAlloc(HeapId::Global, block, bytes);
    ASSERT_NE(block, nullptr) << bytes;
    EXPECT_TRUE(kept(block, keep)) << bytes;
    if (bytes > size) {
      EXPECT_TRUE(zero(block, size, bytes)) << bytes;
    }
    EXPECT_EQ(vm.heaps.bytesInUse(HeapId::Global), bytes);
    fill(block, bytes);
    size = bytes;
  }
  vm.heaps.Free(HeapId::Global, block);
  EXPECT_EQ(vm.heaps.bytesInUse(), 0u);

  vm.heaps.InjectFailures(2);
  EXPECT_EQ(vm.heaps.Alloc(HeapId::Global, large), nullptr);
  EXPECT_EQ(host.boxes, std::vector<std::string>{"ALERT: Failed to Allocate Memory"});
  EXPECT_EQ(vm.heaps.bytesInUse(), 0u);
}

// Small blocks are kept for reuse after they are freed (in builds without
// the address sanitizer): one comes back cleared when asked so, holds its
// bytes across moves within and between sizes, and no block is handed out
// twice.
TEST_F(ValuesTest, SmallBlocksComeBackWholeAndCleared) {
  auto fill = [](void* block, size_t bytes, unsigned char seed) {
    for (size_t i = 0; i < bytes; ++i) static_cast<unsigned char*>(block)[i] = (seed + i) % 251 + 1;
  };
  auto kept = [](const void* block, size_t bytes, unsigned char seed) {
    for (size_t i = 0; i < bytes; ++i)
      if (static_cast<const unsigned char*>(block)[i] != (seed + i) % 251 + 1) return false;
    return true;
  };
  auto zero = [](const void* block, size_t from, size_t to) {
    const auto* p = static_cast<const unsigned char*>(block);
    return std::all_of(p + from, p + to, [](unsigned char c) { return c == 0; });
  };
  void* block = vm.heaps.Alloc(HeapId::Value, 40);
  ASSERT_NE(block, nullptr);
  fill(block, 40, 0);
  // {new size, the bytes that must have been kept}
  const std::pair<size_t, size_t> steps[] = {
      {44, 40},    // the same size class
      {200, 44},   // a larger one
      {30, 30},    // a smaller one
      {900, 30},   // past the small sizes
      {100, 100},  // back among them
  };
  size_t size = 40;
  for (auto [bytes, keep] : steps) {
    block = vm.heaps.ReAlloc(HeapId::Value, block, bytes);
    ASSERT_NE(block, nullptr) << bytes;
    EXPECT_TRUE(kept(block, keep, 0)) << bytes;
    if (bytes > size) {
      EXPECT_TRUE(zero(block, size, bytes)) << bytes;
    }
    EXPECT_EQ(vm.heaps.bytesInUse(HeapId::Value), bytes);
    fill(block, bytes, 0);
    size = bytes;
  }
  vm.heaps.Free(HeapId::Value, block);

  std::vector<void*> blocks;
  for (unsigned char i = 0; i < 40; ++i) {
    blocks.push_back(vm.heaps.Alloc(HeapId::Value, 100));
    ASSERT_NE(blocks.back(), nullptr);
    fill(blocks.back(), 100, i);
  }
  for (void* b : blocks) vm.heaps.Free(HeapId::Value, b);
  EXPECT_EQ(vm.heaps.bytesInUse(), 0u);
  blocks.clear();
  for (unsigned char i = 0; i < 40; ++i) {
    blocks.push_back(vm.heaps.Alloc(HeapId::Value, 100));
    ASSERT_NE(blocks.back(), nullptr);
    EXPECT_TRUE(zero(blocks.back(), 0, 100)) << int(i);
    fill(blocks.back(), 100, i);
  }
  for (unsigned char i = 0; i < 40; ++i) EXPECT_TRUE(kept(blocks[i], 100, i)) << int(i);
  for (void* b : blocks) vm.heaps.Free(HeapId::Value, b);
  EXPECT_EQ(vm.heaps.bytesInUse(), 0u);
}

TEST_F(ValuesTest, DupStringOfEmptyTextAndItsFailure) {
  TextHandle empty = vm.DupString(std::u16string_view());
  EXPECT_TRUE(texts.IsLive(empty));
  EXPECT_EQ(vm.heaps.bytesInUse(HeapId::Value), 2u);
  texts.Free(empty);

  vm.heaps.InjectFailures(2);
  EXPECT_EQ(vm.DupString(std::u16string_view(u"abc")), kNullText);
  EXPECT_EQ(host.boxes, (std::vector<std::string>{"ALERT: Failed to Allocate Memory",
                                                  "ALERT: Running out memory"}));
  EXPECT_EQ(run.quitCode, 0);
  EXPECT_TRUE(vm.fatal());
  EXPECT_FALSE(vm.running());
}

// A handle finds its text while the text lives and nothing else: not after
// the text is freed, not once its slot holds another text, and no handle
// made up from a live one (another generation of the same slot, or a slot
// past the table) finds anything.
TEST_F(ValuesTest, OnlyTheLiveHandleFindsItsText) {
  EXPECT_FALSE(texts.IsLive(kNullText));
  TextHandle first = texts.Make(u"first");
  texts.Free(first);
  TextHandle second = texts.Make(u"second");
  EXPECT_EQ(second & 0xFFFFFFu, first & 0xFFFFFFu) << "the freed slot is taken again";
  EXPECT_NE(second, first);
  EXPECT_FALSE(texts.IsLive(first));
  EXPECT_EQ(texts.Get(first), nullptr);
  EXPECT_EQ(texts.View(second), u"second");
  for (uint32_t generation = 0; generation < 256; ++generation) {
    TextHandle forged = (second & 0xFFFFFFu) | generation << 24;
    EXPECT_EQ(texts.IsLive(forged), forged == second) << std::hex << forged;
    // The index of a free slot's key, and the last index there is.
    EXPECT_FALSE(texts.IsLive((~second & 0xFFFFFFu) | generation << 24));
    EXPECT_FALSE(texts.IsLive(0xFFFFFFu | generation << 24));
  }
  texts.Free(second);
  for (uint32_t generation = 0; generation < 256; ++generation)
    EXPECT_FALSE(texts.IsLive((second & 0xFFFFFFu) | generation << 24));
}

// Short texts are kept inside their slot, long ones in a block of their
// own; both are counted alike on the value heap, refused alike at its
// limit, and a short text's characters stay where they are while the table
// of slots grows under a view of them.
TEST_F(ValuesTest, ShortAndLongTextsAreCountedAlikeAndStayPut) {
  std::vector<TextHandle> made;
  size_t counted = 0;
  for (size_t length = 0; length <= 22; ++length) {
    std::u16string text(length, u'a');
    for (size_t i = 0; i < length; ++i) text[i] = static_cast<char16_t>(u'a' + i);
    made.push_back(texts.Make(text));
    counted += (length + 1) * sizeof(char16_t);
    EXPECT_EQ(texts.View(made.back()), text);
    EXPECT_EQ(texts.Get(made.back())[length], 0) << length;
  }
  EXPECT_EQ(vm.heaps.bytesInUse(HeapId::Value), counted);

  std::u16string_view shortView = texts.View(made[5]);
  std::vector<TextHandle> more;
  for (int i = 0; i < 5000; ++i) more.push_back(texts.Make(u"x"));
  EXPECT_EQ(shortView, u"abcde");  // ASan reports a read of a moved slot
  for (TextHandle h : more) texts.Free(h);

  // Appending in place: a short text grows inside its slot while it fits
  // (17 units), then moves into a block with room to grow on (half again
  // and 16: 41 units); a long one grows its block. Each is counted again
  // at its new size.
  const size_t before = vm.heaps.bytesInUse(HeapId::Value);
  EXPECT_TRUE(texts.AppendInPlace(made[16], u"q"));
  EXPECT_EQ(texts.View(made[16]), u"abcdefghijklmnopq");
  EXPECT_EQ(vm.heaps.bytesInUse(HeapId::Value), before + sizeof(char16_t));
  std::u16string_view moving = texts.View(made[16]);
  EXPECT_TRUE(texts.AppendInPlace(made[16], u"r"));
  EXPECT_NE(texts.View(made[16]).data(), moving.data());
  EXPECT_EQ(texts.View(made[16]), u"abcdefghijklmnopqr");
  EXPECT_EQ(texts.Get(made[16])[18], 0);
  EXPECT_EQ(vm.heaps.bytesInUse(HeapId::Value), before + (41 - 16) * sizeof(char16_t));
  host.boxes.clear();
  vm.heaps.InjectFailures(1);
  EXPECT_FALSE(texts.AppendInPlace(made[5], u"f"));  // refused quietly
  EXPECT_EQ(texts.View(made[5]), u"abcde");
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_TRUE(texts.AppendInPlace(made[18], u"!"));
  EXPECT_EQ(texts.View(made[18]), u"abcdefghijklmnopqr!");
  EXPECT_GT(vm.heaps.bytesInUse(HeapId::Value), counted);
  // The text up to its first zero, measured once and kept through appends:
  // a zero in a tail becomes the first, and a later one does not.
  using namespace std::literals;
  EXPECT_EQ(texts.ZeroTerminatedView(made[18]), u"abcdefghijklmnopqr!");
  EXPECT_TRUE(texts.AppendInPlace(made[18], u"?\0z"sv));
  EXPECT_EQ(texts.ZeroTerminatedView(made[18]), u"abcdefghijklmnopqr!?");
  EXPECT_TRUE(texts.AppendInPlace(made[18], u"y\0"sv));
  EXPECT_EQ(texts.ZeroTerminatedView(made[18]), u"abcdefghijklmnopqr!?");
  EXPECT_EQ(texts.View(made[18]).size(), 24u);
  texts.Truncate(made[3], 1);
  EXPECT_EQ(texts.View(made[3]), u"a");
  EXPECT_EQ(texts.Get(made[3])[1], 0);

  for (TextHandle h : made) texts.Free(h);
  EXPECT_EQ(vm.heaps.bytesInUse(HeapId::Value), 0u);
  EXPECT_EQ(texts.liveCount(), 0u);

  for (std::u16string_view text :
       {std::u16string_view(u"ab"), std::u16string_view(u"abcdefghijklmnopqrst")}) {
    host.boxes.clear();
    vm.heaps.InjectFailures(2);
    EXPECT_EQ(texts.Make(text), kNullText) << text.size();
    EXPECT_EQ(host.boxes, std::vector<std::string>{"ALERT: Failed to Allocate Memory"});
    EXPECT_EQ(vm.heaps.bytesInUse(HeapId::Value), 0u);
  }
}

// Texts compared four units a step give the order of a unit-by-unit
// comparison: every position of the first difference in texts around the
// step's lengths, differences in either byte of a unit (0x0100 against
// 0x00FF tells a byte-wise compare from a unit-wise one), and prefixes.
TEST(CompareUnits, FourAtATimeAgreesWithUnitByUnit) {
  auto reference = [](std::u16string_view a, std::u16string_view b) {
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
      if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return (a.size() > b.size()) - (a.size() < b.size());
  };
  const char16_t units[] = {u'0', u'9', 0x00FF, 0x0100, 0xFF00, 0x8000, 0x0001, 0xFFFF};
  for (size_t length = 0; length <= 10; ++length)
    for (size_t at = 0; at <= length; ++at)
      for (char16_t x : units)
        for (char16_t y : units) {
          std::u16string a(length, u'5'), b(length, u'5');
          if (at < length) {
            a[at] = x;
            b[at] = y;
          } else {
            a.push_back(x);  // one text is the other's prefix
          }
          EXPECT_EQ(CompareUnits(a, b), reference(a, b)) << length << " " << at;
          EXPECT_EQ(CompareUnits(b, a), reference(b, a)) << length << " " << at;
        }
}

// The first zero unit, four units a step: every position in texts of every
// length around the step, with units whose bytes look like zeros to a
// careless word test (0x0100, 0x8000, 0xFF00, 0x0001).
TEST(FirstZeroUnit, EveryPositionAndLookAlikes) {
  for (char16_t filler : {u'a', u'\x0100', u'\x8000', u'\xFF00', u'\x0001', u'\xFFFF'})
    for (size_t n = 0; n <= 13; ++n) {
      std::u16string text(n, filler);
      EXPECT_EQ(FirstZeroUnit(text.data(), n), n) << n;
      for (size_t zero = 0; zero < n; ++zero) {
        std::u16string t = text;
        t[zero] = 0;
        if (zero + 1 < n) t[n - 1] = 0;
        EXPECT_EQ(FirstZeroUnit(t.data(), n), zero) << n << " " << zero;
      }
    }
}

}  // namespace
}  // namespace zx

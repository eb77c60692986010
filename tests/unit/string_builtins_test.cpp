// The string and character builtins, called as CallBI calls them.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "builtin_fixture.h"

namespace zx::libtest {
namespace {

using StringBuiltins = BuiltinFixture;

// A char with the top bit set, as an applet pushes it.
Arg HighChar(int unsignedCode) {
  // The cast wraps codes of 128 and more to negative values: 0xE9 becomes -23. That sign is what
  // the high-character rows below depend on, since widening -23 to a 16-bit unit gives U+FFE9 and
  // not U+00E9.
  return C(static_cast<int8_t>(unsignedCode));
}

TEST_F(StringBuiltins, TextResults) {
  struct Case {
    const char* name;
    std::vector<Arg> args;
    std::u16string want;
  };
  // Counts and positions are taken as signed and clipped to the text, with no error for a bad one.
  // strmid clips a window: start -2 with count 4 covers positions -2 to 1, of which 0 and 1 exist,
  // so "hello" gives "he"; with count 1 the window ends before the text and the result is empty.
  // The INT_MIN and INT_MAX rows pin that adding start and count must not overflow. strsetc
  // ignores a position outside the text, the length itself included, while writing a zero char
  // ends the text there.
  const Case cases[] = {
      {"strupr", {u"abc-\u00e9\u00df\u0131\u03c3\uff41"}, u"ABC-\u00c9\u00dfI\u03a3\uff21"},
      {"strlwr", {u"ABC-\u00c0\u03a3\u0410\uff21"}, u"abc-\u00e0\u03c3\u0430\uff41"},
      {"strupr", {u"\xd835\xdc1a"}, u"\xd835\xdc1a"},  // a surrogate pair is left alone
      {"strleft", {u"hello", I(3)}, u"hel"},
      {"strleft", {u"ab", I(3)}, u"ab"},
      {"strleft", {u"ab", I(0)}, u""},
      {"strleft", {u"ab", I(-1)}, u""},
      {"strleft", {u"ab", I(INT_MIN)}, u""},
      {"strleft", {u"ab", I(INT_MAX)}, u"ab"},
      {"strright", {u"hello", I(2)}, u"lo"},
      {"strright", {u"hello", I(9)}, u"hello"},
      {"strright", {u"hello", I(0)}, u""},
      {"strright", {u"hello", I(-3)}, u""},
      {"strright", {u"hello", I(INT_MIN)}, u""},
      {"strmid", {u"hello", I(1), I(3)}, u"ell"},
      {"strmid", {u"hello", I(3), I(10)}, u"lo"},
      {"strmid", {u"hello", I(5), I(1)}, u""},
      {"strmid", {u"hello", I(7), I(1)}, u""},
      {"strmid", {u"hello", I(1), I(0)}, u""},
      {"strmid", {u"hello", I(1), I(-2)}, u""},
      {"strmid", {u"hello", I(0), I(INT_MAX)}, u"hello"},
      {"strmid", {u"hello", I(-2), I(4)}, u"he"},
      {"strmid", {u"hello", I(-2), I(1)}, u""},
      {"strmid", {u"hello", I(INT_MIN), I(INT_MAX)}, u""},
      {"strmid", {u"hello", I(INT_MAX), I(INT_MAX)}, u""},
      {"strrvrs", {u"abc"}, u"cba"},
      {"strrvrs", {u""}, u""},
      {"strsetc", {u"abc", I(0), C('x')}, u"xbc"},
      {"strsetc", {u"abc", I(2), C('x')}, u"abx"},
      {"strsetc", {u"abc", I(1), C(0)}, u"a"},
      {"strsetc", {u"abc", I(0), C(0)}, u""},
      {"strsetc", {u"abc", I(1), HighChar(0xE9)}, u"a\uffe9c"},
      {"strsetc", {u"abc", I(3), C('x')}, u"abc"},
      {"strsetc", {u"abc", I(-1), C('x')}, u"abc"},
      {"strsetc", {u"abc", I(INT_MAX), C('x')}, u"abc"},
  };
  for (const Case& c : cases) {
    // The label carries the expected text because many rows share one builtin name, and the name
    // alone would not tell which row failed.
    std::string label = std::string(c.name) + " -> " + ToUtf8(c.want);
    Value result = Call(c.name, c.args);
    EXPECT_EQ(Take(result), c.want) << label;
  }
}

TEST_F(StringBuiltins, IntAndCharResults) {
  struct Case {
    const char* name;
    std::vector<Arg> args;
    Value want;
  };
  // The character tests return flag bits rather than 0 or 1: upper case 0x1, lower case 0x2, digit
  // 0x4, alphabetic 0x100. So isalpha of 'A' is 0x100 + 0x1 = 0x101, and an applet can see the
  // exact number. For positions outside the text strgetc gives a zero char, and the two searches
  // give -1 for a char they do not find, even when that char is the terminating zero.
  const Case cases[] = {
      {"strlen", {u""}, IntValue(0)},
      {"strlen", {u"hello"}, IntValue(5)},
      {"strspn", {u"abcxa", u"cba"}, IntValue(3)},
      {"strspn", {u"abc", u""}, IntValue(0)},
      {"strspn", {u"abc", u"cab"}, IntValue(3)},
      {"strspn", {u"", u"a"}, IntValue(0)},
      {"strgetc", {u"abc", I(1)}, CharValue('b')},
      {"strgetc", {u"abc", I(3)}, CharValue(0)},
      {"strgetc", {u"abc", I(-1)}, CharValue(0)},
      {"strgetc", {u"abc", I(4)}, CharValue(0)},
      {"strgetc", {u"abc", I(INT_MIN)}, CharValue(0)},
      {"strgetc", {u"\u0141", I(0)}, CharValue(0x41)},  // low 8 bits only
      {"strgetc", {u"\u00ff", I(0)}, CharValue(-1)},
      {"strchr", {u"hello", C('l')}, IntValue(2)},
      {"strrchr", {u"hello", C('l')}, IntValue(3)},
      {"strchr", {u"hello", C('h')}, IntValue(0)},
      {"strrchr", {u"hello", C('o')}, IntValue(4)},
      {"strchr", {u"hello", C('z')}, IntValue(-1)},
      {"strrchr", {u"hello", C('z')}, IntValue(-1)},
      {"strchr", {u"hello", C(0)}, IntValue(-1)},
      {"strrchr", {u"", C(0)}, IntValue(-1)},
      // A char of 128 or more never matches, whether the text holds it
      // zero-extended or sign-extended.
      {"strchr", {u"\u00e9", HighChar(0xE9)}, IntValue(-1)},
      {"strrchr", {u"\uffe9", HighChar(0xE9)}, IntValue(-1)},
      {"isupper", {C('A')}, IntValue(0x1)},
      {"isupper", {C('a')}, IntValue(0)},
      {"islower", {C('a')}, IntValue(0x2)},
      {"islower", {C('A')}, IntValue(0)},
      {"isalpha", {C('A')}, IntValue(0x101)},
      {"isalpha", {C('a')}, IntValue(0x102)},
      {"isalpha", {C('5')}, IntValue(0)},
      {"isalpha", {C(' ')}, IntValue(0)},
      {"isalphanum", {C('5')}, IntValue(0x4)},
      {"isalphanum", {C('Z')}, IntValue(0x101)},
      {"isalphanum", {C('-')}, IntValue(0)},
      {"isupper", {C('5')}, IntValue(0)},
      {"islower", {C('5')}, IntValue(0)},
      // Sign extension: char 0x80 is U+FF80, a halfwidth katakana letter
      // (alphabetic, no case); char 0xFF is U+FFFF, no character at all.
      {"isalpha", {HighChar(0x80)}, IntValue(0x100)},
      {"isalphanum", {HighChar(0xFF)}, IntValue(0)},
      {"isupper", {HighChar(0xC0)}, IntValue(0)},
  };
  for (const Case& c : cases) {
    Value result = Call(c.name, c.args);
    // Type and payload are compared apart, so that a builtin returning the right number as the
    // wrong type still fails.
    EXPECT_EQ(result.type, c.want.type) << c.name;
    // The subtraction yields the row's index in the table; it works only because the loop variable
    // is a reference into the array and not a copy.
    EXPECT_EQ(result.payload, c.want.payload) << c.name << " of case " << (&c - cases);
  }
}

// Only the sign of strncmp is pinned, not its size. A count of 0 compares nothing and gives
// equality, while a negative count compares the whole texts: "abc" against "abd" with -1 is below
// zero. A text that ends first sorts lower, and units compare as unsigned numbers, so U+FFFF sorts
// above 'a'.
TEST_F(StringBuiltins, StrncmpSign) {
  struct Case {
    std::u16string a, b;
    int32_t n;
    int sign;
  } cases[] = {
      {u"abc", u"abd", 3, -1}, {u"abd", u"abc", 3, 1},   {u"abc", u"abd", 2, 0},
      {u"abc", u"abc", 5, 0},  {u"ab", u"abc", 5, -1},   {u"abc", u"ab", 5, 1},
      {u"b", u"a", 0, 0},      {u"abc", u"abd", -1, -1}, {u"abc", u"abc", INT_MIN, 0},
      {u"\u00e9", u"z", 1, 1}, {u"\uffff", u"a", 1, 1},  {u"B", u"a", 1, -1},
  };
  for (const Case& c : cases) {
    Value result = Call("strncmp", {c.a, c.b, I(c.n)});
    ASSERT_EQ(result.type, ValueType::Int);
    // Reduces any result to -1, 0 or 1: for 7 it is 1 - 0, for -7 it is 0 - 1.
    int sign = (result.AsInt() > 0) - (result.AsInt() < 0);
    EXPECT_EQ(sign, c.sign) << ToUtf8(c.a) << " vs " << ToUtf8(c.b) << " n=" << c.n;
  }
}

// Every string argument of every builtin here may be something other than a
// live text: a null string, a stale or forged handle, or a value of another
// type. Each reads as the empty text.
TEST_F(StringBuiltins, WrongTypedStringArgumentsReadAsEmpty) {
  // Making a text and freeing it at once leaves a handle that was valid but no longer names a live
  // text, which is a different case from the null handle and the made-up number in the list below.
  TextHandle stale = vm.texts.Make(u"gone");
  vm.texts.Free(stale);
  const Value bad[] = {StringValue(kNullText), StringValue(stale), StringValue(0xFFFFFFFFu),
                       IntValue(12345),        FloatValue(1.5f),   VoidValue(),
                       CharValue('x')};
  const char* names[] = {"strlen", "strupr",  "strlwr",  "strleft", "strright", "strmid", "strrvrs",
                         "strspn", "strncmp", "strgetc", "strsetc", "strchr",   "strrchr"};
  for (const char* name : names) {
    const BuiltinInfo& row = kBuiltins[*BuiltinByName(name)];
    for (Value b : bad) {
      std::vector<Arg> args;
      // The arguments are built from the builtin's own signature: each string slot gets the bad
      // value, each char slot 'a', and the rest the number 1. strncmp and strspn thus receive the
      // bad value twice.
      for (char t : row.argTypes) args.push_back(t == 's' ? Arg(b) : t == 'c' ? C('a') : I(1));
      Value result = Call(name, args);
      std::string label = std::string(name) + " with type " + std::to_string(int(b.type));
      switch (row.result) {
        case 's':
          EXPECT_EQ(Take(result), u"") << label;
          break;
        case 'c':
          EXPECT_EQ(result.type, ValueType::Char) << label;
          break;
        default:
          EXPECT_EQ(result.type, ValueType::Int) << label;
          // Among the builtins with an Int result, an empty text gives 0 for strlen, strspn and
          // strncmp, and -1 for strchr and strrchr, hence the range from -1 to 0.
          EXPECT_LE(result.AsInt(), 0) << label;
          EXPECT_GE(result.AsInt(), -1) << label;
      }
    }
  }
}

// The length 5 must be passed to the string constructor; without it the literal would end at its
// zero and the test would see plain "ab". strrvrs must drop the zero and what follows, not move
// them to the front.
TEST_F(StringBuiltins, LengthEndsAtAnEmbeddedZero) {
  // Texts normally hold no zero unit; one that does behaves like the
  // zero-terminated text the device saw.
  EXPECT_EQ(Call("strlen", {std::u16string(u"ab\0cd", 5)}).AsInt(), 2);
  EXPECT_EQ(Take(Call("strrvrs", {std::u16string(u"ab\0cd", 5)})), u"ba");
}

}  // namespace
}  // namespace zx::libtest

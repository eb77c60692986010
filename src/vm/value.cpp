#include "vm/value.h"

#include <locale.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "vm/float_math.h"

namespace zx {

void TruthValue(TextStore& texts, Value& v) {
  bool truth;
  switch (v.type) {
    case ValueType::Int:
      truth = v.payload != 0;
      break;
    case ValueType::Char:
      truth = v.AsChar() != 0;
      break;
    case ValueType::Float:
      truth = v.AsFloat() != 0.0f;
      break;
    case ValueType::String:
      truth = !texts.View(v.payload).empty();
      texts.Free(v.payload);
      break;
    default:
      // Other types keep their payload, read as an int.
      v.type = ValueType::Int;
      return;
  }
  v = IntValue(truth ? 1 : 0);
}

int CompareValues(const TextStore& texts, const Value& l, const Value& r) {
  switch (l.type) {
    case ValueType::Int:
      return (l.AsInt() > r.AsInt()) - (l.AsInt() < r.AsInt());
    case ValueType::Char:
      return (l.AsChar() > r.AsChar()) - (l.AsChar() < r.AsChar());
    case ValueType::Float:
      return (l.AsFloat() > r.AsFloat()) - (l.AsFloat() < r.AsFloat());
    case ValueType::String: {
      return CompareUnits(texts.View(l.payload), texts.View(r.payload));
    }
    default:
      return 0;
  }
}

namespace {

// "00" to "99", two characters a number.
template <typename Char>
constexpr auto kDigitPairs = [] {
  std::array<Char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<Char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<Char>('0' + i % 10);
  }
  return pairs;
}();
}  // namespace

std::u16string_view FormatInt(int32_t value, char16_t (&buffer)[kIntUnits]) {
  // Two digits at a time, from a table of the hundred pairs.
  constexpr const auto& kPairs = kDigitPairs<char16_t>;
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  size_t at = kIntUnits;
  while (magnitude >= 100) {
    const uint32_t pair = magnitude % 100 * 2;
    magnitude /= 100;
    buffer[--at] = kPairs[pair + 1];
    buffer[--at] = kPairs[pair];
  }
  if (magnitude >= 10) {
    buffer[--at] = kPairs[magnitude * 2 + 1];
    buffer[--at] = kPairs[magnitude * 2];
  } else {
    buffer[--at] = static_cast<char16_t>(u'0' + magnitude);
  }
  if (value < 0) buffer[--at] = u'-';
  return std::u16string_view(buffer + at, kIntUnits - at);
}

std::u16string_view NumberText(Value v, NumberUnits& room) {
  switch (v.type) {
    case ValueType::Int:
      return FormatInt(v.AsInt(), room.digits);
    case ValueType::Char:
      // A char of 0 is the empty text.
      room.units[0] = static_cast<char16_t>(static_cast<int16_t>(v.AsChar()));
      return std::u16string_view(room.units, room.units[0] != 0 ? 1 : 0);
    default: {
      // A float, and Void, ReturnAddress and FrameLink as float bits.
      char shown[kFloatChars];
      const std::string_view ascii = FormatFloat(v.AsFloat(), shown);
      std::copy(ascii.begin(), ascii.end(), room.units);
      return std::u16string_view(room.units, ascii.size());
    }
  }
}

void ConvertValue(TextStore& texts, Value& v, ValueType to) {
  if (v.type == to) return;
  Value out{to, 0};
  if (to == ValueType::String) {
    NumberUnits room;
    v = StringValue(texts.MakePlain(NumberText(v, room)));
    return;
  }
  switch (v.type) {
    case ValueType::Int:
      if (to == ValueType::Char)
        out.payload = v.payload & 0xFF;
      else if (to == ValueType::Float)
        out = FloatValue(static_cast<float>(v.AsInt()));
      break;
    case ValueType::Char:
      if (to == ValueType::Int) {
        out = IntValue(v.AsChar());
      } else if (to == ValueType::Float) {
        out = FloatValue(v.AsChar());
      }
      break;
    case ValueType::String: {
      std::u16string_view text = texts.View(v.payload);
      if (to == ValueType::Int)
        out = IntValue(ParseInt(text));
      else if (to == ValueType::Char)
        out = CharValue(text.empty() ? 0 : text[0]);
      else if (to == ValueType::Float)
        out = FloatValue(ParseFloat(text));
      texts.Free(v.payload);
      break;
    }
    case ValueType::Float:
    default: {
      // Void, ReturnAddress and FrameLink go to Int and Float through their
      // low byte as a signed char, and to Char and String as float bits.
      bool isFloat = v.type == ValueType::Float;
      if (to == ValueType::Int)
        out = IntValue(isFloat ? TruncateToInt(v.AsFloat()) : v.AsChar());
      else if (to == ValueType::Float)
        out = FloatValue(static_cast<float>(v.AsChar()));
      else if (to == ValueType::Char)
        out = CharValue(TruncateToInt(v.AsFloat()));
      break;
    }
  }
  v = out;
}

void UnifyTypes(TextStore& texts, Value& l, Value& r) {
  if (l.type == r.type) return;
  if (r.type == ValueType::String)
    ConvertValue(texts, l, ValueType::String);
  else if (l.type == ValueType::String)
    ConvertValue(texts, r, ValueType::String);
  else if (r.type == ValueType::Float)
    ConvertValue(texts, l, ValueType::Float);
  else if (l.type == ValueType::Float)
    ConvertValue(texts, r, ValueType::Float);
  else if (r.type == ValueType::Int)
    ConvertValue(texts, l, ValueType::Int);
  else
    ConvertValue(texts, r, ValueType::Int);
}

namespace {

// 10^0 to 10^38, every power of ten below 2^128.
constexpr auto kPowersOfTen = [] {
  std::array<unsigned __int128, 39> powers{};
  powers[0] = 1;
  for (size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
  return powers;
}();
// 5^0 to 5^44.
constexpr auto kPowersOfFive = [] {
  std::array<unsigned __int128, 45> powers{};
  powers[0] = 1;
  for (size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 5;
  return powers;
}();

// floor(v / 10^p), known to be below 10^8: a 64-bit division whenever v
// fits 64 bits.
uint64_t DropDigits(unsigned __int128 v, int p) {
  if ((v >> 64) == 0) return static_cast<uint64_t>(v) / static_cast<uint64_t>(kPowersOfTen[p]);
  return static_cast<uint64_t>(v / kPowersOfTen[p]);
}

// The leading eight significant digits of a positive finite float, cut (not
// rounded) from its exact decimal expansion, and the decimal exponent of
// the first. A normal float is m * 2^k with m from 2^23 to 2^24; where
// m * 2^k or m * 5^-k fits 128 bits with room (k from -44 to 100: floats
// from about 5e-7 to 2e37) the expansion is that integer's digits, cut to
// eight with one division. Elsewhere a correctly rounded 25-digit form
// gives the eight exactly unless its 17 later digits are all zeros (a
// carry may have reached the eighth); then glibc prints the whole
// expansion.
int LeadingDigits(float f, char (&lead)[9]) {
  const uint32_t bits = std::bit_cast<uint32_t>(f);
  const uint32_t biased = bits >> 23;
  const int k = static_cast<int>(biased) - 150;
  if (biased != 0 && k >= -44 && k <= 100) {
    const uint64_t m = (bits & 0x7FFFFFu) | 0x800000u;
    const unsigned __int128 v =
        k >= 0 ? static_cast<unsigned __int128>(m) << k : m * kPowersOfFive[-k];
    const auto high = static_cast<uint64_t>(v >> 64);
    const int bitLength =
        high ? 128 - std::countl_zero(high) : 64 - std::countl_zero(static_cast<uint64_t>(v));
    // Digits of v: log10(2) is about 1233 / 4096, which is never more than
    // one digit short.
    const int guess = bitLength * 1233 >> 12;
    const int n = guess + (v >= kPowersOfTen[guess]);
    const uint64_t q = n > 8
                           ? DropDigits(v, n - 8)
                           : static_cast<uint64_t>(v) * static_cast<uint64_t>(kPowersOfTen[8 - n]);
    // Two halves of four digits, each as two pairs: the digits do not wait
    // on each other as a division by ten after another would.
    constexpr const auto& kPairs = kDigitPairs<char>;
    const auto first = static_cast<uint32_t>(q / 10000), last = static_cast<uint32_t>(q % 10000);
    char* out = lead;
    for (uint32_t pair : {first / 100, first % 100, last / 100, last % 100}) {
      *out++ = kPairs[2 * pair];
      *out++ = kPairs[2 * pair + 1];
    }
    *out = 0;
    return n - 1 + std::min(k, 0);
  }
  const double d = f;
  char rounded[40];
  char* end =
      std::to_chars(rounded, rounded + sizeof rounded, d, std::chars_format::scientific, 24).ptr;
  *end = 0;
  char* mark = std::strchr(rounded, 'e');
  bool settled = false;
  for (char* p = rounded + 9; p < mark; ++p) settled |= *p != '0';
  char exact[200];
  if (!settled) {
    std::snprintf(exact, sizeof exact, "%.160e", d);
    std::memcpy(rounded, exact, 10);
    mark = std::strchr(exact, 'e');
  }
  lead[0] = rounded[0];
  std::memcpy(lead + 1, rounded + 2, 7);
  lead[8] = 0;
  return std::atoi(mark + 1);
}

}  // namespace

std::string_view FormatFloat(float x, char (&out)[kFloatChars]) {
  if (std::isnan(x)) return std::signbit(x) ? "-1.#QNAN" : "1.#QNAN";
  if (std::isinf(x)) return x < 0 ? "-1.#INF" : "1.#INF";
  const bool negative = x < 0;
  x = std::fabs(x);

  char digits[8];  // the leading seven significant digits, rounded
  int e = -1;      // decimal exponent of the leading digit, before rounding
  bool carry = false;
  if (x == 0) {
    std::memset(digits, '0', 7);
  } else {
    char all[9];
    e = LeadingDigits(x, all);
    std::memcpy(digits, all, 7);
    if (all[7] >= '5') {  // half away from zero: the tail is exactly what it is
      int i = 6;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i >= 0)
        ++digits[i];
      else
        carry = true;
    }
  }
  digits[7] = 0;

  size_t n = 0;
  if (negative) out[n++] = '-';
  if (e < -1 || e > 6) {
    // d.dddddde+xxx, the point kept when no fraction digit is left.
    int exponent = e;
    if (carry) {
      std::memcpy(digits, "1000000", 7);
      ++exponent;
    }
    int last = 6;
    while (last > 0 && digits[last] == '0') --last;
    out[n++] = digits[0];
    out[n++] = '.';
    for (int i = 1; i <= last; ++i) out[n++] = digits[i];
    int magnitude = std::abs(exponent);  // at most 45 for a float
    out[n++] = 'e';
    out[n++] = exponent < 0 ? '-' : '+';
    out[n++] = static_cast<char>('0' + magnitude / 100);
    out[n++] = static_cast<char>('0' + magnitude / 10 % 10);
    out[n++] = static_cast<char>('0' + magnitude % 10);
    return std::string_view(out, n);
  }
  // Fixed form: 6 - e digits after the point, seven significant digits in all
  // (eight when the rounding carried into a new leading digit), a zero before
  // the point when the number is below one, the point kept when no fraction
  // digit is left.
  const char* number = carry ? "10000000" : digits;
  int length = carry ? 8 : 7;
  int fraction = 6 - e;  // 0 to 7
  if (length <= fraction) out[n++] = '0';
  int whole = std::max(length - fraction, 0);
  std::memcpy(out + n, number, whole);
  n += whole;
  if (fraction > 0) {
    out[n++] = '.';
    int last = length - 1;
    while (last >= whole && number[last] == '0') --last;
    for (int i = whole; i <= last; ++i) out[n++] = number[i];
  }
  return std::string_view(out, n);
}

namespace {
bool IsSpace(char16_t c) {
  return c == ' ' || (c >= 9 && c <= 13);
}
bool IsDigit(char16_t c) {
  return c >= '0' && c <= '9';
}
}  // namespace

int32_t ParseInt(std::u16string_view s) {
  size_t i = 0;
  while (i < s.size() && IsSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int64_t value = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    value = value * 10 + (s[i] - '0');
    if (value > int64_t{1} << 31) value = int64_t{1} << 31;  // saturate, as strtol does
  }
  value = negative ? -value : value;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

// The number is read to the nearest double and then to float, as the C
// library reads it in the "C" locale, whatever locale the toolkit set for
// the process (where a decimal comma would cut "2.5" to 2).
float ParseFloat(std::u16string_view s) {
  size_t i = 0;
  while (i < s.size() && IsSpace(s[i])) ++i;
  if (i < s.size() && s[i] == '+') ++i;  // the only sign that from_chars refuses
  const size_t start = i;
  if (i < s.size() && s[i] == '-') ++i;
  size_t mantissaDigits = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i) ++mantissaDigits;
  if (i < s.size() && s[i] == '.')
    for (++i; i < s.size() && IsDigit(s[i]); ++i) ++mantissaDigits;
  if (mantissaDigits == 0) return 0.0f;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && IsDigit(s[j])) {
      while (j < s.size() && IsDigit(s[j])) ++j;
      i = j;
    }
  }
  // Every character of the number is ASCII.
  constexpr size_t kShortNumber = 64;
  char shortCopy[kShortNumber + 1];
  std::string longCopy;
  const size_t length = i - start;
  char* copy = shortCopy;
  if (length > kShortNumber) {
    longCopy.resize(length);
    copy = longCopy.data();
  }
  for (size_t k = 0; k < length; ++k) copy[k] = static_cast<char>(s[start + k]);
  copy[length] = 0;
  double value = 0;
  if (std::from_chars(copy, copy + length, value).ec == std::errc())
    return static_cast<float>(value);
  // Beyond a double's range: the C library's infinity or smallest value.
  static const locale_t kCLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
  return static_cast<float>(strtod_l(copy, nullptr, kCLocale));
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string FromUtf8(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    unsigned char b = s[i];
    uint32_t c;
    int extra;
    if (b < 0x80)
      c = b, extra = 0;
    else if ((b & 0xE0) == 0xC0)
      c = b & 0x1F, extra = 1;
    else if ((b & 0xF0) == 0xE0)
      c = b & 0x0F, extra = 2;
    else if ((b & 0xF8) == 0xF0)
      c = b & 0x07, extra = 3;
    else
      c = 0xFFFD, extra = 0;
    ++i;
    for (int k = 0; k < extra; ++k, ++i) {
      if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
        c = 0xFFFD;
        break;
      }
      c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    }
    if (c >= 0x10000 && c <= 0x10FFFF) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c > 0x10FFFF ? 0xFFFD : c);
    }
  }
  return out;
}

std::u16string Widen(std::string_view ascii) {
  std::u16string out(ascii.size(), u'\0');
  for (size_t i = 0; i < ascii.size(); ++i) out[i] = static_cast<unsigned char>(ascii[i]);
  return out;
}

}  // namespace zx

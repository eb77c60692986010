// The string and character builtins.
//
// Every text an applet hands in is read through its handle, as a view that
// ends at the first zero code unit (the length the device's zero-terminated
// string functions saw) and never beyond the text's own length (see
// BuiltinCall::Text). All index
// and count arithmetic is done in 64 bits so that no int an applet pushes can
// overflow into a position inside or outside the text.
#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <string_view>

#include "vm/builtin_call.h"
#include "vm/unicode_case.h"

namespace zx {
namespace {

using Text = std::u16string_view;

// A char widened to a 16-bit character: 128 to 255 become U+FF80 to U+FFFF.
char16_t Widen(int8_t c) {
  return static_cast<char16_t>(static_cast<int16_t>(c));
}

Value MapCase(TextStore& texts, const Value* args, bool upper) {
  Text src = TextOf(texts, args[0]);
  return NewTextValue(texts, src.size(), [&](char16_t* out) {
    if (upper)
      std::transform(src.begin(), src.end(), out, [](char16_t c) { return UpperUnit(c); });
    else
      std::transform(src.begin(), src.end(), out, [](char16_t c) { return LowerUnit(c); });
  });
}

// Character-type bits, numbered as applets test them.
enum : int32_t { kUpper = 0x1, kLower = 0x2, kDigit = 0x4, kAlpha = 0x100 };

int32_t TypeBits(int8_t c) {
  wint_t w = Widen(c);
  locale_t loc = UnicodeLocale();
  int32_t bits = 0;
  if (iswupper_l(w, loc)) bits |= kUpper;
  if (iswlower_l(w, loc)) bits |= kLower;
  if (iswdigit_l(w, loc)) bits |= kDigit;
  if (iswalpha_l(w, loc)) bits |= kAlpha;
  return bits;
}

Value Classify(const Value* args, int32_t mask) {
  return IntValue(TypeBits(args[0].ArgChar()) & mask);
}

// Index of the first (or last) character equal to c, or -1. A char with the
// top bit set is a negative number after sign extension and so equals no
// 16-bit character; the terminator is never part of the view, so 0 never
// matches either.
int32_t FindChar(Text s, int8_t c, bool last) {
  if (c <= 0) return -1;
  size_t at = last ? s.rfind(static_cast<char16_t>(c)) : s.find(static_cast<char16_t>(c));
  return at == Text::npos ? -1 : static_cast<int32_t>(at);
}

}  // namespace

Value Plain_strlen(TextStore& texts, const Value* args) {
  return IntValue(static_cast<int32_t>(TextOf(texts, args[0]).size()));
}

Value Plain_strupr(TextStore& texts, const Value* args) {
  return MapCase(texts, args, true);
}

Value Plain_strlwr(TextStore& texts, const Value* args) {
  return MapCase(texts, args, false);
}

Value Plain_strleft(TextStore& texts, const Value* args) {
  Text src = TextOf(texts, args[0]);
  int64_t n = args[1].ArgInt();
  int64_t count = std::min<int64_t>(n, static_cast<int64_t>(src.size()));
  return NewTextValue(texts, count > 0 ? src.substr(0, static_cast<size_t>(count)) : Text());
}

Value Plain_strright(TextStore& texts, const Value* args) {
  Text src = TextOf(texts, args[0]);
  int64_t n = args[1].ArgInt();
  int64_t count = std::min<int64_t>(n, static_cast<int64_t>(src.size()));
  return NewTextValue(texts,
                      count > 0 ? src.substr(src.size() - static_cast<size_t>(count)) : Text());
}

// A negative start is taken as a window that begins before the text: only
// the part of [start, start + len) that lies inside the text is returned.
Value Plain_strmid(TextStore& texts, const Value* args) {
  Text src = TextOf(texts, args[0]);
  int64_t start = args[1].ArgInt();
  int64_t len = args[2].ArgInt();
  int64_t size = static_cast<int64_t>(src.size());
  int64_t from = std::max<int64_t>(start, 0);
  int64_t to = std::min(start + len, size);
  return NewTextValue(
      texts,
      to > from ? src.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)) : Text());
}

Value Plain_strrvrs(TextStore& texts, const Value* args) {
  Text src = TextOf(texts, args[0]);
  return NewTextValue(texts, src.size(),
                      [&](char16_t* out) { std::reverse_copy(src.begin(), src.end(), out); });
}

// The set's units below 256 are looked up in a table of bits, so that a
// span costs one lookup a unit whatever the set's length; a unit above
// them is searched for in the set.
Value Plain_strspn(TextStore& texts, const Value* args) {
  Text s = TextOf(texts, args[0]), set = TextOf(texts, args[1]);
  constexpr size_t kTableUnits = 256;
  std::bitset<kTableUnits> small;
  for (char16_t unit : set)
    if (unit < kTableUnits) small.set(unit);
  size_t span = 0;
  while (span < s.size() &&
         (s[span] < kTableUnits ? small.test(s[span]) : set.find(s[span]) != Text::npos))
    ++span;
  return IntValue(static_cast<int32_t>(span));
}

// Only the sign is promised; the magnitude is the difference of the first
// differing code units. A negative count compares whole texts, as an
// unsigned count would.
Value Plain_strncmp(TextStore& texts, const Value* args) {
  Text x = TextOf(texts, args[0]), y = TextOf(texts, args[1]);
  int32_t n = args[2].ArgInt();
  uint64_t limit = static_cast<uint32_t>(n);
  int32_t result = 0;
  for (size_t i = 0; i < limit; ++i) {
    int32_t cx = i < x.size() ? x[i] : 0;
    int32_t cy = i < y.size() ? y[i] : 0;
    if (cx != cy) {
      result = cx - cy;
      break;
    }
    if (cx == 0) break;
  }
  return IntValue(result);
}

// An index outside 0..length addresses no character: the result is the
// char 0, as at the terminator.
Value Plain_strgetc(TextStore& texts, const Value* args) {
  Text src = TextOf(texts, args[0]);
  int64_t i = args[1].ArgInt();
  bool inside = i >= 0 && i < static_cast<int64_t>(src.size());
  return CharValue(inside ? src[static_cast<size_t>(i)] & 0xFF : 0);
}

// An index outside the text leaves the copy unchanged. Writing the char 0
// cuts the result there.
Value Plain_strsetc(TextStore& texts, const Value* args) {
  Text src = TextOf(texts, args[0]);
  int64_t i = args[1].ArgInt();
  int8_t c = args[2].ArgChar();
  if (i < 0 || i >= static_cast<int64_t>(src.size())) return NewTextValue(texts, src);
  auto at = static_cast<size_t>(i);
  if (c == 0) return NewTextValue(texts, src.substr(0, at));
  return NewTextValue(texts, src.size(), [&](char16_t* out) {
    std::copy(src.begin(), src.end(), out);
    out[at] = Widen(c);
  });
}

Value Plain_strchr(TextStore& texts, const Value* args) {
  return IntValue(FindChar(TextOf(texts, args[0]), args[1].ArgChar(), false));
}

Value Plain_strrchr(TextStore& texts, const Value* args) {
  return IntValue(FindChar(TextOf(texts, args[0]), args[1].ArgChar(), true));
}

Value Plain_isalpha(TextStore&, const Value* args) {
  return Classify(args, kUpper | kLower | kAlpha);
}

Value Plain_isalphanum(TextStore&, const Value* args) {
  return Classify(args, kUpper | kLower | kDigit | kAlpha);
}

Value Plain_isupper(TextStore&, const Value* args) {
  return Classify(args, kUpper);
}

Value Plain_islower(TextStore&, const Value* args) {
  return Classify(args, kLower);
}

}  // namespace zx

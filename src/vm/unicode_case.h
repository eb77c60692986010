// The simple case mapping of UTF-16 units, as the device's text functions
// used it: one unit to one unit, the Basic Multilingual Plane only, halves
// of surrogate pairs left as they are. The tables are the C library's
// Unicode locale, made once and never installed as the process's locale,
// so nothing else in the process changes behaviour.
#pragma once

#include <locale.h>

#include <string>
#include <string_view>

namespace zx {

// The Unicode locale for the wide-character functions (`towupper_l`,
// `iswalpha_l`, ...); the plain C locale, which still maps and classifies
// ASCII, where no Unicode locale is installed.
locale_t UnicodeLocale();

// Beyond ASCII, through the locale's tables.
char16_t UpperUnitBeyondAscii(char16_t c);
char16_t LowerUnitBeyondAscii(char16_t c);

// Inline for ASCII, which most texts are made of: a loop over a text's
// units maps them without a call each.
inline char16_t UpperUnit(char16_t c) {
  if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c;
  return UpperUnitBeyondAscii(c);
}
inline char16_t LowerUnit(char16_t c) {
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 0x20) : c;
  return LowerUnitBeyondAscii(c);
}

// The text as UTF-16 little-endian bytes, the device's own encoding.
std::string Utf16LeBytes(std::u16string_view text);

}  // namespace zx

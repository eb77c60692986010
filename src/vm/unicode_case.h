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

char16_t UpperUnit(char16_t c);
char16_t LowerUnit(char16_t c);

// The text as UTF-16 little-endian bytes, the device's own encoding.
std::string Utf16LeBytes(std::u16string_view text);

}  // namespace zx

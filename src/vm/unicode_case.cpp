/*
 * Maps single UTF-16 units between cases through one lazily created locale that both directions
 * share, and separately lays text out as bytes.
 */
#include "vm/unicode_case.h"

#include <wctype.h>

namespace zx {

locale_t UnicodeLocale() {
  static const locale_t loc = [] {
    // newlocale returns null for a name the system lacks, so the first installed one wins.
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
      if (locale_t l = newlocale(LC_CTYPE_MASK, name, locale_t{})) return l;
    return newlocale(LC_CTYPE_MASK, "C", locale_t{});
  }();
  return loc;
}

char16_t UpperUnitBeyondAscii(char16_t c) {
  if (c >= 0xD800 && c < 0xE000) return c;
  wint_t mapped = towupper_l(c, UnicodeLocale());
  // A character whose simple mapping leaves the 16-bit range stays.
  return mapped <= 0xFFFF ? static_cast<char16_t>(mapped) : c;
}

char16_t LowerUnitBeyondAscii(char16_t c) {
  if (c >= 0xD800 && c < 0xE000) return c;
  wint_t mapped = towlower_l(c, UnicodeLocale());
  return mapped <= 0xFFFF ? static_cast<char16_t>(mapped) : c;
}

std::string Utf16LeBytes(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    // Shifts make the order independent of the host: 0x20AC gives AC, then 20.
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

}  // namespace zx

// Code page 1252, the device's active code page: how ANSI files hold text.
// One byte a character both ways; the five bytes that the code page leaves
// unassigned stand for the control characters of the same number, as the
// device's conversion made them, so every byte reads and writes back as it
// was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zx {

char16_t FromCodePage1252(uint8_t byte);
// Characters the code page cannot hold become '?' (a surrogate pair, one
// character, becomes one '?').
std::string ToCodePage1252(std::u16string_view text);

}  // namespace zx

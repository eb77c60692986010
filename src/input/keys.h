// Keys as the device's applets know them: virtual-key codes, and the
// characters each key types on a US keyboard. THE table of keys is here
// (written out in docs/keys.md); a window maps its toolkit's keys onto it,
// and scripted input in console mode presses its keys directly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zx {

// One key pressed: its code, whether Shift is held, and the characters it
// types (none for keys such as the arrows, Delete or F1).
struct KeyPress {
  uint16_t code = 0;
  bool shift = false;
  bool keypad = false;  // a key of the numeric keypad
  std::u16string chars;
};

// The key with this code pressed alone, or nothing for a code the table
// lacks. Pressed alone, a key types its plain character, not its shifted
// one.
std::optional<KeyPress> KeyForCode(uint16_t code);
// The key (not of the numeric keypad) that types `c`, with Shift where
// needed, or nothing: the character has no key of its own and is typed as
// its character alone.
std::optional<KeyPress> KeyForCharacter(char32_t c);
// The key of the numeric keypad that types `c` (with Num Lock), or nothing.
std::optional<uint16_t> KeypadKeyForCharacter(char32_t c);
// Whether the key with this code makes character messages at all: Delete
// has a character in some toolkits, the device made none for it.
bool KeyTypes(uint16_t code);

// A character as UTF-16 units.
std::u16string Utf16Of(char32_t c);

}  // namespace zx

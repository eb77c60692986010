#include "input/keys.h"

#include <iterator>

namespace zx {
namespace {

enum : uint8_t {
  kShifted = 1,  // the character needs Shift
  kKeypad = 2,   // a key of the numeric keypad
  kNoText = 4,   // makes no character message
};

// A run of keys: codes code, code + 1, ... typing the characters ch,
// ch + 1, ... (0: none).
struct KeyRow {
  uint16_t code;
  uint16_t count;
  char16_t ch;
  uint8_t flags;
};

constexpr KeyRow Key(uint16_t code, char16_t ch = 0, uint8_t flags = 0) {
  return {code, 1, ch, flags};
}
constexpr KeyRow Keys(uint16_t code, uint16_t count, char16_t ch = 0, uint8_t flags = 0) {
  return {code, count, ch, flags};
}

// Order matters where rows share a code or a character: the first row
// wins, so plain keys come before shifted ones and keypad keys come last.
constexpr KeyRow kKeyTable[] = {
    Key(8, u'\b'),        // Backspace
    Key(9, u'\t'),        // Tab
    Key(12),              // Clear
    Key(13, u'\r'),       // Return
    Keys(16, 5),          // Shift, Control, Alt, Pause, Caps Lock
    Key(27, u'\x1b'),     // Escape
    Key(32, u' '),        // Space
    Keys(33, 8),          // Page Up, Page Down, End, Home, Left, Up, Right, Down
    Keys(41, 5),          // Select, Print, Execute, Print Screen, Insert
    Key(46, 0, kNoText),  // Delete
    Key(47),              // Help
    Keys(48, 10, u'0'),
    Keys(65, 26, u'a'),
    Keys(91, 3),    // left and right Windows keys, Menu
    Key(95),        // Sleep
    Keys(112, 24),  // F1 to F24
    Keys(144, 2),   // Num Lock, Scroll Lock
    // Punctuation of a US keyboard.
    Key(186, u';'),
    Key(187, u'='),
    Key(188, u','),
    Key(189, u'-'),
    Key(190, u'.'),
    Key(191, u'/'),
    Key(192, u'`'),
    Key(219, u'['),
    Key(220, u'\\'),
    Key(221, u']'),
    Key(222, u'\''),
    // The same keys with Shift.
    Key(48, u')', kShifted),
    Key(49, u'!', kShifted),
    Key(50, u'@', kShifted),
    Key(51, u'#', kShifted),
    Key(52, u'$', kShifted),
    Key(53, u'%', kShifted),
    Key(54, u'^', kShifted),
    Key(55, u'&', kShifted),
    Key(56, u'*', kShifted),
    Key(57, u'(', kShifted),
    Key(186, u':', kShifted),
    Key(187, u'+', kShifted),
    Key(188, u'<', kShifted),
    Key(189, u'_', kShifted),
    Key(190, u'>', kShifted),
    Key(191, u'?', kShifted),
    Key(192, u'~', kShifted),
    Key(219, u'{', kShifted),
    Key(220, u'|', kShifted),
    Key(221, u'}', kShifted),
    Key(222, u'"', kShifted),
    // The numeric keypad with Num Lock.
    Keys(96, 10, u'0', kKeypad),
    Key(106, u'*', kKeypad),
    Key(107, u'+', kKeypad),
    Key(109, u'-', kKeypad),
    Key(110, u'.', kKeypad),
    Key(110, u',', kKeypad),
    Key(111, u'/', kKeypad),
};

KeyPress PressOf(const KeyRow& row, int offset, bool shift) {
  KeyPress press;
  press.code = static_cast<uint16_t>(row.code + offset);
  press.shift = shift || (row.flags & kShifted);
  press.keypad = row.flags & kKeypad;
  if (row.ch) press.chars = std::u16string(1, static_cast<char16_t>(row.ch + offset));
  return press;
}

}  // namespace

std::u16string Utf16Of(char32_t c) {
  if (c < 0x10000) return std::u16string(1, static_cast<char16_t>(c));
  c -= 0x10000;
  return {static_cast<char16_t>(0xD800 + (c >> 10)), static_cast<char16_t>(0xDC00 + (c & 0x3FF))};
}

std::optional<KeyPress> KeyForCode(uint16_t code) {
  for (const KeyRow& row : kKeyTable) {
    if (row.flags & kShifted) continue;
    int offset = int(code) - int(row.code);
    if (offset >= 0 && offset < row.count) return PressOf(row, offset, false);
  }
  return std::nullopt;
}

std::optional<KeyPress> KeyForCharacter(char32_t c) {
  bool upper = c >= U'A' && c <= U'Z';
  char32_t plain = upper ? c - U'A' + U'a' : c;
  for (const KeyRow& row : kKeyTable) {
    if (!row.ch || (row.flags & kKeypad)) continue;
    int64_t offset = int64_t(plain) - int64_t(row.ch);
    if (offset >= 0 && offset < row.count) {
      KeyPress press = PressOf(row, static_cast<int>(offset), upper);
      press.chars = Utf16Of(c);
      return press;
    }
  }
  return std::nullopt;
}

std::optional<uint16_t> KeypadKeyForCharacter(char32_t c) {
  for (const KeyRow& row : kKeyTable) {
    if (!(row.flags & kKeypad)) continue;
    int64_t offset = int64_t(c) - int64_t(row.ch);
    if (offset >= 0 && offset < row.count) return static_cast<uint16_t>(row.code + offset);
  }
  return std::nullopt;
}

bool KeyTypes(uint16_t code) {
  for (const KeyRow& row : kKeyTable) {
    int offset = int(code) - int(row.code);
    if (offset >= 0 && offset < row.count) return !(row.flags & kNoText);
  }
  return true;
}

}  // namespace zx

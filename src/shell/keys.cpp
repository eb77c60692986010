#include "shell/keys.h"

#include <QChar>

namespace zx {
namespace {

enum : uint8_t {
  kKeypad = 1,   // only with Qt::KeypadModifier
  kShifted = 2,  // the character needs Shift (US layout)
  kNoText = 4,   // whatever text the toolkit gives makes no character
};

// A run of keys: the toolkit's keys first..last have the codes code,
// code + 1, ... and make the characters ch, ch + 1, ... (0: none).
struct KeyRow {
  int first;
  int last;
  uint16_t code;
  char16_t ch;
  uint8_t flags;
};

constexpr KeyRow Key(int key, uint16_t code, char16_t ch = 0, uint8_t flags = 0) {
  return {key, key, code, ch, flags};
}
constexpr KeyRow Keys(int first, int last, uint16_t code, char16_t ch = 0, uint8_t flags = 0) {
  return {first, last, code, ch, flags};
}

// THE table. Order matters where keys share a code or a character: the
// first row wins, so plain keys come before shifted ones and keypad keys
// come last.
constexpr KeyRow kKeyTable[] = {
    Key(Qt::Key_Backspace, 8, u'\b'),
    Key(Qt::Key_Tab, 9, u'\t'),
    Key(Qt::Key_Backtab, 9),
    Key(Qt::Key_Clear, 12),
    Key(Qt::Key_Return, 13, u'\r'),
    Key(Qt::Key_Enter, 13, u'\r'),
    Key(Qt::Key_Shift, 16),
    Key(Qt::Key_Control, 17),
    Key(Qt::Key_Alt, 18),
    Key(Qt::Key_AltGr, 18),
    Key(Qt::Key_Pause, 19),
    Key(Qt::Key_CapsLock, 20),
    Key(Qt::Key_Escape, 27, u'\x1b'),
    Key(Qt::Key_Space, 32, u' '),
    Key(Qt::Key_PageUp, 33),
    Key(Qt::Key_PageDown, 34),
    Key(Qt::Key_End, 35),
    Key(Qt::Key_Home, 36),
    Keys(Qt::Key_Left, Qt::Key_Down, 37),  // left, up, right, down
    Key(Qt::Key_Select, 41),
    Key(Qt::Key_Printer, 42),
    Key(Qt::Key_Execute, 43),
    Key(Qt::Key_Print, 44),
    Key(Qt::Key_Insert, 45),
    Key(Qt::Key_Delete, 46, 0, kNoText),
    Key(Qt::Key_Help, 47),
    Keys(Qt::Key_0, Qt::Key_9, 48, u'0'),
    Keys(Qt::Key_A, Qt::Key_Z, 65, u'a'),
    Key(Qt::Key_Meta, 91),
    Key(Qt::Key_Super_L, 91),
    Key(Qt::Key_Super_R, 92),
    Key(Qt::Key_Menu, 93),
    Key(Qt::Key_Sleep, 95),
    Keys(Qt::Key_F1, Qt::Key_F24, 112),
    Key(Qt::Key_NumLock, 144),
    Key(Qt::Key_ScrollLock, 145),
    // Punctuation of a US keyboard.
    Key(Qt::Key_Semicolon, 186, u';'),
    Key(Qt::Key_Equal, 187, u'='),
    Key(Qt::Key_Comma, 188, u','),
    Key(Qt::Key_Minus, 189, u'-'),
    Key(Qt::Key_Period, 190, u'.'),
    Key(Qt::Key_Slash, 191, u'/'),
    Key(Qt::Key_QuoteLeft, 192, u'`'),
    Key(Qt::Key_BracketLeft, 219, u'['),
    Key(Qt::Key_Backslash, 220, u'\\'),
    Key(Qt::Key_BracketRight, 221, u']'),
    Key(Qt::Key_Apostrophe, 222, u'\''),
    // The same keys with Shift: the toolkit names them by their character.
    Key(Qt::Key_ParenRight, 48, u')', kShifted),
    Key(Qt::Key_Exclam, 49, u'!', kShifted),
    Key(Qt::Key_At, 50, u'@', kShifted),
    Key(Qt::Key_NumberSign, 51, u'#', kShifted),
    Key(Qt::Key_Dollar, 52, u'$', kShifted),
    Key(Qt::Key_Percent, 53, u'%', kShifted),
    Key(Qt::Key_AsciiCircum, 54, u'^', kShifted),
    Key(Qt::Key_Ampersand, 55, u'&', kShifted),
    Key(Qt::Key_Asterisk, 56, u'*', kShifted),
    Key(Qt::Key_ParenLeft, 57, u'(', kShifted),
    Key(Qt::Key_Colon, 186, u':', kShifted),
    Key(Qt::Key_Plus, 187, u'+', kShifted),
    Key(Qt::Key_Less, 188, u'<', kShifted),
    Key(Qt::Key_Underscore, 189, u'_', kShifted),
    Key(Qt::Key_Greater, 190, u'>', kShifted),
    Key(Qt::Key_Question, 191, u'?', kShifted),
    Key(Qt::Key_AsciiTilde, 192, u'~', kShifted),
    Key(Qt::Key_BraceLeft, 219, u'{', kShifted),
    Key(Qt::Key_Bar, 220, u'|', kShifted),
    Key(Qt::Key_BraceRight, 221, u'}', kShifted),
    Key(Qt::Key_QuoteDbl, 222, u'"', kShifted),
    // The numeric keypad (with Num Lock; without it the keys are the
    // navigation keys above).
    Keys(Qt::Key_0, Qt::Key_9, 96, u'0', kKeypad),
    Key(Qt::Key_Asterisk, 106, u'*', kKeypad),
    Key(Qt::Key_Plus, 107, u'+', kKeypad),
    Key(Qt::Key_Minus, 109, u'-', kKeypad),
    Key(Qt::Key_Period, 110, u'.', kKeypad),
    Key(Qt::Key_Comma, 110, u',', kKeypad),
    Key(Qt::Key_Slash, 111, u'/', kKeypad),
};

const KeyRow* RowOfKey(int qtKey, Qt::KeyboardModifiers modifiers) {
  bool keypad = modifiers.testFlag(Qt::KeypadModifier);
  // On the keypad a keypad row comes first; any other row still serves
  // (Enter, and the navigation keys without Num Lock).
  for (bool wantKeypad : {true, false}) {
    if (wantKeypad && !keypad) continue;
    for (const KeyRow& row : kKeyTable)
      if (bool(row.flags & kKeypad) == wantKeypad && qtKey >= row.first && qtKey <= row.last)
        return &row;
  }
  return nullptr;
}

KeyStroke StrokeOf(const KeyRow& row, int offset, bool shift) {
  KeyStroke stroke;
  stroke.qtKey = row.first + offset;
  if (row.flags & kKeypad) stroke.modifiers |= Qt::KeypadModifier;
  if (shift || (row.flags & kShifted)) stroke.modifiers |= Qt::ShiftModifier;
  if (row.ch) stroke.text = QChar(char16_t(row.ch + offset));
  return stroke;
}

}  // namespace

std::optional<uint16_t> VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers) {
  const KeyRow* row = RowOfKey(qtKey, modifiers);
  if (!row) return std::nullopt;
  return static_cast<uint16_t>(row->code + (qtKey - row->first));
}

bool KeyMakesCharacters(int qtKey, Qt::KeyboardModifiers modifiers) {
  const KeyRow* row = RowOfKey(qtKey, modifiers);
  return !row || !(row->flags & kNoText);
}

std::optional<KeyStroke> KeyStrokeForCode(uint16_t code) {
  for (const KeyRow& row : kKeyTable) {
    // Pressed alone, a key makes its plain character, not its shifted one.
    if (row.flags & kShifted) continue;
    int offset = int(code) - int(row.code);
    if (offset >= 0 && offset <= row.last - row.first) return StrokeOf(row, offset, false);
  }
  return std::nullopt;
}

KeyStroke KeyStrokeForCharacter(char32_t c) {
  bool upper = c >= U'A' && c <= U'Z';
  char32_t plain = upper ? c - U'A' + U'a' : c;
  for (const KeyRow& row : kKeyTable) {
    if (!row.ch || (row.flags & kKeypad)) continue;
    int offset = int(plain) - int(row.ch);
    if (offset >= 0 && offset <= row.last - row.first) {
      KeyStroke stroke = StrokeOf(row, offset, upper);
      stroke.text = QString::fromUcs4(&c, 1);
      return stroke;
    }
  }
  // No key of its own: the toolkit names such a key by its upper-case
  // character, which the table does not know (unless that is plain ASCII,
  // as for the dotless i: then it stays unknown rather than become I).
  KeyStroke stroke;
  if (c < 0x10000 && !QChar::isSurrogate(c)) {
    char32_t upperCase = QChar::toUpper(static_cast<char16_t>(c));
    if (upperCase >= 0x80) stroke.qtKey = static_cast<int>(upperCase);
  }
  stroke.text = QString::fromUcs4(&c, 1);
  return stroke;
}

}  // namespace zx
